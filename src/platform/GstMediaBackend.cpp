#include "platform/GstMediaBackend.h"

#include "platform/VideoWindow.h"

#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

void InitGstreamer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // autovideosink would try the console's KMS driver first, which costs about a
        // second under X servers without one and can take the screen from a text console.
        const char* ranks = std::getenv("GST_PLUGIN_FEATURE_RANK");
        if (!ranks || !*ranks)
            ::setenv("GST_PLUGIN_FEATURE_RANK", "kmssink:NONE", 1);
        else if (!std::strstr(ranks, "kmssink"))
            ::setenv("GST_PLUGIN_FEATURE_RANK", (std::string(ranks) + ",kmssink:NONE").c_str(), 1);
        gst_init(nullptr, nullptr);
    });
}

// The sink named by an environment variable, or nullptr for playbin's default.
GstElement* SinkFromEnvironment(const char* variable)
{
    const char* text = std::getenv(variable);
    if (!text || !*text)
        return nullptr;
    if (std::strcmp(text, "fakesink") == 0) {
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        if (sink)
            g_object_set(sink, "sync", TRUE, nullptr);
        return sink;
    }
    GError* error = nullptr;
    GstElement* sink = gst_parse_bin_from_description(text, TRUE, &error);
    if (error) {
        g_printerr("%s: %s\n", variable, error->message);
        g_error_free(error);
    }
    return sink;
}

std::string UriOf(const std::string& path)
{
    std::error_code ignored;
    const std::string absolute = std::filesystem::absolute(path, ignored).string();
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

std::string TextOf(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error && error->message ? error->message : "playback error";
    if (error)
        g_error_free(error);
    return text;
}

}  // namespace

GstMediaBackend::GstMediaBackend()
{
    InitGstreamer();
}

GstMediaBackend::~GstMediaBackend()
{
    close();
}

bool GstMediaBackend::open(const std::string& path)
{
    close();
    error_.clear();
    std::error_code missing;
    if (!std::filesystem::is_regular_file(path, missing)) {
        error_ = "the file does not exist";
        return false;
    }
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    if (!pipeline_) {
        error_ = "GStreamer's playbin is not installed";
        return false;
    }
    gst_object_ref_sink(pipeline_);
    g_object_set(pipeline_, "uri", UriOf(path).c_str(), nullptr);
    if (GstElement* sink = SinkFromEnvironment("QUINLET_AUDIO_SINK"))
        g_object_set(pipeline_, "audio-sink", sink, nullptr);
    if (GstElement* sink = SinkFromEnvironment("QUINLET_VIDEO_SINK"))
        g_object_set(pipeline_, "video-sink", sink, nullptr);
    g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(&GstMediaBackend::OnElementAdded), this);

    if (!video_)
        video_ = std::make_unique<VideoWindow>();
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, GstBusSyncHandler(&GstMediaBackend::OnSyncMessage), this,
                             nullptr);
    bool prerolled = false;
    GstStateChangeReturn change = gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_SUCCESS || change == GST_STATE_CHANGE_NO_PREROLL) {
        prerolled = true;
    } else if (change == GST_STATE_CHANGE_ASYNC) {
        const gint64 deadline = g_get_monotonic_time() + gint64(kOpenTimeoutMs) * 1000;
        while (!prerolled && error_.empty()) {
            const gint64 left = deadline - g_get_monotonic_time();
            if (left <= 0) {
                error_ = "the file did not become ready in time";
                break;
            }
            GstMessage* message = gst_bus_timed_pop_filtered(
                bus, GstClockTime(left) * GST_USECOND,
                GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
            if (!message)
                continue;
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
                error_ = TextOf(message);
            else if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_))
                prerolled = true;
            gst_message_unref(message);
        }
    }
    if (!prerolled) {
        if (error_.empty()) {
            if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
                error_ = TextOf(message);
                gst_message_unref(message);
            } else {
                error_ = "the file cannot be played";
            }
        }
        gst_object_unref(bus);
        close();
        return false;
    }
    watch_ = gst_bus_add_watch(bus, GstBusFunc(&GstMediaBackend::OnBusMessage), this);
    gst_object_unref(bus);
    state_ = State::Stopped;
    // Some containers (MPEG program streams) put their first frame after time 0; that
    // first position counts as 0, so every file starts at 0 as the callers expect.
    gint64 first = 0;
    if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &first) && first > 0)
        start_ = first / gint64(GST_MSECOND);
    position_ = 0;
    QueryLength();
    ShowVideo(path);
    return true;
}

