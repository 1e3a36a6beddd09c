/*
 * Checks codec sniffing and ReplayGain scaling against tables of hand-made input, with nothing
 * read from disk. Small helpers build MPEG frames, ID3v2 tags and Ogg pages as byte strings, and
 * the first test joins them into file heads for SniffCodec. The second test fills GainTags by hand
 * and compares GainFactor with linear factors worked out beforehand.
 */
#include "core/MediaHeaders.h"
#include "platform/PcmSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

// The coded music formats told from their first bytes, and the loudness their ReplayGain tags
// ask for.

namespace {

using MediaHeaders::AudioCodec;
using MediaHeaders::SniffCodec;

// An MPEG-1 layer III frame at 128 kbit/s and 44.1 kHz: 417 bytes, or 418 padded.
std::string Mp3Frame(bool padded = false, char rateBits = '\x90')
{
    // The third byte holds the bitrate index in its high four bits and the sample rate index in
    // the next two; 0x02 is the padding bit, which adds one byte. 144 * 128000 / 44100 rounds down
    // to 417.
    std::string frame = std::string("\xFF\xFB", 2) + char(rateBits | (padded ? 0x02 : 0)) + "\x64";
    frame.resize(padded ? 418 : 417, '\x55');
    return frame;
}

// The size field carries seven bits a byte and leaves out the ten header bytes. A body of 300 is 2
// * 128 + 44, written as 00 00 02 2C.
std::string Id3v2(size_t body)
{
    std::string tag = std::string("ID3\x03\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        tag += char((body >> shift) & 0x7F);
    return tag + std::string(body, '\0');
}

// An Ogg page holding one packet.
std::string OggPage(const std::string& packet)
{
    // The explicit length keeps the NUL inside the literal. These 26 bytes and the segment count
    // make the 27-byte page header; the single length byte after it limits a packet to 254 bytes.
    std::string page = std::string("OggS\0\x02", 6) + std::string(20, '\0');
    page += char(1);
    page += char(packet.size());
    return page + packet;
}

TEST(MediaCodecTest, TheFirstBytesTellTheCodec)
{
    // The second header sits at byte 417, where the first frame's length points. The lone sync
    // word and the two sample rates below fail on that second header.
    const std::string twoFrames = Mp3Frame() + Mp3Frame(true);
    const struct {
        const char* what;
        std::string bytes;
        std::optional<AudioCodec> codec;
    } cases[] = {
        {"two MPEG frames", twoFrames, AudioCodec::Mp3},
        {"MPEG frames after an ID3v2 tag", Id3v2(300) + twoFrames, AudioCodec::Mp3},
        {"MPEG frames after two ID3v2 tags", Id3v2(20) + Id3v2(40) + twoFrames, AudioCodec::Mp3},
        {"a lone sync word", Mp3Frame() + std::string(417, '\0'), std::nullopt},
        {"frames of two sample rates", Mp3Frame() + Mp3Frame(false, '\x94'), std::nullopt},
        {"ADTS AAC", std::string("\xFF\xF1\x50\x80\x2E\x7F\xFC", 7) + std::string(400, '\0'), std::nullopt},
        {"a cut MPEG frame", Mp3Frame().substr(0, 200), std::nullopt},
        {"FLAC", std::string("fLaC\0\0\0\x22", 8) + std::string(34, '\0'), AudioCodec::Flac},
        {"FLAC after an ID3v2 tag", Id3v2(64) + "fLaC" + std::string(38, '\0'), AudioCodec::Flac},
        {"Ogg Vorbis", OggPage(std::string("\x01vorbis", 7) + std::string(23, '\0')), AudioCodec::Vorbis},
        {"Ogg Opus", OggPage("OpusHead" + std::string(11, '\0')), AudioCodec::Opus},
        {"Ogg Theora", OggPage("\x80theora" + std::string(35, '\0')), std::nullopt},
        {"Ogg cut in its first page", OggPage("OpusHead").substr(0, 20), std::nullopt},
        {"a wave", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), std::nullopt},
        {"nothing", "", std::nullopt},
        {"an ID3v2 tag alone", Id3v2(100), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SniffCodec(c.bytes), c.codec);
    }
}

TEST(MediaCodecTest, TheGainIsTheOneAskedForAndNeverLiftsThePeakPastFullScale)
{
    // A gain becomes 10^(dB / 20), so 6 dB is 1.995. The album peak of 0.25 would allow up to 4,
    // so it does not limit here.
    GainTags both;
    both.trackGainDb = -6.0;
    both.trackPeak = 0.5;
    both.albumGainDb = 6.0;
    both.albumPeak = 0.25;
    // 0.8 * 1.995 would pass full scale, so the factor stops at 1 / 0.8 = 1.25.
    GainTags trackOnly;
    trackOnly.trackGainDb = 6.0;
    trackOnly.trackPeak = 0.8;
    // Without a peak nothing caps the factor: -20 dB gives 0.1.
    GainTags noPeak;
    noPeak.albumGainDb = -20.0;
    GainTags broken;
    broken.trackGainDb = std::nan("");
    const struct {
        const char* what;
        GainTags tags;
        StreamFile::Gain gain;
        float factor;
    } cases[] = {
        {"track gain", both, StreamFile::Gain::Track, 0.501187f},
        {"album gain within the peak", both, StreamFile::Gain::Album, 1.995262f},
        {"none asked", both, StreamFile::Gain::None, 1.0f},
        {"track gain held at the peak", trackOnly, StreamFile::Gain::Track, 1.25f},
        {"album asked, only a track gain", trackOnly, StreamFile::Gain::Album, 1.25f},
        {"track asked, only an album gain", noPeak, StreamFile::Gain::Track, 0.1f},
        {"no tags", GainTags{}, StreamFile::Gain::Track, 1.0f},
        {"a gain that is no number", broken, StreamFile::Gain::Track, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(GainFactor(c.tags, c.gain), c.factor, 1e-4);
    }
}

}  // namespace
