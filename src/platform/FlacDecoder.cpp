// FLAC through libFLAC's stream decoder, the integer samples scaled to floats.
#include "platform/PcmDecoder.h"
#include "platform/ReplayGainText.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// The speakers of FLAC's channel counts, which it orders as waves do.
uint32_t StandardMask(unsigned channels)
{
    // Each speaker is one bit, so a mask has as many bits set as there are channels: 0x37 has
    // five. Mono and stereo get 0, which names no speakers.
    switch (channels) {
    case 3:
        return 0x7;  // front left, right, centre
    case 4:
        return 0x33;  // front left, right, back left, right
    case 5:
        return 0x37;
    case 6:
        return 0x3F;
    case 7:
        return 0x70F;  // 6.1: back centre, side left, right
    case 8:
        return 0x63F;  // 7.1: back and side pairs
    default:
        return 0;
    }
}

// Turns libFLAC's callbacks into reads on demand: Read has the library process one piece of the
// stream, OnWrite leaves the decoded block in pending_, and Read copies from there. Open must
// succeed before Read or Seek, since it fills the format that both the block check and the frame
// arithmetic rely on.
class FlacDecoder final : public PcmDecoder {
public:
    explicit FlacDecoder(FLAC__StreamDecoder* decoder) : decoder_(decoder) {}
    ~FlacDecoder() override
    {
        // Finishing closes the file that the library took over; only then is the handle freed.
        FLAC__stream_decoder_finish(decoder_);
        FLAC__stream_decoder_delete(decoder_);
    }
    // A copy would free the handle twice, and the library holds this object's address for its
    // callbacks.
    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;

    bool Open(FILE* file, std::string& why);

    DecodedFormat Format() const override { return format_; }
    uint64_t Frames() const override { return frames_; }
    GainTags Gain() const override { return gain_; }
    bool Seek(uint64_t frame) override;
    size_t Read(float* out, size_t frames) override;

private:
    static FLAC__StreamDecoderWriteStatus OnWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* self);
    static void OnMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self);
    // Errors need no action here, as the library itself looks for the next valid frame after
    // reporting one.
    static void OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
    void TakeComments(const FLAC__StreamMetadata_VorbisComment& comments);

    FLAC__StreamDecoder* decoder_;
    DecodedFormat format_;
    // 0 when the stream does not tell its length.
    uint64_t frames_ = 0;
    GainTags gain_;
    // The speakers named by a comment, 0 for none; Open applies them once all the metadata is
    // read.
    uint32_t maskTag_ = 0;
    // The decoded block not read yet, interleaved.
    std::vector<float> pending_;
    // Counts single samples, not frames, so it moves in steps of the channel count.
    size_t pendingAt_ = 0;
    // Set when a block does not fit the format. Like ended_, it stops Read from decoding on, and a
    // seek can lift it.
    bool broken_ = false;
    bool ended_ = false;
};

FLAC__StreamDecoderWriteStatus FlacDecoder::OnWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[], void* self)
{
    auto* decoder = static_cast<FlacDecoder*>(self);
    const unsigned channels = frame->header.channels;
    const unsigned bits = frame->header.bits_per_sample;
    // The stream's layout is fixed once it plays; a frame of another is damage.
    if (channels != decoder->format_.channels || bits == 0 || bits > 32) {
        decoder->broken_ = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Full scale becomes 1.0: with 16 bits the factor is 1/32768, so -32768 gives -1.0 and 32767
    // just under 1.0. The 64-bit shift also covers 32-bit samples.
    const float scale = 1.0f / float(uint64_t(1) << (bits - 1));
    const unsigned blocksize = frame->header.blocksize;
    std::vector<float>& pending = decoder->pending_;
    // The library delivers one array per channel, which are interleaved here: in stereo, sample 5
    // of the right channel lands at index 11.
    pending.resize(size_t(blocksize) * channels);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < blocksize; ++i)
            pending[size_t(i) * channels + c] = float(buffer[c][i]) * scale;
    decoder->pendingAt_ = 0;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacDecoder::OnMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
{
    auto* decoder = static_cast<FlacDecoder*>(self);
    // The stream information is the first block of a FLAC file, so the channel count is known by
    // the time TakeComments compares a mask with it.
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
        const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
        decoder->format_.sampleRate = info.sample_rate;
        decoder->format_.channels = uint16_t(info.channels);
        decoder->format_.channelMask = StandardMask(info.channels);
        decoder->frames_ = info.total_samples;
    } else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
        decoder->TakeComments(metadata->data.vorbis_comment);
    }
}

