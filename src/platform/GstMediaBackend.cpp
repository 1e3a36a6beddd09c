/*
 * Plays one file at a time through a GStreamer pipeline that exists only while it is needed.
 * Opening takes the length from the headers or prerolls once to verify the file, and keeps no
 * pipeline; play() builds one, prerolls it, seeks if position_ is above 0 and then applies
 * target_. phase_ tells which step is under way, and bus messages, the timeout and immediate
 * state-change results move it on. state_ is what callers see at once, while target_ is what the
 * pipeline is brought to when the steps are done.
 */
#include "platform/GstMediaBackend.h"

#include "core/Log.h"
#include "platform/GstInit.h"
#include "platform/VideoWindow.h"

#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

std::string Environment(const char* variable)
{
    const char* text = std::getenv(variable);
    return text ? text : "";
}

// The sink a variable named, or nullptr for playbin's default.
GstElement* MakeSink(const char* variable, const std::string& description)
{
    const char* text = description.c_str();
    if (!*text)
        return nullptr;
    if (std::strcmp(text, "fakesink") == 0) {
        // A fakesink ignores the clock by default and would race through the file; with sync on,
        // positions and the end come in real time.
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        if (sink)
            g_object_set(sink, "sync", TRUE, nullptr);
        return sink;
    }
    GError* error = nullptr;
    // Other text is a pipeline description of one or more elements; TRUE gives the bin ghost pads,
    // so it links like a single sink. A null result sends the caller to its default sink.
    GstElement* sink = gst_parse_bin_from_description(text, TRUE, &error);
    if (error) {
        g_printerr("%s: %s\n", variable, error->message);
        g_error_free(error);
    }
    return sink;
}

// A file URI needs an absolute path, so a relative one is resolved against the current directory.
// The result is empty when no URI can be made.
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

// Wave files come in 4 KB buffers, some 43 a second, and each one wakes the sound thread;
// joined into blocks of a period, the sound path wakes a few times a second.
GstElement* MakeJoiner()
{
    // The property is a fraction of a second and takes two ints, numerator and denominator: 4
    // blocks a second would be 1/4. Null when the element is not installed, and both pipelines
    // then go without it.
    GstElement* joiner = gst_element_factory_make("audiobuffersplit", nullptr);
    if (joiner)
        g_object_set(joiner, "output-buffer-duration", 1, gint(GstMediaBackend::kSoundBlocksPerSecond),
                     nullptr);
    return joiner;
}

}  // namespace

GstMediaBackend::GstMediaBackend(MediaHeaders::FactsOfPath headerFacts)
    : headerFacts_(std::move(headerFacts))
{
}

GstMediaBackend::~GstMediaBackend()
{
    close();
}

bool GstMediaBackend::BeginOpen(const std::string& path)
{
    // Drops whatever was open, including the callback of an openAsync still under way, which is
    // then not called. close() leaves error_ as it is, hence the separate clear.
    close();
    error_.clear();
    path_ = path;
    // The sinks are chosen when the file is opened, though the pipeline comes later.
    audioSink_ = Environment("QUINLET_AUDIO_SINK");
    videoSink_ = Environment("QUINLET_VIDEO_SINK");
    std::error_code missing;
    if (!std::filesystem::is_regular_file(path, missing)) {
        error_ = "the file does not exist";
        return false;
    }
    return true;
}

// A file whose headers give its length is open without a pipeline.
bool GstMediaBackend::OpenFromHeaders(const std::string& path)
{
    const std::optional<MediaHeaders::Facts> facts = headerFacts_ ? headerFacts_(path) : std::nullopt;
    if (!facts)
        return false;
    // A length from the headers is final: with lengthExact_ set, neither QueryLength nor Finish
    // changes it. pcmWave_ decides which pipeline the next play() builds.
    length_ = facts->lengthMs;
    lengthExact_ = true;
    pcmWave_ = facts->pcmWave();
    state_ = State::Stopped;
    return true;
}

