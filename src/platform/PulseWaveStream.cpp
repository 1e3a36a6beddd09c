#include "platform/PulseWaveStream.h"

#include "core/Log.h"
#include "core/Turns.h"
#include "platform/PcmSource.h"
#include "platform/PulseConnection.h"

#include <QObject>
#include <QTimer>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>


namespace {

// One file at a time, from a frame of it: a plain wave as it lies, or coded music through its
// decoder. The GUI thread starts and stops streams; the loop
// thread makes them once the context is ready, fills them and hears their end. Outcomes go
// to the GUI thread through gui_, which dies with this, and carry the generation of the
// stream they belong to: a later Start or Stop drops them.
class PulseWaveStream final : public MediaStream {
public:
    explicit PulseWaveStream(OpenDecoder decode);
    ~PulseWaveStream() override;
    PulseWaveStream(const PulseWaveStream&) = delete;
    PulseWaveStream& operator=(const PulseWaveStream&) = delete;

    bool Takes(const StreamFile& file) const override { return PcmTakes(file, bool(decode_)); }
    Availability Available() override { return Availability::Ready; }
    void WhenAvailable(std::function<void()> whenReady) override;
    bool Start(const StreamFile& file, int64_t positionMs, bool paused) override;
    // The file opened and its first buffer read, on a connection that is up; no server
    // stream, which would stand in the server's list and cost it a stream while stopped.
    void Prepare(const StreamFile& file, int64_t positionMs) override;
    void Unprepare() override;
    void Pause() override { Cork(true); }
    void Resume() override { Cork(false); }
    int64_t Position() const override;
    void Stop() override;
    bool Queue(const StreamFile& next) override;
    bool Gapless() const override { return true; }
    void DropQueued() override;

private:
    // A file as the listener hears it.
    struct Heard {
        std::string path;
        std::string name;
        int64_t lengthMs = 0;
    };
    // The file that follows the one being written, in the same stream, opened already.
    struct Next {
        Heard heard;
        std::unique_ptr<PcmSource> source;
    };
    // What Prepare read, for the GUI thread until a Start takes it.
    struct Readied {
        std::string path;
        int64_t positionMs = 0;
        StreamFile::Gain gain = StreamFile::Gain::Track;
        PcmOpened opened;
        std::vector<char> head;  // the samples from the start point on
    };
    static Heard HeardOf(const StreamFile& file);
    // Loop thread, under the lock: the queued file's data follows the current one's.
    bool SwitchToNext();
    // GUI thread: watches for the sink to reach the next file, then tells it.
    void WatchAdvance(unsigned generation);
    void Advanced();
    void Cork(bool corked);
    // Under the lock, on either thread.
    void Release();
    void ContextChanged();
    void CreateStream();
    void ApplyCork();
    void Fill(size_t bytes);
    void Lose(bool outputLost, std::string why);
    void Post(bool ended, StreamFailure failure = {});
    // Also moves on to the file that followed, once the sink has reached it.
    void UpdatePosition();
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnWrite(pa_stream* stream, size_t bytes, void* self);
    static void OnDrained(pa_stream* stream, int success, void* self);

    PulseConnection& pulse_ = PulseConnection::Shared();
    OpenDecoder decode_;
    int watch_ = 0;
    std::unique_ptr<QObject> gui_;
    std::function<void()> whenReady_;

    // Written on the GUI thread under the lock; read on the loop thread under it.
    pa_sample_spec spec_{};
    pa_channel_map map_{};
    int64_t length_ = 0;
    std::string path_;
    std::string streamName_;  // what the sound server shows for the stream
    unsigned generation_ = 0;
    bool pending_ = false;  // a stream is wanted once the context is ready
    bool corked_ = false;
    std::unique_ptr<PcmSource> source_;
    bool sourceDone_ = false;  // the file being written has given all it has
    int64_t streamStart_ = 0;  // the position of the stream's first frame
    uint64_t written_ = 0;     // bytes written into the stream since it was made
    std::optional<Next> next_;
    // Where the next file begins in the stream, once its data is written; heard there.
    std::optional<uint64_t> switchAt_;
    Heard switched_;            // the file whose data follows at switchAt_
    uint64_t baseBytes_ = 0;    // where the file being heard begins in the stream
    std::unique_ptr<QTimer> advanceWatch_;
    std::optional<Readied> readied_;
    // The samples read ahead, sent before the file is read again; headSent_ of them are.
    std::vector<char> head_;
    size_t headSent_ = 0;

