#include "platform/PcmSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The server's sample format for the layout, when it takes the samples as they lie. Wave
// samples narrower than their container sit in its high bits, so they play as the container.
std::optional<pa_sample_spec> SpecOf(const MediaHeaders::PcmLayout& layout)
{
    if (layout.channels == 0 || layout.blockAlign % layout.channels != 0)
        return std::nullopt;
    const unsigned bytes = layout.blockAlign / layout.channels;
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

// The speakers of the channels: a wave mask names them, bit by bit in the order of the wave
// speaker positions, which is the server's wave order; without a mask, or with one that does
// not name every channel, the usual speakers for the count.
pa_channel_map MapOf(uint32_t mask, unsigned channels)
{
    constexpr unsigned kNamed = 18;  // the wave speaker positions
    pa_channel_map map;
    pa_channel_map_init_extend(&map, channels, PA_CHANNEL_MAP_WAVEEX);
    if (mask == 0 || mask >> kNamed || unsigned(__builtin_popcount(mask)) != channels)
        return map;
    pa_channel_map wave;
    pa_channel_map_init_extend(&wave, kNamed, PA_CHANNEL_MAP_WAVEEX);
    unsigned channel = 0;
    for (unsigned bit = 0; bit < kNamed; ++bit)
        if (mask & (1u << bit))
            map.map[channel++] = wave.map[bit];
    return map;
}

// A wave's data as it lies in the file, read where it is needed.
class WaveSource final : public PcmSource {
public:
    WaveSource(int fd, const MediaHeaders::PcmLayout& layout, uint64_t start)
        : fd_(fd), offset_(layout.dataOffset), end_(layout.dataBytes), frame_(layout.blockAlign), read_(start) {}
    ~WaveSource() override { ::close(fd_); }
    WaveSource(const WaveSource&) = delete;
    WaveSource& operator=(const WaveSource&) = delete;

    size_t Read(void* out, size_t bytes) override
    {
        const size_t want = size_t(std::min<uint64_t>(bytes, end_ - read_));
        const ssize_t got = want ? ::pread(fd_, out, want - want % frame_, off_t(offset_ + read_)) : 0;
        // A file that ends before its header said has ended here.
        const size_t whole = got > 0 ? size_t(got) - size_t(got) % frame_ : 0;
        read_ = whole ? read_ + whole : end_;
        return whole;
    }

private:
    int fd_;
    uint64_t offset_;
    uint64_t end_;
    unsigned frame_;
    uint64_t read_;
};

// Coded music, decoded as the stream asks for it, at the loudness its tags ask for.
class DecodedSource final : public PcmSource {
public:
    DecodedSource(std::unique_ptr<PcmDecoder> decoder, float gain)
        : decoder_(std::move(decoder)), channels_(decoder_->Format().channels), gain_(gain) {}

    size_t Read(void* out, size_t bytes) override
    {
        const size_t frame = sizeof(float) * channels_;
        auto* samples = static_cast<float*>(out);
        const size_t frames = decoder_->Read(samples, bytes / frame);
        if (gain_ != 1.0f)
            for (size_t i = 0; i < frames * channels_; ++i)
                samples[i] *= gain_;
        return frames * frame;
    }

private:
    std::unique_ptr<PcmDecoder> decoder_;
    unsigned channels_;
    float gain_;
};

std::optional<pa_sample_spec> DecodedSpec(const DecodedFormat& format)
{
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, format.sampleRate, uint8_t(std::min<unsigned>(format.channels, 255))};
    if (format.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec))
        return std::nullopt;
    return spec;
}

std::optional<PcmOpened> OpenWave(const StreamFile& file, int64_t positionMs)
{
    const MediaHeaders::PcmLayout& layout = *file.facts->pcm;
    PcmOpened opened;
    opened.spec = *SpecOf(layout);
    opened.map = MapOf(layout.channelMask, opened.spec.channels);
    const uint64_t frame = uint64_t(std::max<int64_t>(positionMs, 0)) * layout.sampleRate / 1000;
    const uint64_t start = std::min<uint64_t>(frame * layout.blockAlign, layout.dataBytes);
    opened.startMs = std::min<int64_t>(file.facts->lengthMs,
                                       int64_t(start / layout.blockAlign * 1000 / layout.sampleRate));
    if (start >= layout.dataBytes) {
        opened.atEnd = true;
        return opened;
    }
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        opened.unreadable = true;
    else
        opened.source = std::make_unique<WaveSource>(fd, layout, start);
    return opened;
}

std::optional<PcmOpened> OpenCoded(const StreamFile& file, int64_t positionMs, const OpenDecoder& decode)
{
    std::unique_ptr<PcmDecoder> decoder = decode ? decode(file.path, *file.facts->coded) : nullptr;
    if (!decoder)
        return std::nullopt;
    const DecodedFormat format = decoder->Format();
    const std::optional<pa_sample_spec> spec = DecodedSpec(format);
    if (!spec)
        return std::nullopt;
    PcmOpened opened;
    opened.spec = *spec;
    opened.map = MapOf(format.channelMask, format.channels);
    const uint64_t frame = uint64_t(std::max<int64_t>(positionMs, 0)) * format.sampleRate / 1000;
    const uint64_t frames = decoder->Frames();
    if (frames > 0 && frame >= frames) {
        opened.startMs = file.facts->lengthMs;
        opened.atEnd = true;
        return opened;
    }
    if (frame > 0 && !decoder->Seek(frame))
        return std::nullopt;
    opened.startMs = int64_t(frame * 1000 / format.sampleRate);
    const float gain = GainFactor(decoder->Gain(), file.gain);
    opened.source = std::make_unique<DecodedSource>(std::move(decoder), gain);
    return opened;
}

}  // namespace

bool PcmTakes(const StreamFile& file, bool decoders)
{
    if (!file.facts)
        return false;
    if (file.facts->pcm)
        return SpecOf(*file.facts->pcm).has_value();
    return decoders && file.facts->coded;
}

std::optional<PcmOpened> OpenPcm(const StreamFile& file, int64_t positionMs, const OpenDecoder& decode)
{
    if (!PcmTakes(file, bool(decode)))
        return std::nullopt;
    return file.facts->pcm ? OpenWave(file, positionMs) : OpenCoded(file, positionMs, decode);
}

// As the tags' usual readers do: the one gain asked for, else the other, and no sample past
// full scale at the peak the tags give.
float GainFactor(const GainTags& tags, StreamFile::Gain gain)
{
    if (gain == StreamFile::Gain::None)
        return 1.0f;
    const bool album = gain == StreamFile::Gain::Album;
    const std::optional<double> db = album ? (tags.albumGainDb ? tags.albumGainDb : tags.trackGainDb)
                                           : (tags.trackGainDb ? tags.trackGainDb : tags.albumGainDb);
    const std::optional<double> peak = album ? (tags.albumPeak ? tags.albumPeak : tags.trackPeak)
                                             : (tags.trackPeak ? tags.trackPeak : tags.albumPeak);
    if (!db || !std::isfinite(*db))
        return 1.0f;
    double factor = std::pow(10.0, std::clamp(*db, -60.0, 60.0) / 20.0);
    if (peak && std::isfinite(*peak) && *peak > 0 && factor * *peak > 1.0)
        factor = 1.0 / *peak;
    return float(factor);
}