bool GstMediaBackend::open(const std::string& path)
{
    if (!BeginOpen(path))
        return false;
    if (OpenFromHeaders(path))
        return true;
    if (!Build())
        return false;
    GstBus* bus = gst_element_get_bus(pipeline_);
    bool prerolled = false;
    GstStateChangeReturn change = gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    // A live source answers NO_PREROLL and will send no ASYNC_DONE, so waiting for one would end
    // in the timeout.
    if (change == GST_STATE_CHANGE_SUCCESS || change == GST_STATE_CHANGE_NO_PREROLL) {
        prerolled = true;
    } else if (change == GST_STATE_CHANGE_ASYNC) {
        const gint64 deadline = g_get_monotonic_time() + gint64(kOpenTimeoutMs) * 1000;
        while (!prerolled && error_.empty()) {
            // Worked out anew each round, so messages that do not settle the matter cannot stretch
            // the wait. When the pop runs out of time it gives null, and the next round finds
            // nothing left and sets the error.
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
    if (!prerolled && error_.empty()) {
        // After a failure at once the reason, if there is one, is already on the bus, so this pop
        // does not wait.
        if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            error_ = TextOf(message);
            gst_message_unref(message);
        } else {
            error_ = "the file cannot be played";
        }
    }
    gst_object_unref(bus);
    if (!prerolled) {
        close();
        return false;
    }
    // Both queries need the prerolled pipeline, so they come before Release. Their results outlive
    // it, and play() builds a new pipeline later.
    ReadStart();
    QueryLength();
    Release();
    state_ = State::Stopped;
    return true;
}

void GstMediaBackend::openAsync(const std::string& path, std::function<void(bool)> done)
{
    // done can run before this function returns: for a missing file, for one its headers settle,
    // and when building or prerolling gives its result at once. Otherwise it is called from the
    // event loop.
    if (!BeginOpen(path)) {
        done(false);
        return;
    }
    if (OpenFromHeaders(path)) {
        done(true);
        return;
    }
    openDone_ = std::move(done);
    if (!Build()) {
        Verified(false);
        return;
    }
    watch_ = WatchBus();
    // Set before the state change, because Prerolled acts by phase and may be called directly
    // below.
    phase_ = Phase::Verifying;
    ArmTimeout();
    const GstStateChangeReturn change = gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_FAILURE) {
        if (error_.empty())
            error_ = "the file cannot be played";
        Verified(false);
    } else if (change != GST_STATE_CHANGE_ASYNC) {
        // The change was complete at once, so no ASYNC_DONE will follow to make this call.
        Prerolled();
    }
}

unsigned GstMediaBackend::WatchBus()
{
    GstBus* bus = gst_element_get_bus(pipeline_);
    // The watch keeps the bus alive by itself, so the reference taken here can go. Release removes
    // the watch by the id returned.
    const unsigned watch = gst_bus_add_watch(bus, GstBusFunc(&GstMediaBackend::OnBusMessage), this);
    gst_object_unref(bus);
    return watch;
}

bool GstMediaBackend::Build()
{
    InitGstreamer();
    return pcmWave_ ? BuildWavePipeline() : BuildPlaybin();
}

// PCM needs no decoder, so neither type finding nor the search through every decoder's
// caps that playbin makes (a megabyte of parsed caps, two threads and a video window).
bool GstMediaBackend::BuildWavePipeline()
{
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* parser = gst_element_factory_make("wavparse", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* sink = MakeSink("QUINLET_AUDIO_SINK", audioSink_);
    if (!sink)
        sink = gst_element_factory_make("autoaudiosink", nullptr);
    GstElement* joiner = MakeJoiner();
    if (!source || !parser || !convert || !resample || !sink) {
        // None of these is in a bin yet, so each still has its floating reference; sinking and
        // then dropping it frees the element. The joiner is freed here too, but its absence alone
        // does not lead here.
        for (GstElement* element : {source, parser, convert, resample, sink, joiner})
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        pcmWave_ = false;  // playbin may still find what is missing
        return BuildPlaybin();
    }
    pipeline_ = gst_pipeline_new(nullptr);
    // Makes the floating reference a full one, owned by pipeline_ until Release or the failure
    // path below drops it.
    gst_object_ref_sink(pipeline_);
    g_object_set(source, "location", path_.c_str(), nullptr);
    // The bin takes over the elements, so from here on dropping the pipeline frees them as well.
    gst_bin_add_many(GST_BIN(pipeline_), source, parser, convert, resample, sink, nullptr);
    bool linked = gst_element_link(source, parser);
    if (joiner) {
        gst_bin_add(GST_BIN(pipeline_), joiner);
        linked = linked && gst_element_link_many(parser, joiner, convert, nullptr);
    } else {
        linked = linked && gst_element_link(parser, convert);
    }
    linked = linked && gst_element_link_many(convert, resample, sink, nullptr);
    if (!linked) {
        error_ = "the wave pipeline cannot be linked";
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
        return false;
    }
    // The sound server's sink comes inside autoaudiosink, once it goes to READY.
    g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(&GstMediaBackend::OnElementAdded), this);
    return true;
}

