/*
 * Plays the sample data of a PCM wave file through a PulseAudio stream. Opening checks the headers
 * and keeps the layout; playing opens the file, marks a stream as wanted and makes it once the
 * shared connection is ready. From then on the loop thread answers the server's requests by
 * reading the file into the stream, and after the last frame asks for a drain. Ends and failures
 * are posted to the GUI thread, which lets the stream go. Stream, file and read offset are shared
 * under the loop's lock, and a generation number drops outcomes of a released stream.
 */
#include "platform/PulsePcmBackend.h"

#include "core/Log.h"
#include "platform/PulseConnection.h"

#include <QObject>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The server's sample format for the layout, when it takes the samples as they lie. Wave
// samples narrower than their container sit in its high bits, so they play as the container.
std::optional<pa_sample_spec> SpecOf(const MediaHeaders::PcmLayout& layout)
{
    // Zero channels must be caught before the remainder divides by them; a block that does not
    // split evenly among its channels is refused too.
    if (layout.channels == 0 || layout.blockAlign % layout.channels != 0)
        return std::nullopt;
    const unsigned bytes = layout.blockAlign / layout.channels;
    // The bits rounded up to bytes must fill the container: 12 bits in 2 bytes pass, as (12 + 7) /
    // 8 is 2, while 24 bits in 4 bytes are refused.
    if (bytes != (layout.bitsPerSample + 7u) / 8u)
        return std::nullopt;
    pa_sample_spec spec{};
    if (layout.isFloat && bytes == 4)
        spec.format = PA_SAMPLE_FLOAT32LE;
    else if (layout.isFloat)
        return std::nullopt;
    else if (bytes == 1)
        spec.format = PA_SAMPLE_U8;
    else if (bytes == 2)
        spec.format = PA_SAMPLE_S16LE;
    else if (bytes == 3)
        spec.format = PA_SAMPLE_S24LE;
    else if (bytes == 4)
        spec.format = PA_SAMPLE_S32LE;
    else
        return std::nullopt;
    spec.rate = layout.sampleRate;
    spec.channels = uint8_t(std::min<unsigned>(layout.channels, 255));
    if (layout.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec))
        return std::nullopt;
    return spec;
}

// The speakers of the channels: an extensible file's mask names them, bit by bit in the
// order of the wave speaker positions, which is the server's wave order; without a mask, or
// with one that does not name every channel, the usual speakers for the count.
pa_channel_map MapOf(const MediaHeaders::PcmLayout& layout, unsigned channels)
{
    constexpr unsigned kNamed = 18;  // the wave speaker positions
    pa_channel_map map;
    pa_channel_map_init_extend(&map, channels, PA_CHANNEL_MAP_WAVEEX);
    const uint32_t mask = layout.channelMask;
    if (mask == 0 || mask >> kNamed || unsigned(__builtin_popcount(mask)) != channels)
        return map;
    pa_channel_map wave;
    pa_channel_map_init_extend(&wave, kNamed, PA_CHANNEL_MAP_WAVEEX);
    unsigned channel = 0;
    // The mask 0x33 has bits 0, 1, 4 and 5, so channels 0 to 3 take those wave positions; the
    // count checked above keeps the index within the map.
    for (unsigned bit = 0; bit < kNamed; ++bit)
        if (mask & (1u << bit))
            map.map[channel++] = wave.map[bit];
    return map;
}

class PulsePcmBackend final : public PcmBackend {
public:
    explicit PulsePcmBackend(MediaHeaders::FactsOfPath headerFacts);
    ~PulsePcmBackend() override;
    PulsePcmBackend(const PulsePcmBackend&) = delete;
    PulsePcmBackend& operator=(const PulsePcmBackend&) = delete;

    bool reachable() override;
    bool open(const std::string& path) override;
    void close() override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(int64_t ms) override;
    int64_t position() const override;
    int64_t length() const override { return state_ == State::Closed ? 0 : length_; }
    State state() const override { return state_; }
    void setTitle(const std::string& title) override { title_ = title; }
    std::string errorText() const override { return error_; }

private:
    void StartStream();
    void Release();
    void Finish(bool ended);
    // Loop thread, under the lock.
    void ContextChanged();
    void CreateStream();
    void ApplyCork();
    void Fill(size_t bytes);
    void Post(bool ended, std::string why = {});
    void PostUnreachable();
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnWrite(pa_stream* stream, size_t bytes, void* self);
    static void OnDrained(pa_stream* stream, int success, void* self);

