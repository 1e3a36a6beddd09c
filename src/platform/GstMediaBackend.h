#pragma once
#include "core/MediaBackend.h"
#include "core/MediaHeaders.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct _GstElement;
struct _GstBin;
struct _GstBus;
struct _GstMessage;
class VideoWindow;

// A MediaBackend on GStreamer. Audio goes to the default sink and video to a window of the
// program's own (VideoWindow), titled with the entry. QUINLET_AUDIO_SINK and
// QUINLET_VIDEO_SINK replace the sinks ("fakesink" = a clocked fakesink, anything else = a
// gst-launch bin description), so tests run without sound or display. End of stream and
// errors arrive by a bus watch on the default GLib main context, which the GUI thread's
// event loop runs.
//
// A pipeline exists only while the stream plays or pauses: an opened file that is stopped
// (or sought and not played) holds its path, length and position and nothing else, so a
// stopped player has no sound stream and no threads. Play builds the pipeline and returns
// at once.
class GstMediaBackend : public MediaBackend {
public:
    // headerFacts gives the exact length of a file from its headers, when its format allows;
    // a file it does not settle is prerolled once to learn whether it plays. Plain PCM wave
    // files play through a fixed pipeline, the rest through playbin.
    explicit GstMediaBackend(MediaHeaders::FactsOfPath headerFacts = {});
    ~GstMediaBackend() override;
    GstMediaBackend(const GstMediaBackend&) = delete;
    GstMediaBackend& operator=(const GstMediaBackend&) = delete;

    bool open(const std::string& path) override;
    void openAsync(const std::string& path, std::function<void(bool opened)> done) override;
    void close() override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(int64_t ms) override;
    int64_t position() const override;
    int64_t length() const override;
    State state() const override;
    std::string errorText() const override { return error_; }
    void setTitle(const std::string& title) override { title_ = title; }

    // The longest an open or a start waits for the file to preroll.
    static constexpr int kOpenTimeoutMs = 5000;
    // The MIDI synthesiser's master gain; its own default (0.2) is far quieter than other files.
    static constexpr double kMidiGain = 2.0;
    // The sound server's buffer and its period: a long period wakes it seldom while playing.
    // The buffer stays short, so a seek or a stop drops little; a pause corks the stream.
    static constexpr int64_t kSoundBufferUs = 500000;
    static constexpr int64_t kSoundPeriodUs = 250000;
    // The blocks that reach the sound sink, one a period.
    static constexpr int kSoundBlocksPerSecond = int(1000000 / kSoundPeriodUs);

private:
    // What the pipeline is doing on its way to the state the caller asked for.
    enum class Phase { None, Verifying, Prerolling, Pausing, Seeking, Running };

    bool BeginOpen(const std::string& path);
    bool OpenFromHeaders(const std::string& path);
    bool Build();
    bool BuildPlaybin();
    bool BuildWavePipeline();
    unsigned WatchBus();
    void Release(bool keepPicture = false);
    void Prerolled();
    void Finish(bool ended);
    void Verified(bool ok);
    void ApplyTarget();
    void StartSeek();
    void ArmTimeout();
    void DisarmTimeout();
    void QueryLength() const;
    void ReadStart();
    void ShowVideo();
    static int OnBusMessage(_GstBus* bus, _GstMessage* message, void* self);
    static int OnSyncMessage(_GstBus* bus, _GstMessage* message, void* self);
    static int OnTimeout(void* self);
    static int OnEndedIdle(void* self);
    static void OnElementAdded(_GstBin* bin, _GstBin* sub, _GstElement* element, void* self);

    MediaHeaders::FactsOfPath headerFacts_;
    std::string path_;
    std::string audioSink_;
    std::string videoSink_;
    _GstElement* pipeline_ = nullptr;
    unsigned watch_ = 0;
    unsigned timeout_ = 0;
    unsigned endedIdle_ = 0;
    Phase phase_ = Phase::None;
    State state_ = State::Closed;
    State target_ = State::Stopped;  // where the pipeline goes once it is ready
    bool lengthExact_ = false;       // from the headers: the pipeline's estimate does not replace it
    bool pcmWave_ = false;           // needs no decoder: a pipeline without playbin's search
    mutable int64_t length_ = -1;
    int64_t start_ = 0;  // stream time of the first frame
    mutable int64_t position_ = 0;
    std::string error_;
    std::function<void(bool)> openDone_;
    std::string title_;
    std::unique_ptr<VideoWindow> video_;
};

std::unique_ptr<MediaBackend> MakeGstMediaBackend(MediaHeaders::FactsOfPath headerFacts = {});
