// Ogg Vorbis through libvorbisfile, which trims to the granule positions and seeks to the sample.
#include "platform/DecoderFile.h"
#include "platform/ReplayGainText.h"
#include "platform/PcmDecoder.h"
#include "platform/VorbisChannels.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace {

// The most frames asked of libvorbisfile at once; it gives at most a block anyway.
constexpr int kChunkFrames = 4096;

int FdOf(void* source)
{
    return *static_cast<const int*>(source);
}

size_t ReadFile(void* buffer, size_t size, size_t count, void* source)
{
    if (size == 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(FdOf(source), buffer, size * count);
        if (got >= 0) {
            // libvorbisfile tells an error from the end by errno.
            errno = 0;
            return size_t(got) / size;
        }
        if (errno != EINTR)
            return 0;
    }
}

int SeekFile(void* source, ogg_int64_t offset, int whence)
{
    return ::lseek(FdOf(source), off_t(offset), whence) < 0 ? -1 : 0;
}

long TellFile(void* source)
{
    return long(::lseek(FdOf(source), 0, SEEK_CUR));
}

const char* OpenError(int error)
{
    switch (error) {
    case OV_ENOTVORBIS:
        return "not an Ogg Vorbis file";
    case OV_EBADHEADER:
        return "the Vorbis headers are broken";
    case OV_EVERSION:
        return "a Vorbis version this decoder does not know";
    case OV_EREAD:
        return "the file cannot be read";
    default:
        return "the Vorbis stream cannot be opened";
    }
}

class VorbisDecoder final : public PcmDecoder {
public:
    explicit VorbisDecoder(int fd) : fd_(fd) {}
    ~VorbisDecoder() override
    {
        if (opened_)
            ov_clear(&file_);
        ::close(fd_);
    }
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    bool Open(std::string& why)
    {
        // The descriptor is closed here, not by libvorbisfile.
        const ov_callbacks callbacks{ReadFile, SeekFile, nullptr, TellFile};
        const int error = ov_open_callbacks(&fd_, &file_, nullptr, 0, callbacks);
        if (error != 0) {
            why = OpenError(error);
            return false;
        }
        opened_ = true;
        const vorbis_info* info = ov_info(&file_, 0);
        if (!info || info->channels < 1 || info->rate < 1) {
            why = "the Vorbis headers are broken";
            return false;
        }
        format_.sampleRate = uint32_t(info->rate);
        format_.channels = uint16_t(info->channels);
        order_ = VorbisChannels(format_.channels);
        format_.channelMask = order_.Mask();
        // The links of a chain that play on in the first one's layout.
        for (int link = 0; link < ov_streams(&file_) && SameFormat(link); ++link)
            frames_ += uint64_t(std::max<ogg_int64_t>(ov_pcm_total(&file_, link), 0));
        if (const vorbis_comment* comments = ov_comment(&file_, 0)) {
            for (int i = 0; i < comments->comments; ++i) {
                const size_t length = size_t(comments->comment_lengths[i]);
                ReplayGainText::TakeComment(std::string_view(comments->user_comments[i], length), gain_);
            }
        }
        return true;
    }

    DecodedFormat Format() const override { return format_; }
    uint64_t Frames() const override { return frames_; }
    GainTags Gain() const override { return gain_; }

    bool Seek(uint64_t frame) override
    {
        // Past the frames counted lie only links of another layout, which Read does not give.
        if (frame > frames_ || ov_pcm_seek(&file_, ogg_int64_t(frame)) != 0)
            return false;
        ended_ = false;
        return true;
    }

    size_t Read(float* out, size_t frames) override
    {
        const unsigned channels = format_.channels;
        size_t done = 0;
        while (done < frames && !ended_) {
            float** pcm = nullptr;
            int link = 0;
            const long got = ov_read_float(&file_, &pcm, int(std::min<size_t>(frames - done, kChunkFrames)), &link);
            if (got == OV_HOLE)
                continue;  // a gap in the data: what follows still plays
            if (got <= 0 || !SameFormat(link)) {
                ended_ = true;
                break;
            }
            float* to = out + done * channels;
            for (long i = 0; i < got; ++i)
                for (unsigned c = 0; c < channels; ++c)
                    *to++ = pcm[order_.From(c)][i];
            done += size_t(got);
        }
        return done;
    }

private:
    // A chain's later link may change the layout, which one stream cannot follow: it ends there.
    bool SameFormat(int link)
    {
        const vorbis_info* info = ov_info(&file_, link);
        return info && info->channels == format_.channels && info->rate == long(format_.sampleRate);
    }

    int fd_;
    OggVorbis_File file_{};
    bool opened_ = false;
    bool ended_ = false;
    DecodedFormat format_;
    VorbisChannels order_{0};
    uint64_t frames_ = 0;
    GainTags gain_;
};

} // namespace

std::unique_ptr<PcmDecoder> MakeVorbisDecoder(const std::string& path, std::string& why)
{
    return OpenFileDecoder<VorbisDecoder>(path, why);
}
