#include "platform/GstMediaStream.h"

#include "core/Log.h"
#include "core/StreamUrl.h"
#include "core/Turns.h"
#include "platform/GstInit.h"
#include "platform/GstPlaybin.h"
#include "platform/GstWorker.h"
#include "platform/VideoWindow.h"

#include <QObject>

#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// Wave files come in 4 KB buffers, some 43 a second, and each one wakes the sound thread;
// joined into blocks of a period, the sound path wakes a few times a second.
GstElement* MakeJoiner()
{
    GstElement* joiner = gst_element_factory_make("audiobuffersplit", nullptr);
    if (joiner)
        g_object_set(joiner, "output-buffer-duration", 1, gint(GstMediaStream::kSoundBlocksPerSecond),
                     nullptr);
    return joiner;
}

// The audio filter: the ReplayGain the tags ask for (limited by their peak: no headroom past
// full scale), then the joiner. The joiner alone where no gain is wanted or rgvolume is missing.
GstElement* MakeAudioFilter(StreamFile::Gain gain)
{
    GstElement* joiner = MakeJoiner();
    if (gain == StreamFile::Gain::None)
        return joiner;
    GstElement* convertIn = gst_element_factory_make("audioconvert", nullptr);
    GstElement* volume = gst_element_factory_make("rgvolume", nullptr);
    GstElement* convertOut = gst_element_factory_make("audioconvert", nullptr);
    if (!convertIn || !volume || !convertOut || !joiner) {
        for (GstElement* element : {convertIn, volume, convertOut})
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        return joiner;
    }
    g_object_set(volume, "album-mode", gboolean(gain == StreamFile::Gain::Album), "headroom", 0.0,
                 "pre-amp", 0.0, "fallback-gain", 0.0, nullptr);
    GstElement* bin = gst_bin_new(nullptr);
    gst_bin_add_many(GST_BIN(bin), convertIn, volume, convertOut, joiner, nullptr);
    gst_element_link_many(convertIn, volume, convertOut, joiner, nullptr);
    GstPad* sink = gst_element_get_static_pad(convertIn, "sink");
    GstPad* src = gst_element_get_static_pad(joiner, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", sink));
    gst_element_add_pad(bin, gst_ghost_pad_new("src", src));
    gst_object_unref(sink);
    gst_object_unref(src);
    return bin;
}

// The decoders and sinks playbin picks are tuned as they join the pipeline.
void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory)
        return;
    const char* name = GST_OBJECT_NAME(factory);
    if (std::strcmp(name, "fluiddec") == 0)
        g_object_set(element, "synth-gain", GstMediaStream::kMidiGain, nullptr);
    else if (std::strcmp(name, "pulsesink") == 0)
        g_object_set(element, "buffer-time", gint64(GstMediaStream::kSoundBufferUs), "latency-time",
                     gint64(GstMediaStream::kSoundPeriodUs), nullptr);
}

bool HavePulseSink()
{
    static const bool have = [] {
        GstElementFactory* factory = gst_element_factory_find("pulsesink");
        if (factory)
            gst_object_unref(factory);
        return factory != nullptr;
    }();
    return have;
}

bool IsAudioSink(GstObject* object)
{
    if (!GST_IS_ELEMENT(object))
        return false;
    const char* klass =
        gst_element_class_get_metadata(GST_ELEMENT_GET_CLASS(object), GST_ELEMENT_METADATA_KLASS);
    return klass && std::strstr(klass, "Sink") && std::strstr(klass, "Audio");
}

// A resource error of the audio sink or of an element inside it: the sound server is gone
// or cannot be reached, which is not the file's fault.
bool FromAudioOutput(GstMessage* message, GstElement* audioSink)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const bool resource = error && error->domain == GST_RESOURCE_ERROR;
    if (error)
        g_error_free(error);
    if (!resource)
        return false;
    bool found = false;
    GstObject* object = GST_OBJECT(gst_object_ref(GST_MESSAGE_SRC(message)));
    while (object && !found) {
        found = object == GST_OBJECT(audioSink) || IsAudioSink(object);
        GstObject* parent = gst_object_get_parent(object);
        gst_object_unref(object);
        object = parent;
    }
    if (object)
        gst_object_unref(object);
    return found;
}

}  // namespace

