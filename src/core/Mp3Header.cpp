#include "core/Mp3Header.h"

#include "core/ByteOrder.h"
#include "core/MediaHeadersLength.h"

using namespace ByteOrder;

namespace MediaHeaders {

namespace {

// The encoders whose info frame carries the LAME layout after the Xing fields; FFmpeg's
// writes its own name there.
bool LameEncoder(std::string_view name)
{
    for (std::string_view known : {"LAME", "Lavf", "Lavc"})
        if (name.substr(0, known.size()) == known)
            return true;
    return false;
}

}  // namespace

uint64_t Id3v2SizeAt(std::string_view b, uint64_t at)
{
    if (!Has(b, at, 10) || b.substr(at, 3) != "ID3")
        return 0;
    const uint64_t body = (U8(b, at + 6) & 0x7F) << 21 | (U8(b, at + 7) & 0x7F) << 14 |
                          (U8(b, at + 8) & 0x7F) << 7 | (U8(b, at + 9) & 0x7F);
    return 10 + body + ((U8(b, at + 5) & 0x10) ? 10 : 0);  // a footer doubles the header
}

uint64_t Mp3Header::Samples() const
{
    const uint64_t all = frames * samplesPerFrame;
    const uint64_t cut = uint64_t(encoderDelay) + padding;
    return cut < all ? all - cut : all;
}

std::optional<int64_t> Mp3Header::LengthMs() const
{
    return ScaledMs(Samples(), 1000, sampleRate);
}

std::optional<Mp3Header> Mp3HeaderOf(std::string_view bytes)
{
    const std::string_view b = bytes.substr(size_t(std::min<uint64_t>(Id3v2SizeAt(bytes, 0), bytes.size())));
    if (!Has(b, 0, 4) || U8(b, 0) != 0xFF || (U8(b, 1) & 0xE0) != 0xE0)
        return std::nullopt;
    const uint32_t version = (U8(b, 1) >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const uint32_t layer = (U8(b, 1) >> 1) & 3;    // 1: III, 2: II, 3: I
    const uint32_t rateIndex = (U8(b, 2) >> 2) & 3;
    if (version == 1 || layer == 0 || rateIndex == 3)
        return std::nullopt;
    static constexpr uint32_t kRates[] = {44100, 48000, 32000};
    Mp3Header header;
    header.sampleRate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    header.samplesPerFrame = layer == 3 ? 384 : layer == 1 && version != 3 ? 576 : 1152;

    // VBRI sits after 32 bytes of side information, whatever the layout.
    if (Has(b, 36, 18) && b.substr(36, 4) == "VBRI") {
        header.kind = Mp3Header::Kind::Vbri;
        header.frames = Be32(b, 36 + 14);
        return header.frames ? std::optional(header) : std::nullopt;
    }
    // Xing sits after the side information, whose size depends on version and channels.
    const bool mono = (U8(b, 3) >> 6) == 3;
    const size_t at = 4 + (version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (!Has(b, at, 8) || (b.substr(at, 4) != "Xing" && b.substr(at, 4) != "Info"))
        return std::nullopt;
    const uint32_t flags = Be32(b, at + 4);
    size_t field = at + 8;
    if (!(flags & 1) || !Has(b, field, 4))
        return std::nullopt;  // no frame count: nothing about the length
    header.frames = Be32(b, field);
    field += 4;
    if (flags & 2)
        field += 4;  // bytes
    if (flags & 4)
        field += 100;  // seek table
    if (flags & 8)
        field += 4;  // quality
    // The LAME header: nine bytes of encoder name, then delay and padding at 21, 12 bits each.
    if (Has(b, field, 24) && LameEncoder(b.substr(field, 9))) {
        header.kind = Mp3Header::Kind::Lame;
        const uint32_t both = Be24(b, field + 21);
        header.encoderDelay = both >> 12;
        header.padding = both & 0xFFF;
    }
    return header.frames ? std::optional(header) : std::nullopt;
}

}  // namespace MediaHeaders