bool GstMediaBackend::BuildPlaybin()
{
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    if (!pipeline_) {
        error_ = "GStreamer's playbin is not installed";
        return false;
    }
    gst_object_ref_sink(pipeline_);
    // g_object_set copies the text, so the temporary string may go at the end of the statement.
    g_object_set(pipeline_, "uri", UriOf(path_).c_str(), nullptr);
    // playbin takes over the floating reference of each object set here, so none is dropped
    // afterwards. A property left unset keeps playbin's own choice.
    if (GstElement* sink = MakeSink("QUINLET_AUDIO_SINK", audioSink_))
        g_object_set(pipeline_, "audio-sink", sink, nullptr);
    if (GstElement* sink = MakeSink("QUINLET_VIDEO_SINK", videoSink_))
        g_object_set(pipeline_, "video-sink", sink, nullptr);
    if (GstElement* joiner = MakeJoiner())
        g_object_set(pipeline_, "audio-filter", joiner, nullptr);
    g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(&GstMediaBackend::OnElementAdded), this);
    // A sink named by the environment (a test's fakesink) shows no picture, so no window.
    if (videoSink_.empty()) {
        // Made once and kept from one pipeline to the next; Release only hides it.
        if (!video_)
            video_ = std::make_unique<VideoWindow>();
        GstBus* bus = gst_element_get_bus(pipeline_);
        // The watch would be too late here: the sink makes its own window unless it has a handle
        // by the time its message has been posted, and a sync handler runs within that post.
        gst_bus_set_sync_handler(bus, GstBusSyncHandler(&GstMediaBackend::OnSyncMessage), this,
                                 nullptr);
        gst_object_unref(bus);
    }
    return true;
}