struct GstMediaStream::Pipe : std::enable_shared_from_this<Pipe> {
    // A readied pipeline decodes up to its audio sink, which takes nothing until let go: the
    // sink opens no stream on the sound server while the player is stopped (a stream opened
    // and corked there would count the time it waited as time played, and start that late).
    enum class Phase { None, Prerolling, Seeking, Running, Holding, HoldSeeking, Held };

    Pipe(GstMediaStream* owner, GstSinks sinks, std::shared_ptr<GstWorker> worker, QObject* context)
        : owner(owner), sinks(std::move(sinks)), worker(std::move(worker)), outbox(context)
    {
    }

    // The stream the GUI thread last asked for; the worker drops what is older.
    std::atomic<uint64_t> generation{0};

    // Read by the GUI thread under the mutex: the pipeline once it has reached its place.
    mutable std::mutex mutex;
    GstElement* running = nullptr;
    uint64_t runningGeneration = 0;
    int64_t offsetMs = 0;
    // The file that follows, taken on the streaming thread when playbin asks for it; then
    // switched tells the worker that the next stream start is the new file's.
    std::string nextUri;
    std::string nextTitle;
    bool switched = false;
    bool video = false;  // the file shows pictures: nothing follows it in the same pipeline

    GstMediaStream* const owner;  // for the steps told to the GUI thread only
    const GstSinks sinks;
    const std::shared_ptr<GstWorker> worker;
    GstOutbox outbox;

    // The worker's own.
    GstElement* pipeline = nullptr;
    GstElement* audioSink = nullptr;  // the one given, inside pipeline
    uint64_t pipelineGeneration = 0;
    Phase phase = Phase::None;
    int64_t startMs = 0;
    int64_t startOffsetMs = 0;
    bool paused = false;
    // A stream from a server: it names what it sends, and it may run dry and fill again.
    bool remote = false;
    bool buffering = false;  // held paused until the server's data has filled the buffer
    MediaTags sent;          // what it named last
    bool soundOnly = false;
    bool placed = false;  // the data flows from startMs already: no seek once prerolled
    // The first position is no container's offset: a seek while held placed the data, or the
    // pipeline plays on by the time it is asked.
    bool noOffset = false;
    GstPad* heldPad = nullptr;  // the audio sink's, while held
    gulong holdProbe = 0;
    gulong askProbe = 0;

    void Begin(uint64_t gen, const std::string& path, int64_t positionMs, bool pausedAtStart,
               uintptr_t window, StreamFile::Gain gain, bool soundOnly, bool hold);
    void Pause(uint64_t gen, bool pause);
    void Blocked(uint64_t gen);
    void LetGo();
    void TearDown();
    void OnMessage(uint64_t gen, GstMessage* message);
    void Prerolled();
    void Reached();
    void ArmTimeout();
    int64_t Where() const;
    void Fail(const StreamFailure& failure);
    void Buffering(GstMessage* message);
    void Tagged(uint64_t gen, GstMessage* message);
};