    // Under the lock.
    pa_stream* stream_ = nullptr;
    pa_operation* drain_ = nullptr;
    mutable int64_t position_ = 0;
    struct timeval resumedAt_{};  // timing from before it is stale
};

PulseWaveStream::PulseWaveStream(OpenDecoder decode) : decode_(std::move(decode)), gui_(std::make_unique<QObject>())
{
    watch_ = pulse_.Watch([this] { ContextChanged(); });
}

PulseWaveStream::~PulseWaveStream()
{
    Unprepare();
    pulse_.Unwatch(watch_);
    pulse_.Lock();
    Release();
    pulse_.Unlock();
    // gui_ goes last, with the outcomes still posted to it; the loop thread no longer
    // reaches this.
}

void PulseWaveStream::WhenAvailable(std::function<void()> whenReady)
{
    whenReady_ = std::move(whenReady);
    Later(gui_.get(), [this] {
        if (auto run = std::exchange(whenReady_, nullptr))
            run();
    });
}

PulseWaveStream::Heard PulseWaveStream::HeardOf(const StreamFile& file)
{
    return {file.path, file.title.empty() ? file.path.substr(file.path.rfind('/') + 1) : file.title,
            file.facts ? file.facts->lengthMs : 0};
}

void PulseWaveStream::Prepare(const StreamFile& file, int64_t positionMs)
{
    const int64_t at = std::max<int64_t>(positionMs, 0);
    if (readied_ && readied_->path == file.path && readied_->positionMs == at && readied_->gain == file.gain)
        return;
    Unprepare();
    if (!Takes(file))
        return;
    pulse_.Connect();
    std::optional<PcmOpened> opened = OpenPcm(file, at, decode_);
    if (!opened || !opened->source)
        return;
    // What the server asks for first: its whole buffer.
    std::vector<char> head(pa_usec_to_bytes(kPcmBufferUs, &opened->spec));
    size_t got = 0;
    while (got < head.size())
        if (const size_t more = opened->source->Read(head.data() + got, head.size() - got))
            got += more;
        else
            break;
    head.resize(got);
    readied_ = Readied{file.path, at, file.gain, std::move(*opened), std::move(head)};
}

void PulseWaveStream::Unprepare()
{
    readied_.reset();
}

bool PulseWaveStream::Start(const StreamFile& file, int64_t positionMs, bool paused)
{
    std::optional<Readied> readied = std::exchange(readied_, std::nullopt);
    if (readied && (readied->path != file.path || readied->positionMs != std::max<int64_t>(positionMs, 0) ||
                    readied->gain != file.gain))
        readied.reset();
    Stop();
    const bool takes = Takes(file);
    if (takes)
        pulse_.Connect();
    if (!takes || pulse_.Failed())
        return false;
    std::optional<PcmOpened> opened =
        readied ? std::optional<PcmOpened>(std::move(readied->opened)) : OpenPcm(file, positionMs, decode_);
    if (!opened)
        return false;  // a decoder that does not take the file after all: another way may

    pulse_.Lock();
    spec_ = opened->spec;
    map_ = opened->map;
    const Heard heard = HeardOf(file);
    length_ = heard.lengthMs;
    path_ = heard.path;
    streamName_ = heard.name;
    corked_ = paused;
    source_ = std::move(opened->source);
    sourceDone_ = false;
    head_ = readied ? std::move(readied->head) : std::vector<char>();
    headSent_ = 0;
    written_ = 0;
    baseBytes_ = 0;
    next_.reset();
    switchAt_.reset();
    streamStart_ = opened->startMs;
    position_ = streamStart_;
    resumedAt_ = {};
    if (opened->atEnd) {
        position_ = length_;
        Post(true);  // started at its end: it ends at once
    } else if (!source_) {
        Post(false, {false, "the file cannot be read"});
    } else {
        pending_ = true;
        ContextChanged();
    }
    pulse_.Unlock();
    return true;
}

void PulseWaveStream::Stop()
{
    Unprepare();
    pulse_.Lock();
    UpdatePosition();
    ++generation_;
    Release();
    next_.reset();
    switchAt_.reset();
    pulse_.Unlock();
    if (advanceWatch_)
        advanceWatch_->stop();
}

// Only a file whose samples the stream takes as they are: the same format, rate and
// speakers. It is opened here, so that the loop thread only has to go on reading.
bool PulseWaveStream::Queue(const StreamFile& next)
{
    if (!Takes(next))
        return false;
    std::optional<PcmOpened> opened = OpenPcm(next, 0, decode_);
    if (!opened || !opened->source)
        return false;
    pulse_.Lock();
    const bool fits = pa_sample_spec_equal(&opened->spec, &spec_) && pa_channel_map_equal(&opened->map, &map_) &&
                      (stream_ || pending_) && !switchAt_;
    if (fits)
        next_ = Next{HeardOf(next), std::move(opened->source)};
    pulse_.Unlock();
    return fits;
}

// A file already switched to is written: only one still waiting goes.
void PulseWaveStream::DropQueued()
{
    pulse_.Lock();
    next_.reset();
    pulse_.Unlock();
}

void PulseWaveStream::Cork(bool corked)
{
    pulse_.Lock();
    UpdatePosition();
    if (corked_ && !corked)
        pa_gettimeofday(&resumedAt_);
    corked_ = corked;
    ApplyCork();
    pulse_.Unlock();
}

int64_t PulseWaveStream::Position() const
{
    auto& pulse = const_cast<PulseConnection&>(pulse_);
    pulse.Lock();
    const_cast<PulseWaveStream*>(this)->UpdatePosition();
    const int64_t position = position_;
    pulse.Unlock();
    return position;
}

// From the server's timing: what the sink has read of the stream, less what it still holds,
// and the time since while it plays. The library's own interpolation runs on through a
// cork, so it is not used; a pause holds the position, and after a resume only timing
// taken since counts.
void PulseWaveStream::UpdatePosition()
{
    // Once drained it stands at its end.
    if (drain_ && pa_operation_get_state(drain_) == PA_OPERATION_DONE)
        return;
    if (!stream_ || corked_ || pa_stream_get_state(stream_) != PA_STREAM_READY)
        return;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (!timing || timing->read_index_corrupt || pa_timeval_cmp(&timing->timestamp, &resumedAt_) < 0)
        return;
    int64_t usec = int64_t(pa_bytes_to_usec(uint64_t(std::max<int64_t>(timing->read_index, 0)), &spec_)) -
                   int64_t(timing->sink_usec);
    if (timing->playing) {
        struct timeval now;
        pa_gettimeofday(&now);
        usec += int64_t(pa_timeval_diff(&now, &timing->timestamp));
    }
    // The sink has reached the file that followed: from here it is the one heard.
    if (switchAt_ && usec >= int64_t(pa_bytes_to_usec(*switchAt_, &spec_))) {
        baseBytes_ = *switchAt_;
        switchAt_.reset();
        streamStart_ = 0;
        position_ = 0;
        length_ = switched_.lengthMs;
        path_ = switched_.path;
        streamName_ = switched_.name;
        if (pa_operation* op = pa_stream_set_name(stream_, streamName_.c_str(), nullptr, nullptr))
            pa_operation_unref(op);
    }
    usec -= int64_t(pa_bytes_to_usec(baseBytes_, &spec_));
    const int64_t heard = std::min<int64_t>(length_, streamStart_ + std::max<int64_t>(usec, 0) / 1000);
    position_ = std::max(position_, heard);
}

// Nothing of the stream calls back into this any more.
void PulseWaveStream::Release()
{
    if (drain_) {
        pa_operation_cancel(drain_);
        pa_operation_unref(drain_);
        drain_ = nullptr;
    }
    if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    pending_ = false;
    source_.reset();
}

void PulseWaveStream::ContextChanged()
{
    if (!pending_ && !stream_)
        return;
    pa_context* context = pulse_.Context();
    const pa_context_state_t state = context ? pa_context_get_state(context) : PA_CONTEXT_FAILED;
    if (state == PA_CONTEXT_READY && pending_)
        CreateStream();
    else if (!PA_CONTEXT_IS_GOOD(state))
        Lose(true, pending_ ? "no sound server to play to" : "the sound server is gone");
}

// Under the lock: the stream goes now, and the GUI thread hears why.
void PulseWaveStream::Lose(bool outputLost, std::string why)
{
    UpdatePosition();
    Release();
    Post(false, {outputLost, std::move(why)});
}

void PulseWaveStream::CreateStream()
{
    pending_ = false;
    pa_context* context = pulse_.Context();
    const pa_channel_map map = map_;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    stream_ = pa_stream_new_with_proplist(context, streamName_.c_str(), &spec_, &map, properties);
    pa_proplist_free(properties);
    if (!stream_) {
        Lose(false, pa_strerror(pa_context_errno(context)));
        return;
    }
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_write_callback(stream_, OnWrite, this);
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(kPcmBufferUs, &spec_));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(pa_usec_to_bytes(kPcmPeriodUs, &spec_));
    attributes.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_AUTO_TIMING_UPDATE |
                                         PA_STREAM_ADJUST_LATENCY |
                                         (corked_ ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS));
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0)
        Lose(false, pa_strerror(pa_context_errno(context)));
}