void GstMediaBackend::ShowVideo()
{
    // The plain pipeline for PCM has neither a picture nor playbin's n-video property.
    if (pcmWave_)
        return;
    gint streams = 0;
    g_object_get(pipeline_, "n-video", &streams, nullptr);
    if (streams <= 0 || !video_ || !videoSink_.empty())
        return;
    int width = 0;
    int height = 0;
    GstPad* pad = nullptr;
    g_signal_emit_by_name(pipeline_, "get-video-pad", 0, &pad);
    if (pad) {
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            GstVideoInfo info;
            if (gst_video_info_from_caps(&info, caps)) {
                // Width is corrected for pixels that are not square: 720x576 with a pixel ratio of
                // 16/15 gives 720 * 16 / 15 = 768, shown as 768x576. The product is taken in 64
                // bits so that it cannot overflow. Without a pad or caps both stay 0.
                height = info.height;
                width = info.par_d > 0 ? int(gint64(info.width) * info.par_n / info.par_d)
                                       : info.width;
            }
            gst_caps_unref(caps);
        }
        gst_object_unref(pad);
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
    // title.
    video_->SetTitle(title_.empty() ? path_.substr(path_.rfind('/') + 1) : title_);
    video_->Show(width, height);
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
    // A handler that answers DROP has to release the message itself; with PASS the bus goes on
    // owning it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void GstMediaBackend::Release(bool keepPicture)
{
    // Timer and watch go first, so neither can call back for a pipeline that is gone. position_,
    // state_ and target_ stay untouched, which lets a later play() go on from the same place.
    // Calling this with nothing built does no harm to the rest of the state.
    DisarmTimeout();
    if (watch_) {
        g_source_remove(watch_);
        watch_ = 0;
    }
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
    // No pipeline, no picture: the window goes with the stream, unless it comes back at once.
    if (video_ && !keepPicture)
        video_->Hide();
    phase_ = Phase::None;
}

void GstMediaBackend::close()
{
    Release();
    // The pending call holds a bare pointer to this object, so it must not outlive it; nor should
    // the end of the old file be told once another is open.
    if (endedIdle_) {
        g_source_remove(endedIdle_);
        endedIdle_ = 0;
    }
    openDone_ = nullptr;
    state_ = State::Closed;
    target_ = State::Stopped;
    lengthExact_ = false;
    pcmWave_ = false;
    // -1 stands for a length not known yet, which makes length() ask the pipeline; callers see it
    // as 0.
    length_ = -1;
    start_ = 0;
    position_ = 0;
}

void GstMediaBackend::Verified(bool ok)
{
    Release();
    // Taken out before it is called, since done may open another file on this backend and so set
    // openDone_ anew. For the same reason the call comes last, when all state is settled.
    std::function<void(bool)> done = std::move(openDone_);
    openDone_ = nullptr;
    if (ok) {
        state_ = State::Stopped;
        position_ = 0;
    } else {
        const std::string why = error_;
        close();
        error_ = why;
    }
    if (done)
        done(ok);
}

void GstMediaBackend::Prerolled()
{
    qCDebug(lcMedia) << "prerolled in phase" << int(phase_) << path_.c_str();
    switch (phase_) {
    case Phase::Verifying:
        // Here the length and start are all that is wanted; Verified then lets the pipeline go.
        ReadStart();
        QueryLength();
        Verified(true);
        return;
    case Phase::Prerolling:
        // ReadStart has to come before StartSeek, which adds start_ to its target. After
        // seek(30000) and play(), for instance, the new pipeline prerolls at its beginning, seeks
        // to 30 s, and a second ASYNC_DONE, now in Seeking, leads to ApplyTarget.
        ReadStart();
        QueryLength();
        ShowVideo();
        if (position_ > 0)
            StartSeek();
        else
            ApplyTarget();
        return;
    case Phase::Pausing:
        StartSeek();
        return;
    case Phase::Seeking:
        ApplyTarget();
        return;
    case Phase::None:
    case Phase::Running:
        // An ASYNC_DONE while Running, such as after an ordinary pause, has no step waiting for
        // it.
        return;
    }
}

void GstMediaBackend::StartSeek()
{
    phase_ = Phase::Seeking;
    ArmTimeout();
    // position_ counts from start_, the pipeline from its own zero: position_ 30000 with start_
    // 500 seeks to 30500 ms. ACCURATE asks for that very place, not a key frame nearby. A refused
    // seek brings no ASYNC_DONE, so the target is applied where the stream stands.
    if (!gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 gint64(position_ + start_) * GST_MSECOND))
        ApplyTarget();
}

void GstMediaBackend::ApplyTarget()
{
    DisarmTimeout();
    // From here position() asks the pipeline again. A target_ of Paused needs no further step, as
    // the pipeline already stands in PAUSED.
    phase_ = Phase::Running;
    if (target_ == State::Playing)
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    // Sought and not played at once: stopped, so let go, as a stream that stood paused is.
    else if (target_ == State::Stopped)
        Release(true);
}

void GstMediaBackend::Finish(bool ended)
{
    qCDebug(lcMedia) << (ended ? "ended:" : "failed:") << path_.c_str() << error_.c_str();
    // position() asks the pipeline, so it is read before Release. If the length was estimated at
    // 60000 ms and the end came at 61200, length_ becomes 61200; a larger estimate is kept.
    if (ended && !lengthExact_)
        length_ = std::max(length_, position());
    position_ = ended ? std::max<int64_t>(length_, 0) : position();
    Release();
    // Read before state_ is overwritten. onEnded follows a failure as well as an end, but only for
    // a stream that was playing.
    const bool wasPlaying = state_ == State::Playing;
    state_ = State::Stopped;
    target_ = State::Stopped;
    // Told from the event loop, not from inside this bus callback: the listener may open the
    // next file on this same backend.
    if (wasPlaying && onEnded && !endedIdle_)
        endedIdle_ = g_idle_add(GSourceFunc(&GstMediaBackend::OnEndedIdle), this);
}

int GstMediaBackend::OnEndedIdle(void* self)
{
    auto* backend = static_cast<GstMediaBackend*>(self);
    // Cleared first: returning FALSE removes this source, and a close() from within onEnded would
    // otherwise try to remove it too.
    backend->endedIdle_ = 0;
    if (backend->onEnded)
        backend->onEnded();
    return FALSE;
}