namespace {

// What the bus's sync handler needs, for as long as the handler is set.
struct BusTie {
    std::weak_ptr<GstMediaStream::Pipe> pipe;
    uint64_t generation;
    uintptr_t window;
    bool remote = false;  // a server's stream, whose tags and buffering matter
};

// On a streaming thread, as the file's last data goes in: the next file, if one is queued,
// follows in the same pipeline without a gap.
void OnAboutToFinish(GstElement* playbin, gpointer data)
{
    const auto* tie = static_cast<BusTie*>(data);
    std::shared_ptr<GstMediaStream::Pipe> pipe = tie->pipe.lock();
    if (!pipe)
        return;
    std::lock_guard lock(pipe->mutex);
    if (pipe->nextUri.empty() || pipe->video || tie->generation != pipe->generation)
        return;
    g_object_set(playbin, "uri", pipe->nextUri.c_str(), nullptr);
    pipe->nextUri.clear();
    pipe->switched = true;
}

// On the streaming thread, as the first data reaches a held sink: it waits there.
GstPadProbeReturn OnHeld(GstPad*, GstPadProbeInfo*, gpointer data)
{
    const auto* tie = static_cast<BusTie*>(data);
    if (std::shared_ptr<GstMediaStream::Pipe> pipe = tie->pipe.lock())
        pipe->worker->Post([pipe, gen = tie->generation] { pipe->Blocked(gen); });
    return GST_PAD_PROBE_OK;
}

// What a held sink is said to take: the raw layouts of its template. The sound server's
// sink would open a stream to find out, and its template also names coded formats that only
// some outputs take as they are, which would leave a file undecoded.
GstCaps* HeldCaps(GstPad* pad)
{
    GstCaps* raw = gst_caps_new_empty_simple("audio/x-raw");
    GstCaps* all = gst_pad_get_pad_template_caps(pad);
    GstCaps* caps = gst_caps_intersect(all, raw);
    gst_caps_unref(all);
    gst_caps_unref(raw);
    return caps;
}

// On the streaming thread: the questions to a held sink, answered for it.
GstPadProbeReturn OnAsked(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS) {
        GstCaps* filter = nullptr;
        gst_query_parse_caps(query, &filter);
        GstCaps* caps = HeldCaps(pad);
        if (filter) {
            GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
            gst_caps_unref(caps);
            caps = both;
        }
        gst_query_set_caps_result(query, caps);
        gst_caps_unref(caps);
        return GST_PAD_PROBE_HANDLED;
    }
    if (GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS) {
        GstCaps* offered = nullptr;
        gst_query_parse_accept_caps(query, &offered);
        GstCaps* caps = HeldCaps(pad);
        gst_query_set_accept_caps_result(query, gst_caps_is_subset(offered, caps));
        gst_caps_unref(caps);
        return GST_PAD_PROBE_HANDLED;
    }
    return GST_PAD_PROBE_OK;
}

// On whichever thread posts: hands the sink our window, and the messages that matter to the
// worker; the rest goes, so nothing piles up on the bus.
GstBusSyncReply OnSyncMessage(GstBus*, GstMessage* message, gpointer data)
{
    const auto* tie = static_cast<BusTie*>(data);
    if (gst_is_video_overlay_prepare_window_handle_message(message)) {
        if (tie->window)
            gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(message)),
                                                tie->window);
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    std::shared_ptr<GstMediaStream::Pipe> pipe = tie->pipe.lock();
    const GstMessageType wanted = GstMessageType(
        GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_STREAM_START |
        (tie->remote ? GST_MESSAGE_TAG | GST_MESSAGE_BUFFERING : 0));
    if (!pipe || !(type & wanted)) {
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    const uint64_t generation = tie->generation;
    pipe->worker->Post([pipe, generation, message] { pipe->OnMessage(generation, message); });
    return GST_BUS_DROP;
}

}  // namespace

void GstMediaStream::Pipe::Begin(uint64_t gen, const std::string& path, int64_t positionMs,
                                 bool pausedAtStart, uintptr_t window, StreamFile::Gain gain,
                                 bool withoutPictures, bool hold)
{
    TearDown();
    if (gen != generation)
        return;  // stopped or replaced before its turn came
    pipelineGeneration = gen;
    startMs = positionMs;
    startOffsetMs = 0;
    paused = pausedAtStart;
    remote = IsStreamUrl(path);
    buffering = false;
    sent = {};
    soundOnly = withoutPictures;
    placed = positionMs <= 0;
    noOffset = false;
    std::error_code missing;
    if (!remote && !std::filesystem::is_regular_file(path, missing)) {
        Fail({false, "the file does not exist"});
        return;
    }
    InitGstreamer();
    // The desktop's sound server, as for waves and the volume: with no server, automatic
    // selection would fall back to a silent sink and the clock would run on with nothing heard.
    const std::string audio = sinks.audio.empty() && HavePulseSink() ? "pulsesink" : sinks.audio;
    GstElement* playbin = MakePlaybin(path, audio, sinks.video, soundOnly);
    if (!playbin) {
        Fail({false, "GStreamer's playbin is not installed"});
        return;
    }
    pipeline = GST_ELEMENT(gst_object_ref_sink(playbin));
    if (!audio.empty())
        g_object_get(pipeline, "audio-sink", &audioSink, nullptr);
    if (audioSink)
        gst_object_unref(audioSink);  // the pipeline holds it as long as the pointer is used
    if (GstElement* filter = MakeAudioFilter(gain))
        g_object_set(pipeline, "audio-filter", filter, nullptr);
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(OnElementAdded), nullptr);
    GstBus* bus = gst_element_get_bus(pipeline);
    auto* tie = new BusTie{weak_from_this(), gen, window, remote};
    gst_bus_set_sync_handler(bus, OnSyncMessage, tie, [](gpointer tie) { delete static_cast<BusTie*>(tie); });
    gst_object_unref(bus);
    g_signal_connect_data(pipeline, "about-to-finish", G_CALLBACK(OnAboutToFinish),
                          new BusTie{weak_from_this(), gen, window},
                          [](gpointer tie, GClosure*) { delete static_cast<BusTie*>(tie); }, GConnectFlags(0));
    phase = Phase::Prerolling;
    if (hold && audioSink)
        heldPad = gst_element_get_static_pad(audioSink, "sink");
    if (heldPad) {
        phase = Phase::Holding;
        holdProbe = gst_pad_add_probe(
            heldPad, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM, OnHeld, new BusTie{weak_from_this(), gen, 0},
            [](gpointer tie) { delete static_cast<BusTie*>(tie); });
        askProbe = gst_pad_add_probe(heldPad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, OnAsked, nullptr, nullptr);
    }
    ArmTimeout();
    switch (gst_element_set_state(pipeline, GST_STATE_PAUSED)) {
    case GST_STATE_CHANGE_FAILURE:
        // An error the change posted is queued before this; without one, say so here.
        worker->Post([self = shared_from_this(), gen] {
            if (self->pipeline && self->pipelineGeneration == gen &&
                (self->phase == Phase::Prerolling || self->phase == Phase::Holding))
                self->Fail({false, "the file cannot be played"});
        });
        break;
    case GST_STATE_CHANGE_ASYNC:
        break;
    default:
        if (phase == Phase::Prerolling)
            Prerolled();
        break;
    }
}

