// MP3 (and the other MPEG audio layers) through libmpg123, as floats at the file's own rate.
#include "platform/PcmDecoder.h"
#include "platform/ReplayGainText.h"

#include <mpg123.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// About 15 minutes at 128 kbit/s, counted in some 0.2 s.
constexpr off_t kMostBytesCounted = off_t(16) << 20;

// The counts of the files counted last: a file is opened for its facts, then to be readied
// and to follow another, and each would count it again.
class CountedFrames {
public:
    struct Key {
        dev_t device;
        ino_t inode;
        off_t size;
        int64_t modifiedNs;
        bool operator==(const Key&) const = default;
    };
    static Key KeyOf(const struct stat& file)
    {
        return {file.st_dev, file.st_ino, file.st_size, int64_t(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec};
    }
    std::optional<off_t> Find(const Key& key)
    {
        std::lock_guard lock(mutex_);
        for (const auto& [known, frames] : counts_)
            if (known == key)
                return frames;
        return std::nullopt;
    }
    void Add(const Key& key, off_t frames)
    {
        std::lock_guard lock(mutex_);
        if (counts_.size() == kKept)
            counts_.erase(counts_.begin());
        counts_.emplace_back(key, frames);
    }

private:
    static constexpr size_t kKept = 8;
    std::mutex mutex_;
    std::vector<std::pair<Key, off_t>> counts_;
};

CountedFrames& Counted()
{
    static CountedFrames counted;
    return counted;
}

std::string_view View(const mpg123_string& text)
{
    // The first of the strings, each ended by a zero, that the field may hold.
    return text.p ? std::string_view(text.p, ::strnlen(text.p, text.fill)) : std::string_view();
}

class Mpg123Decoder final : public PcmDecoder {
public:
    Mpg123Decoder(mpg123_handle* handle, int fd) : handle_(handle), fd_(fd) {}
    ~Mpg123Decoder() override
    {
        mpg123_close(handle_);
        mpg123_delete(handle_);
        ::close(fd_);
    }
    Mpg123Decoder(const Mpg123Decoder&) = delete;
    Mpg123Decoder& operator=(const Mpg123Decoder&) = delete;

    bool Open(std::string& why);

    DecodedFormat Format() const override { return format_; }
    uint64_t Frames() const override { return frames_; }
    GainTags Gain() const override { return gain_; }
    bool Seek(uint64_t frame) override;
    size_t Read(float* out, size_t frames) override;

private:
    void ReadTags();

    mpg123_handle* handle_;
    int fd_;
    DecodedFormat format_;
    uint64_t frames_ = 0;
    GainTags gain_;
    bool ended_ = false;
};

bool Mpg123Decoder::Open(std::string& why)
{
    // Gapless trims LAME's delay and padding; floats are the library's own output, so nothing
    // converts them twice. The library keeps its messages off stderr.
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
    mpg123_param(handle_, MPG123_REMOVE_FLAGS, MPG123_FUZZY, 0.0);
    mpg123_param(handle_, MPG123_RVA, MPG123_RVA_OFF, 0.0);
    // Every rate at its own speed, one or two channels: the sound server resamples if it must.
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_fd(handle_, fd_) != MPG123_OK) {
        why = mpg123_strerror(handle_);
        return false;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) {
        why = "no MPEG audio frame in the file";
        return false;
    }
    if (encoding != MPG123_ENC_FLOAT_32 || rate <= 0 || (channels != 1 && channels != 2)) {
        why = "the MPEG audio decoder gives no float samples";
        return false;
    }
    format_.sampleRate = uint32_t(rate);
    format_.channels = uint16_t(channels);
    // LAME's header tells the exact length, trimmed. Without it the library only guesses from
    // the first frame and the file's size (a fifth of a variable bitrate's length, or a frame
    // too many from a Xing header's count), so it counts the frames once, reading their headers
    // at about 10 ms a megabyte; a file so long that this would hold up the first sound keeps
    // the guess.
    long delay = -1;
    double unused = 0;
    struct stat file {};
    off_t length = -1;
    if ((mpg123_getstate(handle_, MPG123_ENC_DELAY, &delay, &unused) != MPG123_OK || delay < 0)
        && ::fstat(fd_, &file) == 0 && file.st_size <= kMostBytesCounted) {
        const CountedFrames::Key key = CountedFrames::KeyOf(file);
        if (const std::optional<off_t> known = Counted().Find(key)) {
            length = *known;
        } else {
            mpg123_scan(handle_);
            length = mpg123_length(handle_);
            Counted().Add(key, length);
        }
    } else {
        length = mpg123_length(handle_);
    }
    frames_ = length > 0 ? uint64_t(length) : 0;
    ReadTags();
    return true;
}

void Mpg123Decoder::ReadTags()
{
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    if ((mpg123_meta_check(handle_) & MPG123_ID3) != 0 && mpg123_id3(handle_, &v1, &v2) == MPG123_OK && v2)
        for (size_t i = 0; i < v2->extras; ++i)
            ReplayGainText::Take(View(v2->extra[i].description), View(v2->extra[i].text), gain_);
    // Without the tags, the gains LAME's header (or an RVA2 frame) holds, which the library
    // tells only for the mode it is in: the mode is set just to ask, and the volume stays.
    const auto askGain = [this](long mode) -> std::optional<double> {
        double rva = 0;
        mpg123_param(handle_, MPG123_RVA, mode, 0.0);
        const int result = mpg123_getvolume(handle_, nullptr, nullptr, &rva);
        mpg123_param(handle_, MPG123_RVA, MPG123_RVA_OFF, 0.0);
        // The library says 0 dB for none, so a gain of exactly 0 dB counts as none.
        if (result != MPG123_OK || rva == 0 || !std::isfinite(rva))
            return std::nullopt;
        return rva;
    };
    if (!gain_.trackGainDb)
        gain_.trackGainDb = askGain(MPG123_RVA_MIX);
    if (!gain_.albumGainDb)
        gain_.albumGainDb = askGain(MPG123_RVA_ALBUM);
}

bool Mpg123Decoder::Seek(uint64_t frame)
{
    if (frames_ > 0 && frame > frames_)
        return false;
    const off_t at = mpg123_seek(handle_, off_t(frame), SEEK_SET);
    if (at < 0 || uint64_t(at) != frame)
        return false;
    ended_ = false;
    return true;
}

size_t Mpg123Decoder::Read(float* out, size_t frames)
{
    const size_t frameBytes = sizeof(float) * format_.channels;
    size_t done = 0;
    while (done < frames && !ended_) {
        size_t got = 0;
        const int result =
            mpg123_read(handle_, reinterpret_cast<unsigned char*>(out + done * format_.channels),
                        (frames - done) * frameBytes, &got);
        done += got / frameBytes;
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(handle_, &rate, &channels, &encoding);
            // Files stitched from other files may change the layout midway; the stream cannot.
            if (uint32_t(rate) != format_.sampleRate || channels != format_.channels)
                ended_ = true;
        } else if (result != MPG123_OK) {
            ended_ = true;
        } else if (got == 0) {
            ended_ = true;
        }
    }
    return done;
}

} // namespace

std::unique_ptr<PcmDecoder> MakeMp3Decoder(const std::string& path, std::string& why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = "the file cannot be opened";
        return nullptr;
    }
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle) {
        ::close(fd);
        why = mpg123_plain_strerror(error);
        return nullptr;
    }
    auto decoder = std::make_unique<Mpg123Decoder>(handle, fd);
    if (!decoder->Open(why))
        return nullptr;
    return decoder;
}