void GstMediaBackend::play()
{
    qCDebug(lcMedia) << "play in state" << int(state_) << "phase" << int(phase_) << path_.c_str();
    if (state_ == State::Closed)
        return;
    // Both are set before there is any sound: callers see Playing at once, and ApplyTarget reads
    // target_ when the steps are done. A pause() in between just changes the target.
    target_ = State::Playing;
    state_ = State::Playing;
    if (pipeline_) {
        if (phase_ == Phase::Running)
            gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        return;  // otherwise the preroll or seek under way starts it when it is done
    }
    if (!Build()) {
        state_ = State::Stopped;
        return;
    }
    watch_ = WatchBus();
    phase_ = Phase::Prerolling;
    ArmTimeout();
    // state_ is Playing by now, so a failure goes through Finish and is told by onEnded, whereas a
    // Build() that fails only puts state_ back to Stopped.
    const GstStateChangeReturn change = gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_FAILURE)
        Finish(false);
    else if (change != GST_STATE_CHANGE_ASYNC)
        Prerolled();
}

void GstMediaBackend::pause()
{
    if (state_ == State::Closed)
        return;
    // While Running this is the live place; during a preroll or seek it is the place still to be
    // reached, which must not be lost.
    position_ = position();
    target_ = State::Paused;
    state_ = State::Paused;
    // In the other phases target_ is enough, because ApplyTarget then leaves the pipeline paused.
    if (pipeline_ && phase_ == Phase::Running)
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

void GstMediaBackend::stop()
{
    if (state_ == State::Closed)
        return;
    // Read before Release takes the pipeline away. The place is kept, so a later play() goes on
    // from here and not from the start.
    position_ = position();
    Release();
    state_ = State::Stopped;
    target_ = State::Stopped;
}

void GstMediaBackend::seek(int64_t ms)
{
    if (state_ == State::Closed)
        return;
    const int64_t length = this->length();
    ms = std::max<int64_t>(ms, 0);
    // With a length of 60000, 75000 becomes 60000. An unknown length is 0 and sets no upper limit.
    if (length > 0)
        ms = std::min(ms, length);
    // Worked out before target_ and state_ are overwritten below.
    const bool stoodPaused = target_ == State::Paused && phase_ == Phase::Running;
    position_ = ms;
    // A seek leaves the stream stopped, even one that was playing; a play() right after it sets
    // target_ again, and the seek under way then ends in PLAYING.
    state_ = State::Stopped;
    target_ = State::Stopped;
    // Without a pipeline the place is only noted, and the next play() seeks there.
    if (!pipeline_)
        return;
    // A stream that stood paused is let go, and Play builds it again at the new place: sought
    // in place, its sound stream, corked through the pause, at times never starts again.
    if (stoodPaused) {
        Release(true);
        return;
    }
    switch (phase_) {
    case Phase::Running: {
        // Paused before the seek: a flushing seek in PLAYING makes the pipeline return to
        // PLAYING by itself once it has prerolled again, which can overtake a later pause.
        const GstStateChangeReturn change = gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        // The pause is still under way, so its ASYNC_DONE starts the seek through Prerolled. Once
        // phase_ leaves Running, position() gives the requested place and no longer the old one.
        if (change == GST_STATE_CHANGE_ASYNC) {
            phase_ = Phase::Pausing;
            ArmTimeout();
        } else {
            StartSeek();
        }
        break;
    }
    case Phase::Seeking:
        // The newer place replaces the one being sought, and the timeout starts afresh.
        StartSeek();
        break;
    case Phase::Verifying:
    case Phase::Prerolling:
    case Phase::Pausing:
    case Phase::None:
        break;  // the step under way seeks to position_ when it is done
    }
}

int64_t GstMediaBackend::position() const
{
    if (pipeline_ && phase_ == Phase::Running) {
        gint64 now = 0;
        // Outside Running the pipeline may not have reached position_ yet, so it is asked only
        // here. With start_ 500, a reading of 700 ms counts as 200; one before start_ counts as 0.
        if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &now) && now >= 0)
            position_ = std::max<int64_t>(now / gint64(GST_MSECOND) - start_, 0);
    }
    return position_;
}

int64_t GstMediaBackend::length() const
{
    if (state_ == State::Closed)
        return 0;
    // Asked again as long as it is unknown, since a pipeline may learn its duration late.
    if (length_ < 0 && pipeline_)
        QueryLength();
    return std::max<int64_t>(length_, 0);
}

