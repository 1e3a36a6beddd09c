#include "core/MediaHeaders.h"
#include "support/MediaBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Lengths read from small files built byte by byte, each against a length worked out by
// hand from what the file says.

namespace {

using MediaHeaders::LengthMs;

std::string Le(uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += i < 8 ? char(value >> (8 * i)) : '\0';  // wider fields are zero above
    return out;
}

std::string Be(uint64_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += i < 8 ? char(value >> (8 * i)) : '\0';
    return out;
}

TEST(MediaLengthsTest, MidiLengthsFollowTheEventsOfTheLongestTrack)
{
    // A note of 96 ticks with channel pressure (one data byte) sent at its start and, by
    // running status, halfway: 96 ticks of 96 a quarter at 120 bpm = 500 ms.
    MidiTrack pressure;
    pressure.Raw(0, "\x90\x3C\x64").Raw(0, "\xD0\x40").Raw(48, "\x20").Raw(48, "\x80\x3C\x40").End(0);

    // The longest track comes second of three: 1920 ticks of 480 a quarter at 120 bpm =
    // 4 quarters = 2000 ms (the last track alone would be 480 ticks, 500 ms).
    MidiTrack tempo;
    tempo.Tempo(0, 500000).End(0);
    MidiTrack longest;
    longest.Raw(0, "\x90\x3C\x64").Raw(1920, "\x80\x3C\x40").End(0);
    MidiTrack last;
    last.Raw(0, "\x91\x40\x64").Raw(480, "\x81\x40\x40").End(0);

    // A delta of 2^21 ticks takes four bytes (81 80 80 00); 32000 ticks a quarter at
    // 120 bpm: 2097152 * 500000 us / 32000 = 32768 ms.
    MidiTrack wide;
    wide.Raw(0, "\x90\x3C\x64").Raw(0x200000, "\x80\x3C\x40").End(0);
    EXPECT_EQ(Quantity(0x200000).size(), 4u) << "the fixture needs a four-byte quantity";

    // SMPTE division: -29 (29.97 drop frame, 30000/1001 frames a second) in the high byte,
    // 100 ticks a frame. 30003 ticks = 300.03 frames = 300.03 * 1001 / 30 s = 10011.001 ms.
    // At 29 frames a second it would be 10345 ms.
    MidiTrack smpte;
    smpte.Raw(0, "\x90\x3C\x64").Raw(30003, "\x80\x3C\x40").End(0);

    const struct {
        const char* what;
        std::string bytes;
        int64_t ms;
    } cases[] = {
        {"channel pressure", MidiBytes(0, 96, {pressure}), 500},
        {"longest track not last", MidiBytes(1, 480, {tempo, longest, last}), 2000},
        {"four-byte delta", MidiBytes(0, 32000, {wide}), 32768},
        {"SMPTE 29.97", MidiBytes(0, 0xE364, {smpte}), 10011},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LengthMs(c.bytes), c.ms);
    }
}

// --- MPEG program streams

constexpr uint64_t kWrap = uint64_t(1) << 33;

// A 33-bit time stamp in its five bytes, after the four-bit prefix.
std::string Stamp(uint64_t prefix, uint64_t t)
{
    t %= kWrap;
    std::string out;
    out += char(prefix << 4 | (t >> 29 & 0x0E) | 1);
    out += char(t >> 22);
    out += char((t >> 14 & 0xFE) | 1);
    out += char(t >> 7);
    out += char((t << 1 & 0xFE) | 1);
    return out;
}

// A video sequence header of 25 frames a second (frame rate code 3: 3600 ticks a frame).
const std::string kSequenceHeader("\0\0\1\xB3\x16\x01\x20\x13", 8);

struct ProgramSpec {
    bool mpeg2 = false;
    uint32_t stuffing = 0;  // MPEG-2 pack stuffing bytes
};

// One pack with one video packet of the frame shown at pts; the first frame carries the
// sequence header.
std::string Pack(const ProgramSpec& spec, uint64_t pts, bool first)
{
    std::string pack("\0\0\1\xBA", 4);
    if (spec.mpeg2) {
        pack += Stamp(4, pts).substr(0, 4) + std::string("\x04\x01\x01\x89\xC3\xF8", 6);
        pack.back() = char(0xF8 | spec.stuffing);
        pack += std::string(spec.stuffing, '\xFF');
    } else {
        pack += Stamp(2, pts) + std::string("\x80\x1B\x91", 3);
    }
    const std::string payload = (first ? kSequenceHeader : std::string()) + std::string(64, '\x11');
    std::string header;
    if (spec.mpeg2)
        header = std::string("\x80\x80\x05", 3) + Stamp(2, pts);
    else
        header = Stamp(2, pts);
    const std::string body = header + payload;
    return pack + std::string("\0\0\1\xE0", 4) + Be(body.size(), 2) + body;
}