void GstMediaBackend::ShowVideo(const std::string& path)
{
    gint streams = 0;
    g_object_get(pipeline_, "n-video", &streams, nullptr);
    if (streams <= 0 || !video_)
        return;
    int width = 0;
    int height = 0;
    GstPad* pad = nullptr;
    g_signal_emit_by_name(pipeline_, "get-video-pad", 0, &pad);
    if (pad) {
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            GstVideoInfo info;
            if (gst_video_info_from_caps(&info, caps)) {
                height = info.height;
                width = info.par_d > 0 ? int(gint64(info.width) * info.par_n / info.par_d)
                                       : info.width;
            }
            gst_caps_unref(caps);
        }
        gst_object_unref(pad);
    }
    video_->SetTitle(title_.empty() ? path.substr(path.rfind('/') + 1) : title_);
    video_->Show(width, height);
}

void GstMediaBackend::close()
{
    if (watch_) {
        g_source_remove(watch_);
        watch_ = 0;
    }
    if (video_)
        video_->Hide();
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
    state_ = State::Closed;
    length_ = -1;
    start_ = 0;
    position_ = 0;
}

void GstMediaBackend::play()
{
    if (!pipeline_)
        return;
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    state_ = State::Playing;
}

void GstMediaBackend::pause()
{
    if (!pipeline_)
        return;
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    state_ = State::Paused;
}

void GstMediaBackend::stop()
{
    if (!pipeline_)
        return;
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    state_ = State::Stopped;
}

void GstMediaBackend::seek(int64_t ms)
{
    if (!pipeline_)
        return;
    const int64_t length = this->length();
    ms = std::max<int64_t>(ms, 0);
    if (length > 0)
        ms = std::min(ms, length);
    // Paused before the seek: a flushing seek in PLAYING makes the pipeline return to
    // PLAYING by itself once it has prerolled again, which can overtake a later pause.
    const GstClockTime wait = GstClockTime(kOpenTimeoutMs) * GST_MSECOND;
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    gst_element_get_state(pipeline_, nullptr, nullptr, wait);
    gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            gint64(ms + start_) * GST_MSECOND);
    // The new preroll, so that the position read next is the new one.
    gst_element_get_state(pipeline_, nullptr, nullptr, wait);
    position_ = ms;
    state_ = State::Stopped;
}

int64_t GstMediaBackend::position() const
{
    if (!pipeline_)
        return 0;
    gint64 now = 0;
    if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &now) && now >= 0)
        position_ = std::max<int64_t>(now / gint64(GST_MSECOND) - start_, 0);
    return position_;
}

int64_t GstMediaBackend::length() const
{
    if (!pipeline_)
        return 0;
    if (length_ < 0)
        QueryLength();
    return std::max<int64_t>(length_, 0);
}

void GstMediaBackend::QueryLength() const
{
    gint64 duration = 0;
    if (gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) && duration >= 0)
        length_ = duration / gint64(GST_MSECOND);
}

MediaBackend::State GstMediaBackend::state() const
{
    return state_;
}

int GstMediaBackend::OnBusMessage(GstBus*, GstMessage* message, void* self)
{
    auto* backend = static_cast<GstMediaBackend*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        // Parked at the end, paused, as a device that has played its file to the end.
        // Estimated durations (MPEG program streams) can fall short of the last frame;
        // the end reached is the better length.
        backend->length_ = std::max(backend->length_, backend->position());
        gst_element_set_state(backend->pipeline_, GST_STATE_PAUSED);
        backend->state_ = State::Stopped;
        break;
    case GST_MESSAGE_ERROR:
        backend->error_ = TextOf(message);
        gst_element_set_state(backend->pipeline_, GST_STATE_PAUSED);
        backend->state_ = State::Stopped;
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        backend->QueryLength();
        break;
    default:
        break;
    }
    return TRUE;
}

// On the streaming thread: a sink about to make a window of its own draws into ours.
int GstMediaBackend::OnSyncMessage(GstBus*, GstMessage* message, void* self)
{
    auto* backend = static_cast<GstMediaBackend*>(self);
    if (!gst_is_video_overlay_prepare_window_handle_message(message) || !backend->video_ ||
        !backend->video_->Handle())
        return GST_BUS_PASS;
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(message)),
                                        backend->video_->Handle());
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void GstMediaBackend::OnElementAdded(GstBin*, GstBin*, GstElement* element, void*)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && std::strcmp(GST_OBJECT_NAME(factory), "fluiddec") == 0)
        g_object_set(element, "synth-gain", kMidiGain, nullptr);
}

std::unique_ptr<MediaBackend> MakeGstMediaBackend()
{
    return std::make_unique<GstMediaBackend>();
}