// A stream that is not ready yet takes corked_ when it is.
void PulseWaveStream::ApplyCork()
{
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY)
        return;
    if (pa_operation* op = pa_stream_cork(stream_, corked_, nullptr, nullptr))
        pa_operation_unref(op);
    // Fresh timing soon after a resume, so that the position moves on at once.
    if (!corked_)
        if (pa_operation* op = pa_stream_update_timing_info(stream_, nullptr, nullptr))
            pa_operation_unref(op);
}

void PulseWaveStream::OnStreamState(pa_stream* stream, void* self)
{
    auto* wave = static_cast<PulseWaveStream*>(self);
    if (stream != wave->stream_)
        return;
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        // A pause or a resume given before the stream was ready takes effect now.
        wave->ApplyCork();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: {
        pa_context* context = pa_stream_get_context(stream);
        const bool serverGone = !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
        wave->Lose(serverGone, serverGone ? "the sound server is gone" : pa_strerror(pa_context_errno(context)));
        break;
    }
    default:
        break;
    }
}

void PulseWaveStream::OnWrite(pa_stream* stream, size_t bytes, void* self)
{
    auto* wave = static_cast<PulseWaveStream*>(self);
    if (stream == wave->stream_)
        wave->Fill(bytes);
}

void PulseWaveStream::Fill(size_t bytes)
{
    const size_t frame = pa_frame_size(&spec_);
    while (bytes > 0) {
        if (sourceDone_ && !(next_ && SwitchToNext()))
            break;
        void* data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data)
            break;
        size -= size % frame;
        if (size == 0) {
            pa_stream_cancel_write(stream_);
            break;
        }
        size_t got = 0;
        if (headSent_ < head_.size()) {
            got = std::min(size, head_.size() - headSent_);
            std::memcpy(data, head_.data() + headSent_, got);
            headSent_ += got;
            if (headSent_ == head_.size()) {
                std::vector<char>().swap(head_);  // sent: no longer held
                headSent_ = 0;
            }
        } else if (size) {
            got = source_->Read(data, size);
        }
        if (got == 0) {
            // The file ends here (before its header said, or where it cannot be read further):
            // what there was has been sent.
            pa_stream_cancel_write(stream_);
            sourceDone_ = true;
            continue;
        }
        pa_stream_write(stream_, data, got, nullptr, 0, PA_SEEK_RELATIVE);
        written_ += got;
        bytes -= std::min(bytes, got);
    }
    // The end of the samples is the end of the stream only when nothing follows them.
    if (sourceDone_ && !next_ && !drain_)
        drain_ = pa_stream_drain(stream_, OnDrained, this);
}

