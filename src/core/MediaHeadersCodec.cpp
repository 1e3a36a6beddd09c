// Sniffing the coded music formats the player decodes itself.
#include "core/MediaHeaders.h"

#include "core/ByteOrder.h"
#include "core/MediaHeadersLength.h"

using namespace ByteOrder;

namespace MediaHeaders {

namespace {

// The length of the MPEG audio frame whose header is at at; 0 for no valid header.
uint64_t MpegFrameBytes(std::string_view b, uint64_t at)
{
    if (!Has(b, at, 4))
        return 0;
    const uint32_t h = Be32(b, at);
    if ((h >> 21) != 0x7FF)
        return 0;
    const unsigned version = (h >> 19) & 3;  // 0: 2.5, 2: 2, 3: 1
    const unsigned layer = (h >> 17) & 3;    // 1: III, 2: II, 3: I
    const unsigned rateIndex = (h >> 12) & 15;
    const unsigned sampleIndex = (h >> 10) & 3;
    const unsigned padding = (h >> 9) & 1;
    if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return 0;
    static constexpr unsigned kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000},
                                              {11025, 12000, 8000}};
    const unsigned sampleRate = kRates[version == 3 ? 0 : version == 2 ? 1 : 2][sampleIndex];
    // Bit rates in kbit/s by version 1 or 2/2.5, then layer I, II, III.
    static constexpr unsigned kV1[3][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
    static constexpr unsigned kV2[3][16] = {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    const unsigned layerIndex = 3 - layer;  // 0: I, 1: II, 2: III
    const unsigned kbps = version == 3 ? kV1[layerIndex][rateIndex] : kV2[layerIndex][rateIndex];
    if (layerIndex == 0)
        return (12ull * kbps * 1000 / sampleRate + padding) * 4;
    const unsigned perFrame = layerIndex == 2 && version != 3 ? 72 : 144;
    return uint64_t(perFrame) * kbps * 1000 / sampleRate + padding;
}

}  // namespace

uint64_t LeadingTagBytes(std::string_view head)
{
    uint64_t at = 0;
    // Tags before the audio, as taggers write them, one after another at most a few.
    for (int i = 0; i < 4; ++i) {
        const uint64_t tag = Id3v2SizeAt(head, at);
        if (tag == 0)
            break;
        at += tag;
    }
    return at;
}

std::optional<AudioCodec> SniffCodec(std::string_view head)
{
    const uint64_t at = LeadingTagBytes(head);
    if (Has(head, at, 4) && head.substr(at, 4) == "fLaC")
        return AudioCodec::Flac;
    if (at == 0 && Has(head, 0, 28 + 8) && head.substr(0, 4) == "OggS") {
        // The first page holds one packet: the first stream's identification header.
        const uint32_t segments = U8(head, 26);
        const uint64_t packet = 27 + segments;
        if (Has(head, packet, 7) && head.substr(packet, 7) == std::string_view("\x01vorbis", 7))
            return AudioCodec::Vorbis;
        if (Has(head, packet, 8) && head.substr(packet, 8) == "OpusHead")
            return AudioCodec::Opus;
        return std::nullopt;
    }
    // A frame, and one more straight after it: a lone sync word is often in other data.
    const uint64_t first = MpegFrameBytes(head, at);
    if (first == 0)
        return std::nullopt;
    const uint32_t a = Be32(head, at);
    const uint64_t second = MpegFrameBytes(head, at + first);
    // The same version, layer and sample rate in both.
    if (second == 0 || ((a ^ Be32(head, at + first)) & 0xFFFE0C00u) != 0)
        return std::nullopt;
    return AudioCodec::Mp3;
}

}  // namespace MediaHeaders
