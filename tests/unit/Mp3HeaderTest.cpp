/*
 * Builds the first frame of an MP3 in memory and checks what Mp3HeaderOf reads from it. The
 * helpers stack up: a frame header, then a Xing or VBRI block at its place in the frame, then an
 * optional ID3v2 tag in front. A table pairs such bytes with the expected fields or with nothing,
 * and a last test covers a delay and padding larger than the audio.
 */
#include "core/Mp3Header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

// The first frame's header of MP3s as the lame tool, FFmpeg, GStreamer's xingmux and
// Fraunhofer's encoder write it, built byte by byte.

namespace {

using MediaHeaders::Mp3Header;
using MediaHeaders::Mp3HeaderOf;

// Appends the value with its highest byte first, the order of the number fields in these headers.
void Put32(std::string& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b += char((v >> shift) & 0xFF);
}

// A 128 kbit/s Layer III frame header: MPEG-1 at 44.1 kHz or MPEG-2 at 22.05 kHz.
std::string FrameHeader(bool mpeg1, bool mono)
{
    std::string b = mpeg1 ? "\xFF\xFB\x90" : "\xFF\xF3\x90";
    // The top two bits give the channel mode: 0xC4 has both set, which is mono, and 0x44 is joint
    // stereo. A reader needs them to know how long the side information is.
    b += mono ? '\xC4' : '\x44';
    return b;
}

// A frame with a Xing (or Info) header after the side information; flags tell which fields
// follow, then the LAME header of encoder when it is not empty.
std::string XingFrame(bool mpeg1, bool mono, const char* magic, uint32_t flags, uint32_t frames,
                      const std::string& encoder = "", uint32_t delay = 0, uint32_t padding = 0)
{
    std::string b = FrameHeader(mpeg1, mono);
    // The side information's length depends on version and channels, so the magic of an MPEG-1
    // stereo frame starts at byte 4 + 32 = 36, and of a mono one at 4 + 17 = 21.
    b.append(mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17), '\0');
    b += magic;
    Put32(b, flags);
    // A field whose flag is not set takes no room, and those after it move up. With flags 15 they
    // take 4 + 4 + 100 + 4 = 112 bytes.
    if (flags & 1)
        Put32(b, frames);
    if (flags & 2)
        Put32(b, 48900);
    if (flags & 4)
        b.append(100, '\x10');
    if (flags & 8)
        Put32(b, 57);
    if (!encoder.empty()) {
        std::string lame = encoder;
        // The encoder's name has exactly nine bytes: "LAME3.100" fills them, "GStr1.22" gets one
        // space.
        lame.resize(9, ' ');
        lame += std::string(12, '\x01');  // revision, lowpass, replay gain, flags, bitrate
        // Delay and padding share three bytes, twelve bits each. 1105 is 0x451 and 431 is 0x1AF,
        // which gives the bytes 45 11 AF.
        lame += char(delay >> 4);
        lame += char((delay & 0xF) << 4 | padding >> 8);
        lame += char(padding & 0xFF);
        lame.append(12, '\0');  // the rest: misc, gain, preset, length, CRCs
        b += lame;
    }
    b.resize(417, '\0');
    return b;
}

std::string VbriFrame(uint32_t frames)
{
    std::string b = FrameHeader(true, false);
    b.append(32, '\0');
    b += "VBRI";
    // The length is given because the text begins with a zero byte; without it the string would be
    // empty.
    b += std::string("\x00\x01\x04\x5F\x00\x4B", 6);  // version, delay, quality
    Put32(b, 48900);
    Put32(b, frames);
    b.resize(417, '\0');
    return b;
}

std::string Id3v2(const std::string& body)
{
    // Counts the body alone, without the ten bytes of the tag's own header.
    const size_t n = body.size();
    std::string b = "ID3\x03";
    b += std::string(2, '\0');
    // Seven bits to a byte, with the top bit clear: a body of 300 bytes is 2 * 128 + 44, written
    // 00 00 02 2C.
    for (int shift = 21; shift >= 0; shift -= 7)
        b += char((n >> shift) & 0x7F);
    return b + body;
}

struct Expected {
    Mp3Header::Kind kind;
    uint32_t rate;
    uint32_t perFrame;
    uint64_t frames;
    uint32_t delay;
    uint32_t padding;
    int64_t lengthMs;
};