    MediaHeaders::FactsOfPath headerFacts_;
    PulseConnection& pulse_ = PulseConnection::Shared();
    int watch_ = 0;
    std::unique_ptr<QObject> gui_;  // the posted outcomes of a stream die with it

    // GUI thread.
    std::string path_;
    std::string title_;
    std::string error_;
    // The loop thread reads the layout and the spec while a stream lives; open() changes them only
    // after close() has released it.
    MediaHeaders::PcmLayout layout_;
    pa_sample_spec spec_{};
    int64_t length_ = 0;
    State state_ = State::Closed;
    mutable int64_t position_ = 0;

    // Written on the GUI thread and read on the loop thread, both under the lock.
    pa_stream* stream_ = nullptr;
    bool pending_ = false;  // a stream is wanted once the context is ready
    bool corked_ = false;
    bool draining_ = false;
    int fd_ = -1;
    std::string streamName_;    // what the sound server shows for the stream
    uint64_t read_ = 0;         // bytes of the data sent to the stream
    int64_t streamStart_ = 0;   // the position of the stream's first frame
    unsigned generation_ = 0;   // of the stream; outcomes of an older one are dropped
};

PulsePcmBackend::PulsePcmBackend(MediaHeaders::FactsOfPath headerFacts)
    : headerFacts_(std::move(headerFacts)), gui_(std::make_unique<QObject>())
{
    watch_ = pulse_.Watch([this] { ContextChanged(); });
}

PulsePcmBackend::~PulsePcmBackend()
{
    Release();
    pulse_.Unwatch(watch_);
}

bool PulsePcmBackend::reachable()
{
    const bool failed = pulse_.Failed();
    pulse_.Connect();
    return !failed;
}

// Reads the headers alone; the file itself is opened by StartStream. A refusal leaves the state
// Closed, since close() ran first, and the reason in error_.
bool PulsePcmBackend::open(const std::string& path)
{
    close();
    error_.clear();
    path_ = path;
    const std::optional<MediaHeaders::Facts> facts = headerFacts_ ? headerFacts_(path) : std::nullopt;
    const std::optional<pa_sample_spec> spec = facts && facts->pcm ? SpecOf(*facts->pcm) : std::nullopt;
    if (!spec) {
        error_ = facts && facts->pcm ? "the sound server does not take this sample format"
                                     : "the file is not a plain PCM wave";
        return false;
    }
    layout_ = *facts->pcm;
    spec_ = *spec;
    length_ = facts->lengthMs;
    position_ = 0;
    state_ = State::Stopped;
    pulse_.Connect();
    return true;
}

void PulsePcmBackend::close()
{
    Release();
    state_ = State::Closed;
    path_.clear();
    length_ = 0;
    position_ = 0;
}

// A paused stream, or one still waiting for the connection, is just uncorked. After a stop, a seek
// or a pause without a stream, StartStream makes a new one at position_.
void PulsePcmBackend::play()
{
    if (state_ == State::Closed || state_ == State::Playing)
        return;
    const State was = state_;
    state_ = State::Playing;
    pulse_.Lock();
    const bool haveStream = stream_ || pending_;
    corked_ = false;
    ApplyCork();
    pulse_.Unlock();
    if (was == State::Paused && haveStream)
        return;
    StartStream();
}

void PulsePcmBackend::StartStream()
{
    // Counting whole frames keeps the channels in step: 1500 ms at 44100 Hz are 66150 frames,
    // which at 4 bytes each start at byte 264600.
    const uint64_t frames = uint64_t(position_) * layout_.sampleRate / 1000;
    const uint64_t start = std::min<uint64_t>(frames * layout_.blockAlign, layout_.dataBytes);
    if (start >= layout_.dataBytes) {
        Post(true);  // played at its end: it ends at once
        return;
    }
    // Opened before the lock is taken, so that a slow disk does not hold up the loop thread. A
    // failure is posted, and so reaches the owner after play() has returned.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Post(false, "the file cannot be read");
        return;
    }
    pulse_.Connect();
    pulse_.Lock();
    fd_ = fd;
    streamName_ = title_.empty() ? path_.substr(path_.rfind('/') + 1) : title_;
    read_ = start;
    // Computed back from the frame really started at: 10 ms at 22050 Hz become 220 frames, which
    // count as 9 ms.
    streamStart_ = int64_t(start / layout_.blockAlign * 1000 / layout_.sampleRate);
    pending_ = true;
    // The context may be ready or gone already, and then no change would come to act on pending_.
    ContextChanged();
    pulse_.Unlock();
}

