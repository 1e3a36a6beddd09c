// Opus through libopusfile, which drops the pre-skip and the end trimming and seeks to the sample.
#include "platform/DecoderFile.h"
#include "platform/PcmDecoder.h"
#include "platform/VorbisChannels.h"

#include <opus/opusfile.h>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace {

// Opus decodes at 48 kHz whatever rate the encoder was fed.
constexpr uint32_t kOpusRate = 48000;
// libopusfile decodes its largest packet (120 ms) straight into a buffer of this many frames.
constexpr size_t kChunkFrames = 5760;
// Opus's surround mapping: the Vorbis speaker order.
constexpr int kVorbisMapping = 1;

int FdOf(void* source)
{
    return *static_cast<const int*>(source);
}

int ReadFile(void* source, unsigned char* buffer, int bytes)
{
    for (;;) {
        const ssize_t got = ::read(FdOf(source), buffer, size_t(bytes));
        if (got >= 0 || errno != EINTR)
            return int(got);
    }
}

int SeekFile(void* source, opus_int64 offset, int whence)
{
    return ::lseek(FdOf(source), off_t(offset), whence) < 0 ? -1 : 0;
}

opus_int64 TellFile(void* source)
{
    return ::lseek(FdOf(source), 0, SEEK_CUR);
}

const char* OpenError(int error)
{
    switch (error) {
    case OP_ENOTFORMAT:
        return "not an Ogg Opus file";
    case OP_EBADHEADER:
        return "the Opus headers are broken";
    case OP_EVERSION:
        return "an Opus version this decoder does not know";
    case OP_EIMPL:
        return "an Opus feature this decoder lacks";
    case OP_EREAD:
        return "the file cannot be read";
    default:
        return "the Opus stream cannot be opened";
    }
}

// R128 gains are in 1/256 dB against -23 LUFS, which lies 5 dB below ReplayGain's reference.
std::optional<double> ReplayGainOf(int (*get)(const OpusTags*, int*), const OpusTags* tags)
{
    int q8 = 0;
    if (!tags || get(tags, &q8) != 0)
        return std::nullopt;
    return q8 / 256.0 + 5.0;
}

class OpusFileDecoder final : public PcmDecoder {
public:
    explicit OpusFileDecoder(int fd) : fd_(fd) {}
    ~OpusFileDecoder() override
    {
        if (file_)
            op_free(file_);
        ::close(fd_);
    }
    OpusFileDecoder(const OpusFileDecoder&) = delete;
    OpusFileDecoder& operator=(const OpusFileDecoder&) = delete;

    bool Open(std::string& why)
    {
        // The descriptor is closed here, not by libopusfile.
        const OpusFileCallbacks callbacks{ReadFile, SeekFile, TellFile, nullptr};
        int error = 0;
        file_ = op_open_callbacks(&fd_, &callbacks, nullptr, 0, &error);
        if (!file_) {
            why = OpenError(error);
            return false;
        }
        const OpusHead* head = op_head(file_, 0);
        if (!head || head->channel_count < 1) {
            why = "the Opus headers are broken";
            return false;
        }
        // The header's output gain is part of the signal; the R128 gains are the player's to apply.
        op_set_gain_offset(file_, OP_HEADER_GAIN, 0);
        family_ = head->mapping_family;
        format_.sampleRate = kOpusRate;
        format_.channels = uint16_t(head->channel_count);
        // Other mappings name no speakers: their channels keep their places.
        order_ = VorbisChannels(family_ == kVorbisMapping ? format_.channels : 0);
        format_.channelMask = order_.Mask();
        // The links of a chain that play on in the first one's layout.
        for (int link = 0; link < op_link_count(file_) && SameLayout(link); ++link)
            frames_ += uint64_t(std::max<opus_int64>(op_pcm_total(file_, link), 0));
        const OpusTags* tags = op_tags(file_, 0);
        gain_.trackGainDb = ReplayGainOf(opus_tags_get_track_gain, tags);
        gain_.albumGainDb = ReplayGainOf(opus_tags_get_album_gain, tags);
        return true;
    }

    DecodedFormat Format() const override { return format_; }
    uint64_t Frames() const override { return frames_; }
    GainTags Gain() const override { return gain_; }

    bool Seek(uint64_t frame) override
    {
        // libopusfile seeks only to a frame it can decode; the end is a place to be all the same.
        if (frame > 0 && frame == frames_) {
            ended_ = true;
            return true;
        }
        // Past the frames counted lie only links of another layout, which Read does not give.
        if (frame > frames_ || op_pcm_seek(file_, opus_int64(frame)) != 0)
            return false;
        ended_ = false;
        return true;
    }

    size_t Read(float* out, size_t frames) override
    {
        const unsigned channels = format_.channels;
        size_t done = 0;
        while (done < frames && !ended_) {
            float* to = out + done * channels;
            const size_t room = std::min(frames - done, kChunkFrames) * channels;
            int link = 0;
            const int got = op_read_float(file_, to, int(room), &link);
            if (got == OP_HOLE)
                continue;  // a gap in the data: what follows still plays
            if (got <= 0 || !SameLayout(link)) {
                ended_ = true;
                break;
            }
            order_.ToWaveOrder(to, size_t(got));
            done += size_t(got);
        }
        return done;
    }

private:
    // A chain's later link may change the layout, which one stream cannot follow: it ends there.
    bool SameLayout(int link) const
    {
        const OpusHead* head = op_head(file_, link);
        return head && head->channel_count == format_.channels && head->mapping_family == family_;
    }

    int fd_;
    OggOpusFile* file_ = nullptr;
    bool ended_ = false;
    int family_ = 0;
    DecodedFormat format_;
    VorbisChannels order_{0};
    uint64_t frames_ = 0;
    GainTags gain_;
};

} // namespace

std::unique_ptr<PcmDecoder> MakeOpusDecoder(const std::string& path, std::string& why)
{
    return OpenFileDecoder<OpusFileDecoder>(path, why);
}
