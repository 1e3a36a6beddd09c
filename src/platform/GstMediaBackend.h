#pragma once
#include "platform/MediaBackend.h"

#include <memory>
#include <string>

struct _GstElement;
struct _GstBin;
struct _GstBus;
struct _GstMessage;
class VideoWindow;

// A MediaBackend on a GStreamer playbin. Audio goes to the default sink and video to a
// window of the program's own (VideoWindow), titled with the entry. QUINLET_AUDIO_SINK and QUINLET_VIDEO_SINK replace the sinks
// ("fakesink" = a clocked fakesink, anything else = a gst-launch bin description), so
// tests run without sound or display. End of stream and errors arrive by a bus watch
// on the default GLib main context, which the GUI thread's event loop runs.
class GstMediaBackend : public MediaBackend {
public:
    GstMediaBackend();
    ~GstMediaBackend() override;
    GstMediaBackend(const GstMediaBackend&) = delete;
    GstMediaBackend& operator=(const GstMediaBackend&) = delete;

    bool open(const std::string& path) override;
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

    // The longest open waits for the file to preroll.
    static constexpr int kOpenTimeoutMs = 5000;
    // The MIDI synthesiser's master gain; its own default (0.2) is far quieter than other files.
    static constexpr double kMidiGain = 2.0;

private:
    static int OnBusMessage(_GstBus* bus, _GstMessage* message, void* self);
    static int OnSyncMessage(_GstBus* bus, _GstMessage* message, void* self);
    static void OnElementAdded(_GstBin* bin, _GstBin* sub, _GstElement* element, void* self);
    void Fail(const std::string& why);
    void QueryLength() const;
    void ShowVideo(const std::string& path);

    _GstElement* pipeline_ = nullptr;
    unsigned watch_ = 0;
    State state_ = State::Closed;
    mutable int64_t length_ = -1;
    int64_t start_ = 0;  // stream time of the first frame
    mutable int64_t position_ = 0;
    std::string error_;
    std::string title_;
    std::unique_ptr<VideoWindow> video_;
};

std::unique_ptr<MediaBackend> MakeGstMediaBackend();