TEST(Mp3HeaderTest, ReadsTheFirstFramesHeader)
{
    using Kind = Mp3Header::Kind;
    // Lengths are samples over rate, fractions dropped. LAME in MPEG-2 mono has 200 * 576 - 1200 =
    // 114000 samples at 22050, or 5170 ms; Xing alone cuts nothing, so 117 * 1152 samples give
    // 3056 ms. The header cut at 170 bytes starts at byte 156 and its delay would be at 177, so
    // only the Xing fields count and the length is the uncut 3030.
    const struct {
        const char* name;
        std::string bytes;
        std::optional<Expected> expected;
    } cases[] = {
        // 132096 samples of audio: 116 frames less 576 + 960.
        {"LAME info frame", XingFrame(true, false, "Info", 15, 116, "LAME3.100", 576, 960),
         Expected{Kind::Lame, 44100, 1152, 116, 576, 960, 2995}},
        {"LAME after an ID3v2 tag", Id3v2(std::string(300, 'x')) +
                                        XingFrame(true, false, "Xing", 15, 116, "LAME3.100", 576, 960),
         Expected{Kind::Lame, 44100, 1152, 116, 576, 960, 2995}},
        {"FFmpeg's LAME header, no seek table", XingFrame(true, false, "Info", 3, 116, "Lavf59.27", 1105, 431),
         Expected{Kind::Lame, 44100, 1152, 116, 1105, 431, 2995}},
        {"LAME in MPEG-2 mono", XingFrame(false, true, "Xing", 1, 200, "LAME3.99r", 576, 624),
         Expected{Kind::Lame, 22050, 576, 200, 576, 624, 5170}},
        {"Xing without LAME", XingFrame(true, false, "Xing", 7, 117),
         Expected{Kind::Xing, 44100, 1152, 117, 0, 0, 3056}},
        {"Xing of another encoder", XingFrame(true, true, "Xing", 15, 117, "GStr1.22", 576, 960),
         Expected{Kind::Xing, 44100, 1152, 117, 0, 0, 3056}},
        {"LAME header cut off", XingFrame(true, false, "Info", 15, 116, "LAME3.100", 576, 960).substr(0, 170),
         Expected{Kind::Xing, 44100, 1152, 116, 0, 0, 3030}},
        {"VBRI", VbriFrame(116), Expected{Kind::Vbri, 44100, 1152, 116, 0, 0, 3030}},
        {"Xing without a frame count", XingFrame(true, false, "Xing", 6, 0), std::nullopt},
        {"Xing at the stereo place of a mono frame", [] {
             std::string b = XingFrame(true, false, "Xing", 1, 116);
             // Only the channel mode changes: a reader now looks 17 bytes after the frame header
             // and finds zeros, while the magic still stands at 32.
             b[3] = '\xC4';
             return b;
         }(), std::nullopt},
        {"plain frame", [] {
             std::string b = FrameHeader(true, false);
             b.resize(417, '\x55');
             return b;
         }(), std::nullopt},
        {"no frame", std::string("RIFF\x24\0\0\0WAVE", 12), std::nullopt},
        {"empty", std::string(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = Mp3HeaderOf(c.bytes);
        ASSERT_EQ(header.has_value(), c.expected.has_value());
        // Both sides are empty here, as the line before has made sure, so there are no fields to
        // compare.
        if (!header)
            continue;
        const Expected& e = *c.expected;
        EXPECT_EQ(header->kind, e.kind);
        EXPECT_EQ(header->sampleRate, e.rate);
        EXPECT_EQ(header->samplesPerFrame, e.perFrame);
        EXPECT_EQ(header->frames, e.frames);
        EXPECT_EQ(header->encoderDelay, e.delay);
        EXPECT_EQ(header->padding, e.padding);
        EXPECT_EQ(header->LengthMs(), e.lengthMs);
    }
}

TEST(Mp3HeaderTest, DelayAndPaddingPastTheFramesCutNothing)
{
    // 4095 is the most that twelve bits hold. Together the two make 8190, more than the frame's
    // 1152 samples, and an unsigned difference would wrap to a huge count.
    const auto header = Mp3HeaderOf(XingFrame(true, false, "Info", 1, 1, "LAME3.100", 4095, 4095));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->Samples(), 1152u);
}

}  // namespace