void GstMediaBackend::QueryLength() const
{
    if (lengthExact_ || !pipeline_)
        return;
    gint64 duration = 0;
    // A query that fails leaves the last known length in place.
    if (gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) && duration >= 0)
        length_ = duration / gint64(GST_MSECOND);
}

void GstMediaBackend::ReadStart()
{
    // Some containers (MPEG program streams) put their first frame after time 0; that
    // first position counts as 0, so every file starts at 0 as the callers expect.
    gint64 first = 0;
    // Reset first, so a failed query does not keep an old value. The reading is the first frame's
    // place only after a first preroll, before any seek.
    start_ = 0;
    if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &first) && first > 0)
        start_ = first / gint64(GST_MSECOND);
}

MediaBackend::State GstMediaBackend::state() const
{
    return state_;
}

void GstMediaBackend::ArmTimeout()
{
    // One timer serves all steps, so arming it again replaces the old one, and OnTimeout tells the
    // steps apart by phase_.
    DisarmTimeout();
    timeout_ = g_timeout_add(kOpenTimeoutMs, GSourceFunc(&GstMediaBackend::OnTimeout), this);
}

void GstMediaBackend::DisarmTimeout()
{
    if (timeout_) {
        g_source_remove(timeout_);
        timeout_ = 0;
    }
}

int GstMediaBackend::OnTimeout(void* self)
{
    auto* backend = static_cast<GstMediaBackend*>(self);
    // Cleared before the steps below: returning FALSE removes this source, so DisarmTimeout must
    // not do it again, and StartSeek may store the id of a new timer here.
    backend->timeout_ = 0;
    if (backend->error_.empty())
        backend->error_ = "the file did not become ready in time";
    switch (backend->phase_) {
    case Phase::Verifying:
        backend->Verified(false);
        break;
    // A pause or a seek of a stream that played is late, not broken: go on as if it had
    // answered, so a loaded machine does not lose the stream.
    case Phase::Pausing:
        backend->error_.clear();
        backend->StartSeek();
        break;
    case Phase::Seeking:
        backend->error_.clear();
        backend->ApplyTarget();
        break;
    case Phase::None:
    case Phase::Prerolling:
    case Phase::Running:
        backend->Finish(false);
        break;
    }
    return FALSE;
}

int GstMediaBackend::OnBusMessage(GstBus*, GstMessage* message, void* self)
{
    auto* backend = static_cast<GstMediaBackend*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        // An element's own ASYNC_DONE does not mean that the whole pipeline is ready.
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(backend->pipeline_))
            backend->Prerolled();
        break;
    case GST_MESSAGE_EOS:
        // Estimated durations (MPEG program streams) can fall short of the last frame;
        // the end reached is the better length.
        backend->Finish(true);
        break;
    case GST_MESSAGE_ERROR:
        backend->error_ = TextOf(message);
        // While verifying, the error answers the open through its callback; later it ends the
        // stream.
        if (backend->phase_ == Phase::Verifying)
            backend->Verified(false);
        else
            backend->Finish(false);
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        backend->QueryLength();
        break;
    default:
        break;
    }
    // Keeps the watch for further messages. If a step above has already removed it through
    // Release, this value no longer matters.
    return TRUE;
}

void GstMediaBackend::OnElementAdded(GstBin*, GstBin*, GstElement* element, void*)
{
    // Called for elements at any depth, also those that playbin or autoaudiosink add later, and on
    // whichever thread adds them. The factory tells the kind, as an element's own name may be a
    // generated one.
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory)
        return;
    const char* name = GST_OBJECT_NAME(factory);
    // g_object_set takes its values as varargs, without conversion, so the 64-bit properties of
    // pulsesink need the casts to gint64.
    if (std::strcmp(name, "fluiddec") == 0)
        g_object_set(element, "synth-gain", kMidiGain, nullptr);
    else if (std::strcmp(name, "pulsesink") == 0)
        g_object_set(element, "buffer-time", gint64(kSoundBufferUs), "latency-time",
                     gint64(kSoundPeriodUs), nullptr);
}

std::unique_ptr<MediaBackend> MakeGstMediaBackend(MediaHeaders::FactsOfPath headerFacts)
{
    return std::make_unique<GstMediaBackend>(std::move(headerFacts));
}
