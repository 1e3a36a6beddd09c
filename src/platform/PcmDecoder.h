#pragma once
#include "core/MediaHeaders.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The layout of the samples a decoder gives: interleaved 32-bit floats, full scale at 1.0,
// in the wave speaker order (front left, front right, centre, LFE, back left, back right,
// ...), which is the order the sound server's wave map names.
struct DecodedFormat {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint32_t channelMask = 0;  // the speakers by wave mask bits; 0 for the usual ones of the count
};

// What a file's ReplayGain tags say: gains in dB against the 89 dB reference, peaks as linear
// sample values (1.0 is full scale). Absent fields are not in the file.
struct GainTags {
    std::optional<double> trackGainDb;
    std::optional<double> trackPeak;
    std::optional<double> albumGainDb;
    std::optional<double> albumPeak;
};

// A coded audio file decoded in the player's process, one frame after another. Each decoder
// serves one thread at a time.
class PcmDecoder {
public:
    virtual ~PcmDecoder() = default;
    virtual DecodedFormat Format() const = 0;
    // The frames a listener hears: the encoder's delay and padding are not among them (LAME's
    // header, Opus pre-skip and end trimming, Vorbis granules); 0 when the file does not say.
    virtual uint64_t Frames() const = 0;
    virtual GainTags Gain() const = 0;
    // The next Read starts at frame, counted as Frames() counts; false when it cannot move.
    virtual bool Seek(uint64_t frame) = 0;
    // Up to frames frames into out; fewer only at the end, 0 at the end or once the data
    // cannot be decoded further (what was decoded stays valid).
    virtual size_t Read(float* out, size_t frames) = 0;
};

// Opens a coded file with the decoders' module; nullptr when it cannot.
using OpenDecoder = std::function<std::unique_ptr<PcmDecoder>(const std::string& path, MediaHeaders::AudioCodec codec)>;

// The decoders, one per codec; nullptr, with the reason in why, for a file that is not of the
// codec or that cannot be decoded.
std::unique_ptr<PcmDecoder> MakeMp3Decoder(const std::string& path, std::string& why);
std::unique_ptr<PcmDecoder> MakeFlacDecoder(const std::string& path, std::string& why);
std::unique_ptr<PcmDecoder> MakeVorbisDecoder(const std::string& path, std::string& why);
std::unique_ptr<PcmDecoder> MakeOpusDecoder(const std::string& path, std::string& why);