// The data has reached the held sink: at the start point, or on the way there.
void GstMediaStream::Pipe::Blocked(uint64_t gen)
{
    if (!pipeline || gen != pipelineGeneration)
        return;
    if (phase == Phase::HoldSeeking) {
        phase = Phase::Held;
        worker->Disarm();
        return;
    }
    if (phase != Phase::Holding)
        return;
    if (placed) {
        phase = Phase::Held;
        worker->Disarm();
        return;
    }
    // The seek flushes what waits at the sink, and the data from the point waits there instead.
    phase = Phase::HoldSeeking;
    placed = true;
    noOffset = true;
    ArmTimeout();
    if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 gint64(startMs) * GST_MSECOND)) {
        placed = noOffset = false;  // the seek comes once prerolled, the usual way
        phase = Phase::Held;
        worker->Disarm();
    }
}

// The sink takes the data from here, prerolls and plays as any start does.
void GstMediaStream::Pipe::LetGo()
{
    if (!heldPad)
        return;
    gst_pad_remove_probe(heldPad, askProbe);
    gst_pad_remove_probe(heldPad, holdProbe);
    gst_object_unref(heldPad);
    heldPad = nullptr;
    holdProbe = 0;
    if (phase == Phase::Holding || phase == Phase::HoldSeeking || phase == Phase::Held) {
        phase = Phase::Prerolling;
        ArmTimeout();
        // At its point already: the pipeline goes on to play as soon as the sink has
        // prerolled, without waiting for its word first.
        if (placed && !paused) {
            noOffset = true;
            gst_element_set_state(pipeline, GST_STATE_PLAYING);
        }
    }
}

void GstMediaStream::Pipe::ArmTimeout()
{
    worker->Arm(Clock::now() + std::chrono::milliseconds(kOpenTimeoutMs),
                [self = shared_from_this(), gen = pipelineGeneration] {
                    if (self->pipeline && self->pipelineGeneration == gen &&
                        (self->phase == Phase::Prerolling || self->phase == Phase::Seeking ||
                         self->phase == Phase::Holding || self->phase == Phase::HoldSeeking))
                        self->Fail({false, "the file did not become ready in time"});
                });
}

