// MPEG program streams, bare or in the sectors of a RIFF CDXA (video CD) file: the span
// from the first presentation time to the end of the last frame.
#include "core/MediaHeaders.h"

#include "core/ByteOrder.h"
#include "core/MediaHeadersLength.h"

#include <algorithm>
#include <map>
#include <string>

using namespace ByteOrder;

namespace MediaHeaders {

namespace {

constexpr uint64_t kClock = 90000;               // presentation times count 90 kHz ticks
constexpr uint64_t kWrap = uint64_t(1) << 33;    // and wrap at 33 bits

bool IsVideo(uint32_t id) { return id >= 0xE0 && id <= 0xEF; }
bool IsAudio(uint32_t id) { return id >= 0xC0 && id <= 0xDF; }

// What one stretch of a program stream tells about each elementary stream.
struct StreamTimes {
    std::optional<uint64_t> first;  // the earliest time in the stretch
    std::optional<uint64_t> last;   // the latest
    uint64_t frame = 0;             // one frame's duration, 0 when not known
};
using Streams = std::map<uint32_t, StreamTimes>;

uint64_t Timestamp(std::string_view b, size_t at)
{
    return uint64_t((U8(b, at) >> 1) & 7) << 30 | uint64_t(U8(b, at + 1)) << 22 |
           uint64_t(U8(b, at + 2) >> 1) << 15 | uint64_t(U8(b, at + 3)) << 7 | U8(b, at + 4) >> 1;
}

// The frame duration announced at the start of a payload: a video sequence header or an
// MPEG audio frame header. 0 when the payload starts with neither.
uint64_t FrameTicks(uint32_t id, std::string_view payload)
{
    if (IsVideo(id)) {
        const size_t at = payload.find(std::string_view("\0\0\1\xB3", 4));
        if (at == std::string_view::npos || !Has(payload, at, 8))
            return 0;
        // 23.976, 24, 25, 29.97, 30, 50, 59.94, 60 frames a second.
        static constexpr uint64_t ticks[] = {0, 3754, 3750, 3600, 3003, 3000, 1800, 1501, 1500};
        const uint32_t code = U8(payload, at + 7) & 0x0F;
        return code < 9 ? ticks[code] : 0;
    }
    if (IsAudio(id)) {
        for (size_t at = 0; at + 4 <= payload.size(); ++at) {
            if (U8(payload, at) != 0xFF || (U8(payload, at + 1) & 0xE0) != 0xE0)
                continue;
            const uint32_t version = (U8(payload, at + 1) >> 3) & 3;  // 3: MPEG-1, 2: -2, 0: -2.5
            const uint32_t layer = (U8(payload, at + 1) >> 1) & 3;    // 3: I, 2: II, 1: III
            const uint32_t rateIndex = (U8(payload, at + 2) >> 2) & 3;
            if (version == 1 || layer == 0 || rateIndex == 3)
                continue;
            static constexpr uint32_t rates[] = {44100, 48000, 32000};
            uint32_t rate = rates[rateIndex];
            if (version != 3)
                rate /= version == 2 ? 2 : 4;
            const uint32_t samples = layer == 3 ? 384 : layer == 1 && version != 3 ? 576 : 1152;
            return uint64_t(samples) * kClock / rate;
        }
    }
    return 0;
}

// Reads the packets of a stretch of program stream, which may start anywhere: bytes up
// to the first pack header are skipped, and so is anything that does not parse.
Streams ScanStretch(std::string_view b)
{
    Streams streams;
    std::optional<uint64_t> origin;  // the stretch's first time stamp
    const std::string_view packStart("\0\0\1\xBA", 4);
    size_t at = b.find(packStart);
    while (at != std::string_view::npos && Has(b, at, 6)) {
        const uint32_t code = U8(b, at + 3);
        if (b.substr(at, 3) != std::string_view("\0\0\1", 3) || code < 0xB9) {
            at = b.find(packStart, at + 1);
            continue;
        }
        if (code == 0xB9)
            break;  // end of the program stream
        if (code == 0xBA) {
            // MPEG-1 packs have 12 bytes, MPEG-2 packs 14 and some stuffing.
            if ((U8(b, at + 4) & 0xF0) == 0x20) {
                at += 12;
            } else if ((U8(b, at + 4) & 0xC0) == 0x40 && Has(b, at, 14)) {
                at += 14 + (U8(b, at + 13) & 7);
            } else {
                at = b.find(packStart, at + 1);
            }
            continue;
        }
        const size_t length = Be16(b, at + 4);
        const size_t end = at + 6 + length;
        if (IsVideo(code) || IsAudio(code) || code == 0xBD) {
            const std::string_view packet = b.substr(at + 6, std::min(length, b.size() - at - 6));
            size_t p = 0;
            std::optional<uint64_t> pts;
            if (Has(packet, 0, 3) && (U8(packet, 0) & 0xC0) == 0x80) {
                // MPEG-2 header: flags, then its length.
                const size_t headerLength = U8(packet, 2);
                if ((U8(packet, 1) & 0x80) && headerLength >= 5 && Has(packet, 3, 5))
                    pts = Timestamp(packet, 3);
                p = 3 + headerLength;
            } else {
                // MPEG-1 header: stuffing, a buffer size, then the time stamps.
                while (p < packet.size() && p < 16 && U8(packet, p) == 0xFF)
                    ++p;
                if (Has(packet, p, 2) && (U8(packet, p) & 0xC0) == 0x40)
                    p += 2;
                if (Has(packet, p, 5) && ((U8(packet, p) & 0xE0) == 0x20)) {
                    pts = Timestamp(packet, p);
                    p += (U8(packet, p) & 0xF0) == 0x30 ? 10 : 5;
                } else {
                    ++p;  // the 0x0F of no time stamp
                }
            }
            if (pts) {
                // A stamp far below the stretch's first one comes after the clock wrapped.
                if (!origin)
                    origin = *pts;
                else if (*pts + kWrap / 2 < *origin)
                    *pts += kWrap;
                StreamTimes& s = streams[code];
                s.first = std::min(s.first.value_or(*pts), *pts);
                s.last = std::max(s.last.value_or(*pts), *pts);
                if (s.frame == 0 && p < packet.size())
                    s.frame = FrameTicks(code, packet.substr(p));
            }
        }
        at = end;  // also past system headers, padding and other streams
    }
    return streams;
}

std::optional<int64_t> ProgramStreamLength(std::string_view head, std::string_view tail)
{
    const Streams start = ScanStretch(head);
    const Streams end = tail.empty() ? start : ScanStretch(tail);
    std::optional<uint64_t> first;
    for (const auto& [id, times] : start)
        if (times.first)
            first = std::min(first.value_or(*times.first), *times.first);
    if (!first)
        return std::nullopt;
    // Each stream ends with its last frame: its last time plus one frame.
    std::optional<uint64_t> last;
    for (const auto& [id, times] : end) {
        if (!times.last)
            continue;
        uint64_t frame = times.frame;
        if (const auto s = start.find(id); frame == 0 && s != start.end())
            frame = s->second.frame;
        uint64_t stop = *times.last + frame;
        if (stop < *first)
            stop += kWrap;  // the clock wrapped between the two
        last = std::max(last.value_or(stop), stop);
    }
    if (!last || *last <= *first || *last - *first > kWrap)
        return std::nullopt;
    return ScaledMs(*last - *first, 1000, kClock);
}

// The user data of the sectors of a CDXA data chunk that lie in bytes; bytes starts at
// file offset begin, the sectors at file offset sectors.
std::string SectorData(std::string_view bytes, uint64_t begin, uint64_t sectors)
{
    constexpr uint64_t kSector = 2352;
    const std::string_view sync("\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0", 12);
    uint64_t at = sectors;
    if (at < begin)
        at += (begin - sectors + kSector - 1) / kSector * kSector;
    std::string data;
    for (; at + kSector <= begin + bytes.size(); at += kSector) {
        const std::string_view sector = bytes.substr(at - begin, kSector);
        if (sector.substr(0, 12) != sync)
            continue;
        // Mode 2 sectors: form 2 (submode bit 5) holds 2324 bytes, form 1 holds 2048.
        const bool form2 = U8(sector, 18) & 0x20;
        data.append(sector.substr(24, form2 ? 2324 : 2048));
    }
    return data;
}

}  // namespace

std::optional<int64_t> MpegProgramLengthMs(const FileSample& sample)
{
    if (Sniff(sample.head) != Kind::MpegProgram)
        return std::nullopt;
    return ProgramStreamLength(sample.head, sample.tail);
}

std::optional<int64_t> CdxaLengthMs(const FileSample& sample)
{
    const std::string_view head = sample.head;
    if (Sniff(head) != Kind::Cdxa)
        return std::nullopt;
    // The data chunk follows a short fmt chunk.
    uint64_t at = 12;
    while (Has(head, at, 8) && head.substr(at, 4) != "data")
        at += 8 + uint64_t(Le32(head, at + 4));
    if (!Has(head, at, 8))
        return std::nullopt;
    const uint64_t sectors = at + 8;
    const std::string start = SectorData(head, 0, sectors);
    const std::string end =
        sample.tail.empty() ? std::string() : SectorData(sample.tail, sample.TailOffset(), sectors);
    if (start.empty() || (!sample.tail.empty() && end.empty()))
        return std::nullopt;
    return ProgramStreamLength(start, end);
}

}  // namespace MediaHeaders