// frames frames of 40 ms from pts first on.
std::string Program(const ProgramSpec& spec, uint64_t first, int frames, bool withHeader = true)
{
    std::string stream;
    for (int i = 0; i < frames; ++i)
        stream += Pack(spec, first + uint64_t(i) * 3600, withHeader && i == 0);
    return stream;
}

TEST(MediaLengthsTest, MpegLengthsRunToTheEndOfTheLastFrame)
{
    // 25 frames of 40 ms shown from 1 s on: 1000 ms, the last frame included.
    const std::string mpeg1 = Program({}, 90000, 25);
    EXPECT_EQ(LengthMs(mpeg1), 1000);
    // The same as MPEG-2 packs with three stuffing bytes each.
    const std::string stuffed = Program({.mpeg2 = true, .stuffing = 3}, 90000, 25);
    EXPECT_EQ(LengthMs(stuffed), 1000);
    EXPECT_EQ(LengthMs(Program({.mpeg2 = true, .stuffing = 7}, 90000, 50)), 2000);

    // A long recording read by its head and tail, across the wrap of the 33-bit clock: the
    // head starts 10 frames before the wrap, the tail's last frame is 100 frames after
    // it, so 10 + 100 + 1 frames = 4440 ms.
    for (const bool mpeg2 : {false, true}) {
        SCOPED_TRACE(mpeg2 ? "MPEG-2" : "MPEG-1");
        const ProgramSpec spec{.mpeg2 = mpeg2, .stuffing = mpeg2 ? 2u : 0u};
        FileSample sample;
        sample.head = Program(spec, kWrap - 10 * 3600, 10);
        sample.tail = std::string("\x11\x22", 2) + Program(spec, 91 * 3600, 10, false);
        sample.size = 100 * 1000 * 1000;
        EXPECT_EQ(LengthMs(sample), 4440);
        // The head itself across the wrap, 5 frames before it: 5 + 100 + 1 frames = 4240 ms.
        sample.head = Program(spec, kWrap - 5 * 3600, 10);
        EXPECT_EQ(LengthMs(sample), 4240);
        // A short recording across the wrap, read whole: 20 frames, 800 ms.
        EXPECT_EQ(LengthMs(Program(spec, kWrap - 10 * 3600, 20)), 800);
        // Not across it: 1 s in, 101 frames later.
        sample.head = Program(spec, 90000, 10);
        sample.tail = Program(spec, 90000 + 91 * 3600, 10, false);
        EXPECT_EQ(LengthMs(sample), 4040);
    }
}

// --- AVI

std::string RiffChunk(const std::string& id, const std::string& data)
{
    std::string chunk = id + Le(data.size(), 4) + data;
    if (data.size() % 2)
        chunk += '\0';
    return chunk;
}

std::string List(const std::string& type, const std::string& chunks)
{
    return RiffChunk("LIST", type + chunks);
}

// An AVI header of 25 frames a second whose first part holds firstFrames frames; an
// OpenDML header counts totalFrames in all when given.
std::string AviBytes(uint32_t firstFrames, std::optional<uint32_t> totalFrames, bool videoHeader)
{
    std::string avih = Le(40000, 4) + Le(0, 12) + Le(firstFrames, 4) + Le(0, 36);
    std::string strh = (videoHeader ? "vids" : "auds") + std::string("\0\0\0\0", 4) + Le(0, 12) +
                       Le(1, 4) + Le(25, 4) + Le(0, 4) + Le(firstFrames, 4) + Le(0, 20);
    std::string hdrl = RiffChunk("avih", avih) + List("strl", RiffChunk("strh", strh));
    if (totalFrames)
        hdrl += List("odml", RiffChunk("dmlh", Le(*totalFrames, 4) + std::string(244, '\0')));
    const std::string body = "AVI " + List("hdrl", hdrl) + List("movi", std::string(16, '\0'));
    return "RIFF" + Le(body.size(), 4) + body;
}

TEST(MediaLengthsTest, AviPastItsFirstPartCountsTheOpenDmlFrames)
{
    // 100 frames in the first part, 1000 in all, 40 ms each: 40 s, by the video stream's
    // header and by the main header alike.
    EXPECT_EQ(LengthMs(AviBytes(100, 1000, true)), 40000);
    EXPECT_EQ(LengthMs(AviBytes(100, 1000, false)), 40000);
    EXPECT_EQ(LengthMs(AviBytes(100, std::nullopt, true)), 4000);
}

}  // namespace