void GstMediaStream::Pipe::Prerolled()
{
    // Some containers (MPEG program streams) put their first frame after time 0; that first
    // position counts as 0, so every file starts at 0 as the transport expects.
    gint64 first = 0;
    if (!noOffset && gst_element_query_position(pipeline, GST_FORMAT_TIME, &first) && first > 0)
        startOffsetMs = first / gint64(GST_MSECOND);
    gint streams = 0;
    if (!soundOnly)
        g_object_get(pipeline, "n-video", &streams, nullptr);
    {
        std::lock_guard lock(mutex);
        video = streams > 0;
    }
    int width = 0;
    int height = 0;
    GstPad* pad = nullptr;
    if (streams > 0)
        g_signal_emit_by_name(pipeline, "get-video-pad", 0, &pad);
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
    outbox.Tell([owner = owner, gen = pipelineGeneration, video = streams > 0, width, height] {
        owner->Prerolled(gen, video, width, height);
    });
    if (startMs <= 0 || placed) {
        Reached();
        return;
    }
    phase = Phase::Seeking;
    ArmTimeout();
    if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 gint64(startMs + startOffsetMs) * GST_MSECOND))
        Reached();  // plays from the start rather than not at all
}

// At the asked position: from here the GUI thread asks the pipeline where it is.
void GstMediaStream::Pipe::Reached()
{
    worker->Disarm();
    phase = Phase::Running;
    {
        std::lock_guard lock(mutex);
        running = pipeline;
        runningGeneration = pipelineGeneration;
        offsetMs = startOffsetMs;
    }
    if (!paused && !buffering)
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
}

void GstMediaStream::Pipe::Pause(uint64_t gen, bool pause)
{
    if (!pipeline || gen != pipelineGeneration)
        return;
    paused = pause;
    if (!pause)
        LetGo();
    if (phase == Phase::Running && !buffering)
        gst_element_set_state(pipeline, pause ? GST_STATE_PAUSED : GST_STATE_PLAYING);
}

void GstMediaStream::Pipe::OnMessage(uint64_t gen, GstMessage* message)
{
    if (!pipeline || gen != pipelineGeneration) {
        gst_message_unref(message);
        return;
    }
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        if (GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline))
            break;
        if (phase == Phase::Prerolling)
            Prerolled();
        else if (phase == Phase::Seeking)
            Reached();
        break;
    case GST_MESSAGE_STREAM_START: {
        std::string title;
        {
            std::lock_guard lock(mutex);
            if (!switched)
                break;
            switched = false;
            title = nextTitle;
            // The new file counts from its own start.
            offsetMs = 0;
        }
        startOffsetMs = 0;
        outbox.Tell([owner = owner, gen, title] { owner->Advanced(gen, title); });
        break;
    }
    case GST_MESSAGE_EOS: {
        const int64_t at = Where();
        TearDown();
        outbox.Tell([owner = owner, gen, at] { owner->Ended(gen, at); });
        break;
    }
    case GST_MESSAGE_ERROR: {
        const StreamFailure failure{FromAudioOutput(message, audioSink), ErrorText(message)};
        qCDebug(lcMedia) << "stream failed:" << failure.why.c_str() << "output lost:" << failure.outputLost;
        Fail(failure);
        break;
    }
    case GST_MESSAGE_BUFFERING:
        Buffering(message);
        break;
    case GST_MESSAGE_TAG:
        Tagged(gen, message);
        break;
    default:
        break;
    }
    gst_message_unref(message);
}

// A server's stream that runs dry waits, paused, until its buffer is full again, rather than
// stuttering on; the pause the user asked for stays theirs.
void GstMediaStream::Pipe::Buffering(GstMessage* message)
{
    gint percent = 100;
    gst_message_parse_buffering(message, &percent);
    const bool filling = percent < 100;
    if (filling == buffering)
        return;
    buffering = filling;
    qCDebug(lcMedia) << "stream buffering:" << percent;
    if (phase == Phase::Running && !paused)
        gst_element_set_state(pipeline, filling ? GST_STATE_PAUSED : GST_STATE_PLAYING);
}

namespace {

std::string TagText(const GstTagList* list, const char* tag)
{
    gchar* value = nullptr;
    if (!gst_tag_list_get_string(list, tag, &value) || !value)
        return {};
    std::string text(value);
    g_free(value);
    return text;
}

}  // namespace

// What a radio names: its tags (an ICY title is "Artist - Title" in one) as they change.
void GstMediaStream::Pipe::Tagged(uint64_t gen, GstMessage* message)
{
    GstTagList* list = nullptr;
    gst_message_parse_tag(message, &list);
    if (!list)
        return;
    MediaTags tags = sent;
    if (std::string title = TagText(list, GST_TAG_TITLE); !title.empty()) {
        tags.title = std::move(title);
        tags.artist = TagText(list, GST_TAG_ARTIST);
    }
    if (std::string album = TagText(list, GST_TAG_ALBUM); !album.empty())
        tags.album = std::move(album);
    gst_tag_list_unref(list);
    if (tags == sent)
        return;
    sent = tags;
    outbox.Tell([owner = owner, gen, tags] { owner->Tagged(gen, tags); });
}