// Needs the loop's lock. A missing context counts as failed; while it is still connecting no
// branch applies, and pending_ waits for the next change.
void PulsePcmBackend::ContextChanged()
{
    pa_context* context = pulse_.Context();
    const pa_context_state_t state = context ? pa_context_get_state(context) : PA_CONTEXT_FAILED;
    if (state == PA_CONTEXT_READY && pending_)
        CreateStream();
    else if (!PA_CONTEXT_IS_GOOD(state) && pending_)
        PostUnreachable();
    else if (!PA_CONTEXT_IS_GOOD(state) && stream_)
        Post(false, "the sound server is gone");
}

void PulsePcmBackend::PostUnreachable()
{
    pending_ = false;
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(gui_.get(), [this, generation] {
        if (generation != generation_)
            return;
        if (!onUnreachable) {
            error_ = "the sound server cannot be reached";
            Finish(false);
            return;
        }
        // Released and stopped before the call, with position_ kept, so the handler finds a
        // settled backend; onEnded is not called on this path.
        Release();
        state_ = State::Stopped;
        onUnreachable();
    }, Qt::QueuedConnection);
}

void PulsePcmBackend::CreateStream()
{
    pending_ = false;
    draining_ = false;
    const pa_channel_map map = MapOf(layout_, spec_.channels);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    stream_ = pa_stream_new_with_proplist(pulse_.Context(), streamName_.c_str(), &spec_, &map, properties);
    pa_proplist_free(properties);
    if (!stream_) {
        Post(false, pa_strerror(pa_context_errno(pulse_.Context())));
        return;
    }
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_write_callback(stream_, OnWrite, this);
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    // At 44100 Hz with 4-byte frames the target is 88200 bytes and the least request 44100; the
    // fields set to -1 are left to the server.
    attributes.tlength = uint32_t(pa_usec_to_bytes(kPcmBufferUs, &spec_));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(pa_usec_to_bytes(kPcmPeriodUs, &spec_));
    attributes.fragsize = uint32_t(-1);
    // The timing flags let position() get an interpolated time without waiting for the server. A
    // pause given while the stream was pending makes it start corked.
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                         PA_STREAM_ADJUST_LATENCY |
                                         (corked_ ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS));
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0)
        Post(false, pa_strerror(pa_context_errno(pulse_.Context())));
}

// A stream that is not ready yet takes corked_ when it is.
void PulsePcmBackend::ApplyCork()
{
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY)
        if (pa_operation* op = pa_stream_cork(stream_, corked_, nullptr, nullptr))
            pa_operation_unref(op);
}

void PulsePcmBackend::OnStreamState(pa_stream* stream, void* self)
{
    auto* backend = static_cast<PulsePcmBackend*>(self);
    if (stream != backend->stream_)
        return;
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // A pause or a play given before the stream was ready takes effect now.
    if (state == PA_STREAM_READY) {
        backend->ApplyCork();
    } else if (state == PA_STREAM_FAILED) {
        backend->Post(false, pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
    }
}

void PulsePcmBackend::OnWrite(pa_stream* stream, size_t bytes, void* self)
{
    auto* backend = static_cast<PulsePcmBackend*>(self);
    if (stream == backend->stream_)
        backend->Fill(bytes);
}

void PulsePcmBackend::Fill(size_t bytes)
{
    const uint64_t end = layout_.dataBytes;
    const unsigned frame = layout_.blockAlign;
    while (bytes > 0 && read_ < end) {
        void* data = nullptr;
        size_t size = size_t(std::min<uint64_t>(bytes, end - read_));
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data)
            break;
        // The buffer offered can be larger or smaller than asked for, so it is limited to the
        // remaining data again and cut to whole frames.
        size = size_t(std::min<uint64_t>(size, end - read_));
        size -= size % frame;
        const ssize_t got = size ? ::pread(fd_, data, size, off_t(layout_.dataOffset + read_)) : 0;
        // A read of 1022 bytes with 4-byte frames sends 1020; read_ moves by as much, so the cut
        // bytes are read again.
        const size_t whole = got > 0 ? size_t(got) - size_t(got) % frame : 0;
        if (whole == 0) {
            // The file ends before its header said, or cannot be read further: what there
            // was has been sent.
            pa_stream_cancel_write(stream_);
            read_ = end;
            break;
        }
        pa_stream_write(stream_, data, whole, nullptr, 0, PA_SEEK_RELATIVE);
        read_ += whole;
        bytes -= std::min(bytes, whole);
    }
    // Requests can still come after the data has ended, and draining_ keeps them from asking for a
    // second drain.
    if (read_ >= end && !draining_) {
        draining_ = true;
        if (pa_operation* op = pa_stream_drain(stream_, OnDrained, this))
            pa_operation_unref(op);
    }
}

