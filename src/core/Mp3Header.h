#pragma once
// What the first frame of an MP3 tells of the whole stream: the frame count of a Xing (or
// Info) header or a VBRI header, and a LAME header's encoder delay and padding.
#include <cstdint>
#include <optional>
#include <string_view>

namespace MediaHeaders {

struct Mp3Header {
    enum class Kind { Xing, Lame, Vbri };
    Kind kind = Kind::Xing;
    uint32_t sampleRate = 0;
    uint32_t samplesPerFrame = 0;
    uint64_t frames = 0;         // of audio, the header's own frame not counted
    uint32_t encoderDelay = 0;   // samples the encoder put before the audio (LAME only)
    uint32_t padding = 0;        // and after it
    // The samples a decoder that honours delay and padding plays.
    uint64_t Samples() const;
    std::optional<int64_t> LengthMs() const;
};

// The header in the frame that starts bytes (an ID3v2 tag before it is skipped); nullopt
// when the frame has none or no frame count.
std::optional<Mp3Header> Mp3HeaderOf(std::string_view bytes);

}  // namespace MediaHeaders