// Where the pipeline is, from the worker; -1 when it cannot say.
int64_t GstMediaStream::Pipe::Where() const
{
    gint64 now = 0;
    if (phase != Phase::Running || !gst_element_query_position(pipeline, GST_FORMAT_TIME, &now) ||
        now < 0)
        return -1;
    return std::max<int64_t>(now / gint64(GST_MSECOND) - startOffsetMs, 0);
}

void GstMediaStream::Pipe::Fail(const StreamFailure& failure)
{
    const int64_t at = pipeline ? Where() : -1;
    const uint64_t gen = pipelineGeneration;
    TearDown();
    outbox.Tell([owner = owner, gen, at, failure] { owner->Failed(gen, at, failure); });
}

void GstMediaStream::Pipe::TearDown()
{
    worker->Disarm();
    phase = Phase::None;
    if (!pipeline)
        return;
    {
        std::lock_guard lock(mutex);
        running = nullptr;
        switched = false;
    }
    // The change to NULL wakes a held streaming thread; the sink takes nothing meanwhile.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (heldPad) {
        gst_pad_remove_probe(heldPad, askProbe);
        gst_pad_remove_probe(heldPad, holdProbe);
        gst_object_unref(heldPad);
        heldPad = nullptr;
        holdProbe = 0;
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    pipeline = nullptr;
    audioSink = nullptr;
}

GstMediaStream::GstMediaStream(GstSinks sinks)
    : sinks_(std::move(sinks)), context_(std::make_unique<QObject>()), worker_(GstWorker::Make()),
      pipe_(std::make_shared<Pipe>(this, sinks_, worker_, context_.get()))
{
}

GstMediaStream::~GstMediaStream()
{
    pipe_->outbox.Close();
    pipe_->generation = ++generation_;
    worker_->Post([pipe = pipe_] { pipe->TearDown(); });
    if (!worker_->Finish()) {
        // The sink may still draw into the window while its teardown hangs: the window stays.
        (void)video_.release();
    }
}

bool GstMediaStream::Takes(const StreamFile&) const
{
    return true;  // the fall-back for every file
}

MediaStream::Availability GstMediaStream::Available()
{
    return Availability::Ready;  // this object exists once the module is loaded
}

void GstMediaStream::WhenAvailable(std::function<void()> whenReady)
{
    Later(context_.get(), std::move(whenReady));
}

bool GstMediaStream::Start(const StreamFile& file, int64_t positionMs, bool paused)
{
    DropQueued();
    const std::optional<Readied> readied = std::exchange(readied_, std::nullopt);
    if (readied && readied->path == file.path && readied->positionMs == std::max<int64_t>(positionMs, 0) &&
        readied->gain == file.gain) {
        // The paused pipeline only has to go on; one still prerolling plays once it is there.
        title_ = file.title.empty() ? file.path.substr(file.path.rfind('/') + 1) : file.title;
        if (!paused)
            Resume();
        return true;
    }
    pipe_->generation = ++generation_;
    Begin(file, positionMs, paused, false);
    return true;
}

void GstMediaStream::Begin(const StreamFile& file, int64_t positionMs, bool paused, bool hold)
{
    paused_ = paused;
    held_ = std::max<int64_t>(positionMs, 0);
    title_ = file.title.empty() ? file.path.substr(file.path.rfind('/') + 1) : file.title;
    // What is known to hold no pictures gets no video branch; a stream on a server may.
    const bool soundOnly = !file.video && !IsStreamUrl(file.path);
    // A named sink (a test's fakesink) shows no picture, so no window.
    if (sinks_.video.empty() && !video_ && !soundOnly)
        video_ = std::make_unique<VideoWindow>();
    const uintptr_t window = video_ ? video_->Handle() : 0;
    worker_->Post([pipe = pipe_, gen = generation_, path = file.path, at = held_, paused, window,
                   gain = file.gain, soundOnly, hold] {
        pipe->Begin(gen, path, at, paused, window, gain, soundOnly, hold);
    });
}