void PulsePcmBackend::OnDrained(pa_stream* stream, int success, void* self)
{
    auto* backend = static_cast<PulsePcmBackend*>(self);
    // Release() takes away the state and write callbacks but not this one, so the comparison drops
    // the drain of an older stream.
    if (stream == backend->stream_ && success)
        backend->Post(true);
}

// From the loop thread (or the GUI thread, under no lock) to the GUI thread's event loop.
void PulsePcmBackend::Post(bool ended, std::string why)
{
    // A seek between posting and delivery raises the generation, say from 4 to 5, and the outcome
    // posted for 4 is then ignored.
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(gui_.get(), [this, generation, ended, why = std::move(why)] {
        if (generation != generation_)
            return;
        if (!ended) {
            error_ = why;
            qCWarning(lcMedia) << "a wave stopped:" << path_.c_str() << why.c_str();
        }
        Finish(ended);
    }, Qt::QueuedConnection);
}

void PulsePcmBackend::Finish(bool ended)
{
    // The position must be read before Release(), as it comes from the stream.
    position_ = ended ? length_ : position();
    Release();
    // A failure while paused stops without a call of onEnded. The call comes last, so the handler
    // can start playing again at once.
    const bool wasPlaying = state_ == State::Playing;
    state_ = State::Stopped;
    if (wasPlaying && onEnded)
        onEnded();
}

void PulsePcmBackend::Release()
{
    pulse_.Lock();
    if (stream_) {
        // Cleared first, because disconnecting changes the stream's state and would call back in.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    pending_ = false;
    corked_ = false;
    draining_ = false;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    ++generation_;
    pulse_.Unlock();
}

void PulsePcmBackend::pause()
{
    if (state_ == State::Closed)
        return;
    position_ = position();
    state_ = State::Paused;
    pulse_.Lock();
    corked_ = true;
    ApplyCork();
    pulse_.Unlock();
}

// Keeps the position reached, so the next play() goes on from there; going back to the start takes
// a seek.
void PulsePcmBackend::stop()
{
    if (state_ == State::Closed)
        return;
    position_ = position();
    Release();
    state_ = State::Stopped;
}

// Leaves the backend stopped even if it was playing; play() starts again at the clamped position.
void PulsePcmBackend::seek(int64_t ms)
{
    if (state_ == State::Closed)
        return;
    position_ = std::clamp<int64_t>(ms, 0, std::max<int64_t>(length_, 0));
    Release();
    state_ = State::Stopped;
}

int64_t PulsePcmBackend::position() const
{
    if (state_ == State::Closed)
        return 0;
    auto& pulse = const_cast<PulseConnection&>(pulse_);
    pulse.Lock();
    pa_usec_t played = 0;
    // The stream's clock starts at zero, in microseconds: a start at 1500 ms and 2000000 played
    // give 3500 ms. Without a ready stream the last stored position stands.
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY && pa_stream_get_time(stream_, &played) >= 0)
        position_ = std::min<int64_t>(length_, streamStart_ + int64_t(played / 1000));
    pulse.Unlock();
    return position_;
}

}  // namespace

std::unique_ptr<PcmBackend> MakePulsePcmBackend(MediaHeaders::FactsOfPath headerFacts)
{
    return std::make_unique<PulsePcmBackend>(std::move(headerFacts));
}