bool PulseWaveStream::SwitchToNext()
{
    switched_ = std::move(next_->heard);
    source_ = std::move(next_->source);
    next_.reset();
    sourceDone_ = false;
    std::vector<char>().swap(head_);  // the read-ahead was the file before
    headSent_ = 0;
    switchAt_ = written_;
    Later(gui_.get(), [this, generation = generation_] { WatchAdvance(generation); });
    return true;
}

// The next file's first sample reaches the sink a buffer after it was written; the
// position tells when.
void PulseWaveStream::WatchAdvance(unsigned generation)
{
    if (generation != generation_)
        return;
    if (!advanceWatch_) {
        advanceWatch_ = std::make_unique<QTimer>();
        advanceWatch_->setInterval(20);
        QObject::connect(advanceWatch_.get(), &QTimer::timeout, gui_.get(), [this] { Advanced(); });
    }
    advanceWatch_->start();
}

void PulseWaveStream::Advanced()
{
    pulse_.Lock();
    UpdatePosition();
    const bool heard = !switchAt_;
    pulse_.Unlock();
    if (!heard)
        return;
    advanceWatch_->stop();
    if (auto handler = onAdvanced)
        handler();
}

void PulseWaveStream::OnDrained(pa_stream* stream, int success, void* self)
{
    auto* wave = static_cast<PulseWaveStream*>(self);
    if (stream == wave->stream_ && success) {
        wave->position_ = wave->length_;
        wave->Post(true);
    }
}

// Under the lock (or on the GUI thread), to the GUI thread's event loop.
void PulseWaveStream::Post(bool ended, StreamFailure failure)
{
    Later(gui_.get(), [this, generation = generation_, ended, failure = std::move(failure)] {
        if (generation != generation_)
            return;
        Stop();
        if (!ended)
            qCWarning(lcMedia) << "a wave stopped:" << path_.c_str() << failure.why.c_str();
        // The owner may let this go from the handler: nothing of it is touched afterwards.
        if (ended) {
            if (auto handler = onEnded)
                handler();
        } else if (auto handler = onFailed) {
            handler(failure);
        }
    });
}

}  // namespace

std::unique_ptr<MediaStream> MakePulseWaveStream(OpenDecoder decode)
{
    return std::make_unique<PulseWaveStream>(std::move(decode));
}