void GstMediaStream::Prepare(const StreamFile& file, int64_t positionMs)
{
    const int64_t at = std::max<int64_t>(positionMs, 0);
    if (readied_ && readied_->path == file.path && readied_->positionMs == at && readied_->gain == file.gain)
        return;
    // A picture's window would have to show to preroll it, and a stream on a server would
    // run on: those start with Play.
    if (file.video || IsStreamUrl(file.path)) {
        Unprepare();
        return;
    }
    DropQueued();
    pipe_->generation = ++generation_;
    readied_ = Readied{file.path, at, file.gain};
    Begin(file, at, true, true);
}

void GstMediaStream::Unprepare()
{
    if (!readied_)
        return;
    readied_.reset();
    Leave();
    worker_->Post([pipe = pipe_] { pipe->TearDown(); });
}

void GstMediaStream::Pause()
{
    held_ = Position();
    paused_ = true;
    worker_->Post([pipe = pipe_, gen = generation_] { pipe->Pause(gen, true); });
}

void GstMediaStream::Resume()
{
    paused_ = false;
    worker_->Post([pipe = pipe_, gen = generation_] { pipe->Pause(gen, false); });
}

int64_t GstMediaStream::Position() const
{
    if (paused_)
        return held_;
    GstElement* pipeline = nullptr;
    int64_t offset = 0;
    {
        std::lock_guard lock(pipe_->mutex);
        if (pipe_->running && pipe_->runningGeneration == generation_) {
            pipeline = GST_ELEMENT(gst_object_ref(pipe_->running));
            offset = pipe_->offsetMs;
        }
    }
    if (!pipeline)
        return held_;
    gint64 now = 0;
    if (gst_element_query_position(pipeline, GST_FORMAT_TIME, &now) && now >= 0)
        held_ = std::max<int64_t>(now / gint64(GST_MSECOND) - offset, 0);
    gst_object_unref(pipeline);
    return held_;
}

bool GstMediaStream::Queue(const StreamFile& next)
{
    // The transport queues no picture, and the pipe takes nothing after one.
    std::lock_guard lock(pipe_->mutex);
    pipe_->nextUri = UriOfPath(next.path);
    pipe_->nextTitle = next.title.empty() ? next.path.substr(next.path.rfind('/') + 1) : next.title;
    return true;
}

void GstMediaStream::DropQueued()
{
    std::lock_guard lock(pipe_->mutex);
    pipe_->nextUri.clear();
}

void GstMediaStream::Stop()
{
    readied_.reset();
    DropQueued();
    held_ = Position();
    Leave();
    worker_->Post([pipe = pipe_] { pipe->TearDown(); });
}

// Nothing of the stream that was reaches the GUI thread again, and its picture goes.
void GstMediaStream::Leave()
{
    pipe_->generation = ++generation_;
    paused_ = false;
    if (video_)
        video_->Hide();
}

void GstMediaStream::Prerolled(uint64_t generation, bool video, int width, int height)
{
    if (generation != generation_ || !video_)
        return;
    if (video) {
        video_->SetTitle(title_);
        video_->Show(width, height);
    } else {
        video_->Hide();
    }
}

void GstMediaStream::Ended(uint64_t generation, int64_t atMs)
{
    if (generation != generation_ || Forgot())
        return;
    if (atMs >= 0)
        held_ = atMs;
    Leave();
    if (onEnded)
        onEnded();
}

void GstMediaStream::Advanced(uint64_t generation, const std::string& title)
{
    if (generation != generation_)
        return;
    held_ = 0;
    title_ = title;
    if (video_)
        video_->SetTitle(title_);
    if (onAdvanced)
        onAdvanced();
}

void GstMediaStream::Tagged(uint64_t generation, const MediaTags& tags)
{
    if (generation != generation_)
        return;
    if (onTags)
        onTags(tags);
}

void GstMediaStream::Failed(uint64_t generation, int64_t atMs, const StreamFailure& failure)
{
    if (generation != generation_ || Forgot())
        return;
    if (atMs >= 0)
        held_ = atMs;
    Leave();
    if (onFailed)
        onFailed(failure);
}

// A readied pipeline that ended or failed before any Start took it is nobody's news: it is
// gone, and a Start builds the file again and tells what happens then.
bool GstMediaStream::Forgot()
{
    if (!readied_)
        return false;
    readied_.reset();
    Leave();
    return true;
}
