#pragma once
#include "core/MediaStream.h"
#include "platform/GstModule.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;
class GstWorker;
class VideoWindow;

// A MediaStream on GStreamer's playbin, for every format. Audio goes to the sinks given
// (the desktop's own by default); video to a window of the program's own (VideoWindow),
// titled with the entry, unless a video sink is named. Building, state changes, seeks and
// teardown run on a worker thread of the stream's own, so an element that blocks in them
// holds neither the GUI thread nor the program's end.
class GstMediaStream : public MediaStream {
public:
    // The longest a start waits for the file to preroll, and again for the seek to its place.
    static constexpr int kOpenTimeoutMs = 5000;
    // The MIDI synthesiser's master gain; its own default (0.2) is far quieter than other files.
    static constexpr double kMidiGain = 2.0;
    // The sound server's buffer and its period: a long period wakes it seldom while playing.
    // The server sets its sink's latency to half of what the buffer holds beyond two periods,
    // so the buffer is four periods: a quarter-second sink latency, not its shortest. A seek
    // or a stop ends the stream, and a pause corks it, so the buffer delays neither.
    static constexpr int64_t kSoundBufferUs = 1000000;
    static constexpr int64_t kSoundPeriodUs = 250000;
    // The blocks that reach the sound sink, one a period.
    static constexpr int kSoundBlocksPerSecond = int(1000000 / kSoundPeriodUs);

    explicit GstMediaStream(GstSinks sinks = {});
    ~GstMediaStream() override;
    GstMediaStream(const GstMediaStream&) = delete;
    GstMediaStream& operator=(const GstMediaStream&) = delete;

    bool Takes(const StreamFile& file) const override;
    Availability Available() override;
    void WhenAvailable(std::function<void()> whenReady) override;
    bool Start(const StreamFile& file, int64_t positionMs, bool paused) override;
    // A pipeline prerolled, paused at the position, for a file without pictures (a picture's
    // window opens with Play) on this machine.
    void Prepare(const StreamFile& file, int64_t positionMs) override;
    void Unprepare() override;
    void Pause() override;
    void Resume() override;
    int64_t Position() const override;
    void Stop() override;
    bool Queue(const StreamFile& next) override;
    bool Gapless() const override { return true; }
    void DropQueued() override;

    // The worker's side of the stream: the pipeline and what the GUI thread reads of it.
    struct Pipe;

private:
    friend struct Pipe;
    // From the event loop, for the stream of generation; dropped when it is no longer the one.
    void Prerolled(uint64_t generation, bool video, int width, int height);
    void Ended(uint64_t generation, int64_t atMs);
    void Failed(uint64_t generation, int64_t atMs, const StreamFailure& failure);
    void Advanced(uint64_t generation, const std::string& title);
    void Tagged(uint64_t generation, const MediaTags& tags);
    void Leave();
    bool Forgot();
    // Builds the pipeline for the file at positionMs, paused or playing, as generation_;
    // held, its sound output opens only once it is let go.
    void Begin(const StreamFile& file, int64_t positionMs, bool paused, bool hold);

    GstSinks sinks_;
    std::unique_ptr<QObject> context_;
    std::shared_ptr<GstWorker> worker_;
    std::shared_ptr<Pipe> pipe_;
    std::unique_ptr<VideoWindow> video_;
    std::string title_;
    std::string nextTitle_;
    uint64_t generation_ = 0;
    // What the paused pipeline of generation_ was readied for, until a Start takes it.
    struct Readied {
        std::string path;
        int64_t positionMs = 0;
        StreamFile::Gain gain = StreamFile::Gain::Track;
    };
    std::optional<Readied> readied_;
    bool paused_ = false;
    mutable int64_t held_ = 0;  // the answer while the pipeline is not asked
};