void FlacDecoder::TakeComments(const FLAC__StreamMetadata_VorbisComment& comments)
{
    for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
        const auto& entry = comments.comments[i];
        // The entry's stated length bounds the text, whatever bytes it holds.
        const std::string_view text(reinterpret_cast<const char*>(entry.entry), entry.length);
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = text.substr(0, equals);
        const std::string_view value = text.substr(equals + 1);
        if (ReplayGainText::Take(name, value, gain_))
            continue;
        // The encoder keeps a wave's speakers here when they are not the usual ones.
        std::string upper(name);
        // Comment names are case-insensitive ASCII, so they are compared in upper case.
        for (char& c : upper)
            c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (upper == "WAVEFORMATEXTENSIBLE_CHANNEL_MASK") {
            const std::string number(value);
            // Base 0 accepts "0x3F" and "63" alike; the copy above supplies the terminating zero
            // that strtoul needs.
            const unsigned long mask = std::strtoul(number.c_str(), nullptr, 0);
            // The mask must name exactly one speaker per channel: 0x3F has six bits and suits six
            // channels only. A number too large for 32 bits is refused.
            if (mask != 0 && mask <= 0xFFFFFFFFul && unsigned(std::popcount(mask)) == format_.channels)
                maskTag_ = uint32_t(mask);
        }
    }
}

bool FlacDecoder::Open(FILE* file, std::string& why)
{
    FLAC__stream_decoder_set_md5_checking(decoder_, false);
    // Comment blocks are not reported unless asked for; the stream information is by default.
    FLAC__stream_decoder_set_metadata_respond(decoder_, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    // The decoder owns the file from here, and closes it when it finishes.
    if (FLAC__stream_decoder_init_FILE(decoder_, file, OnWrite, OnMetadata, OnError, this)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        std::fclose(file);
        why = "the FLAC decoder cannot start";
        return false;
    }
    // This call runs OnMetadata for the blocks before the audio. Refusing zero channels also
    // protects the division in Read.
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || format_.channels == 0
        || format_.sampleRate == 0) {
        why = "no FLAC stream information in the file";
        return false;
    }
    if (maskTag_ != 0)
        format_.channelMask = maskTag_;
    return true;
}

bool FlacDecoder::Seek(uint64_t frame)
{
    // With an unknown length this check is skipped and the library decides.
    if (frames_ > 0 && frame > frames_)
        return false;
    // What is left of the old block must not be played after the jump.
    pending_.clear();
    pendingAt_ = 0;
    // A decoder that stopped on a damaged frame takes no seek until it is flushed.
    if (broken_ || FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_ABORTED)
        FLAC__stream_decoder_flush(decoder_);
    broken_ = false;
    // The library refuses a seek to the very end, so this is answered here: nothing is pending and
    // the next Read returns 0.
    if (frames_ > 0 && frame == frames_) {
        ended_ = true;
        return true;
    }
    // During the seek the library already calls OnWrite with the samples from the target on, so
    // pending_ must not be cleared after a success.
    if (FLAC__stream_decoder_seek_absolute(decoder_, frame)) {
        ended_ = false;
        return true;
    }
    // A failed seek leaves the decoder to be flushed before it decodes again.
    if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_SEEK_ERROR)
        FLAC__stream_decoder_flush(decoder_);
    // The failed attempt may have delivered a block from some other position.
    pending_.clear();
    return false;
}

size_t FlacDecoder::Read(float* out, size_t frames)
{
    const unsigned channels = format_.channels;
    size_t done = 0;
    while (done < frames) {
        if (pendingAt_ < pending_.size()) {
            // The rest is counted in whole frames: in a stereo block of 8192 samples with 2000
            // read, 3096 frames are left.
            const size_t take = std::min(frames - done, (pending_.size() - pendingAt_) / channels);
            std::copy_n(pending_.data() + pendingAt_, take * channels, out + done * channels);
            pendingAt_ += take * channels;
            done += take;
            continue;
        }
        // Tested only after the pending samples are used up, so the last decoded block is still
        // played.
        if (ended_ || broken_)
            break;
        pending_.clear();
        pendingAt_ = 0;
        // One call may yield no audio; pending_ then stays empty and the loop goes round again.
        const bool decoded = FLAC__stream_decoder_process_single(decoder_);
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
        if (!decoded || state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED
            || state == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR || state == FLAC__STREAM_DECODER_SEEK_ERROR)
            ended_ = true;
    }
    // Fewer frames than asked for means the end of the stream or a block that could not be used.
    return done;
}

} // namespace

std::unique_ptr<PcmDecoder> MakeFlacDecoder(const std::string& path, std::string& why)
{
    // The "e" sets close-on-exec, so that child programs do not inherit the file.
    FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file) {
        why = "the file cannot be opened";
        return nullptr;
    }
    FLAC__StreamDecoder* handle = FLAC__stream_decoder_new();
    if (!handle) {
        std::fclose(file);
        why = "the FLAC decoder cannot start";
        return nullptr;
    }
    // From here the handle belongs to the object, whose destructor releases it when Open fails.
    auto decoder = std::make_unique<FlacDecoder>(handle);
    if (!decoder->Open(file, why))
        return nullptr;
    return decoder;
}
