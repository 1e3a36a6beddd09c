#include "platform/PcmDecoder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

// Ogg Vorbis and Opus decoded by the player itself, from files that GStreamer's encoders
// made of waves written here sample by sample: one sine per channel, each its own frequency.

namespace {

using Maker = std::unique_ptr<PcmDecoder> (*)(const std::string&, std::string&);

constexpr double kAmplitude = 0.5;

struct Coded {
    const char* name;
    Maker make;
    uint32_t rate;
    uint32_t mask;  // the wave's speakers, which the decoder must give back; 0 for mono and stereo
    std::vector<double> hertz;  // by wave channel; 0 is silence
    uint32_t frames;
};

// The LFE tones stay low: the encoders may cut that channel's band. GStreamer's Vorbis 5.1
// gives the LFE back some 2 dB louder (its own decoder hears the same), so there only the tone counts.
const std::vector<Coded> kCoded = {
    {"stereo.ogg", MakeVorbisDecoder, 44100, 0, {441, 0}, 441000},
    {"mono.ogg", MakeVorbisDecoder, 32000, 0, {1000}, 31999},
    {"front3.ogg", MakeVorbisDecoder, 48000, 0x7, {300, 500, 700}, 24000},
    {"quad.ogg", MakeVorbisDecoder, 48000, 0x33, {300, 500, 700, 900}, 24000},
    {"surround51.ogg", MakeVorbisDecoder, 48000, 0x3F, {300, 500, 700, 90, 1100, 1300}, 24000},
    {"surround71.ogg", MakeVorbisDecoder, 48000, 0x63F, {300, 500, 700, 90, 1100, 1300, 1500, 1700}, 24000},
    {"stereo.opus", MakeOpusDecoder, 48000, 0, {0, 480}, 480000},
    {"mono.opus", MakeOpusDecoder, 48000, 0, {1000}, 47999},
    {"surround51.opus", MakeOpusDecoder, 48000, 0x3F, {300, 500, 700, 90, 1100, 1300}, 24000},
    {"front3.opus", MakeOpusDecoder, 48000, 0x7, {300, 500, 700}, 24000},
    // No 7.1 Opus: GStreamer's encoder puts its tones on the wrong speakers, as its own
    // decoder hears too.
};

const Coded& Named(const std::string& name)
{
    return *std::find_if(kCoded.begin(), kCoded.end(), [&](const Coded& coded) { return coded.name == name; });
}

void Put16(std::string& out, uint32_t value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// 16-bit PCM; more than two channels in the extensible format, whose mask names the speakers.
std::string WaveBytes(const Coded& coded)
{
    const uint32_t channels = uint32_t(coded.hertz.size());
    std::string data;
    for (uint32_t i = 0; i < coded.frames; ++i)
        for (double hertz : coded.hertz)
            Put16(data, uint16_t(std::lround(32767 * kAmplitude * std::sin(2 * M_PI * hertz * i / coded.rate))));
    std::string format;
    Put16(format, coded.mask ? 0xFFFE : 1);
    Put16(format, channels);
    Put32(format, coded.rate);
    Put32(format, coded.rate * channels * 2);
    Put16(format, channels * 2);
    Put16(format, 16);
    if (coded.mask) {
        Put16(format, 22);
        Put16(format, 16);
        Put32(format, coded.mask);
        format += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
    }
    std::string wave = "RIFF";
    Put32(wave, uint32_t(4 + 8 + format.size() + 8 + data.size()));
    wave += "WAVEfmt ";
    Put32(wave, uint32_t(format.size()));
    wave += format + "data";
    Put32(wave, uint32_t(data.size()));
    return wave + data;
}

std::vector<float> ReadToEnd(PcmDecoder& decoder, size_t limit)
{
    const unsigned channels = decoder.Format().channels;
    std::vector<float> samples;
    std::vector<float> chunk(1000 * channels);
    // The limit turns a decoder that never ends into a failure rather than a hang.
    while (samples.size() / channels <= limit) {
        const size_t got = decoder.Read(chunk.data(), 1000);
        if (got == 0)
            break;
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * channels);
    }
    return samples;
}

std::vector<float> Channel(const std::vector<float>& samples, unsigned channels, unsigned channel)
{
    std::vector<float> one;
    for (size_t i = channel; i < samples.size(); i += channels)
        one.push_back(samples[i]);
    return one;
}

double Rms(const std::vector<float>& samples)
{
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// Passes from below -0.1 to above 0.1 and back: a sine's frequency, deaf to coding noise.
size_t Crossings(const std::vector<float>& samples)
{
    size_t count = 0;
    int side = 0;
    for (float s : samples) {
        const int now = s > 0.1f ? 1 : s < -0.1f ? -1 : side;
        if (side && now != side)
            ++count;
        side = now;
    }
    return count;
}

// The CRC of an Ogg page (its CRC field zeroed): polynomial 0x04c11db7, unreflected, from 0.
uint32_t OggCrc(const std::string& page)
{
    uint32_t crc = 0;
    for (unsigned char byte : page) {
        crc ^= uint32_t(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The bytes of the first pages of an Ogg file.
size_t PagesSize(const std::string& ogg, int pages)
{
    size_t at = 0;
    for (int page = 0; page < pages && at + 27 <= ogg.size(); ++page) {
        const size_t segments = static_cast<unsigned char>(ogg[at + 26]);
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments && at + 27 + i < ogg.size(); ++i)
            size += static_cast<unsigned char>(ogg[at + 27 + i]);
        at += size;
    }
    return std::min(at, ogg.size());
}

// The Opus header's output gain (Q7.8 dB at byte 16 of the packet), its page's CRC made anew.
std::string WithHeaderGain(std::string ogg, int16_t q8)
{
    const size_t head = ogg.find("OpusHead");
    const size_t page = PagesSize(ogg, 1);
    if (head == std::string::npos || head + 18 > page)
        return {};
    ogg[head + 16] = char(uint16_t(q8) & 0xFF);
    ogg[head + 17] = char(uint16_t(q8) >> 8);
    std::memset(&ogg[22], 0, 4);
    const uint32_t crc = OggCrc(ogg.substr(0, page));
    for (int i = 0; i < 4; ++i)
        ogg[22 + i] = char((crc >> (8 * i)) & 0xFF);
    return ogg;
}

std::string RandomBytes(size_t size)
{
    std::mt19937 random(20261225);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(random() & 0xFF);
    return bytes;
}

class DecoderOggTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        std::string command = "true";
        for (const Coded& coded : kCoded) {
            // At their default rates both encoders blend the tones of neighbouring surround channels.
        const std::string wave = dir_->Write(std::string(coded.name) + ".wav", WaveBytes(coded));
            const bool opus = coded.make == MakeOpusDecoder;
            command += " && gst-launch-1.0 -q filesrc location='" + wave + "' ! wavparse ! audioconvert ! " +
                       (opus ? "opusenc bitrate=512000" : "vorbisenc quality=0.6") + " ! oggmux ! filesink location='" +
                       File(coded.name) + "'";
        }
        ASSERT_EQ(std::system(command.c_str()), 0) << "could not encode the test media";
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string File(const std::string& name) { return dir_->File(name); }
    static std::unique_ptr<PcmDecoder> Open(const Coded& coded, const std::string& name = {})
    {
        std::string why;
        auto decoder = coded.make(name.empty() ? File(coded.name) : name, why);
        EXPECT_TRUE(decoder) << why;
        return decoder;
    }
    static inline TempDir* dir_ = nullptr;
};

// The frames heard are exactly those encoded, and each channel holds its own tone at its level
// in the speaker place the wave gave it.
TEST_F(DecoderOggTest, GivesEveryFrameOnceWithEachToneOnItsOwnSpeaker)
{
    for (const Coded& coded : kCoded) {
        SCOPED_TRACE(coded.name);
        const auto decoder = Open(coded);
        ASSERT_TRUE(decoder);
        const DecodedFormat format = decoder->Format();
        const unsigned channels = unsigned(coded.hertz.size());
        EXPECT_EQ(format.sampleRate, coded.rate);
        EXPECT_EQ(format.channels, channels);
        EXPECT_EQ(format.channelMask, coded.mask);
        EXPECT_EQ(decoder->Frames(), coded.frames);
        const std::vector<float> samples = ReadToEnd(*decoder, coded.frames * 2);
        EXPECT_EQ(samples.size(), size_t(coded.frames) * channels);
        EXPECT_EQ(decoder->Read(std::vector<float>(channels * 10).data(), 10), 0u);
        for (unsigned c = 0; c < channels; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c));
            const std::vector<float> one = Channel(samples, channels, c);
            if (coded.hertz[c] == 0) {
                EXPECT_LT(Rms(one), 0.01);
                continue;
            }
            const double expected = 2 * coded.hertz[c] * coded.frames / coded.rate;
            EXPECT_NEAR(double(Crossings(one)), expected, expected * 0.02 + 2);
            const bool lfe = (coded.mask & 0x8) && c == 3;
            if (!lfe) {
                EXPECT_NEAR(Rms(one), kAmplitude / std::sqrt(2.0), 0.05);
            }
        }
    }
}

// After a seek the samples are those a straight decode gives at that frame, not a few off.
TEST_F(DecoderOggTest, SeekLandsOnTheFrameAsked)
{
    for (const Coded& coded : kCoded) {
        SCOPED_TRACE(coded.name);
        const auto straight = Open(coded);
        ASSERT_TRUE(straight);
        const unsigned channels = unsigned(coded.hertz.size());
        const std::vector<float> all = ReadToEnd(*straight, coded.frames * 2);
        ASSERT_EQ(all.size(), size_t(coded.frames) * channels);
        // Opus decodes from 80 ms before the frame, after which its predicted band energies
        // still differ a little from a straight decode's; the lags below tell a frame off.
        const double tolerance = coded.make == MakeOpusDecoder ? 0.1 : 0.01;
        const auto decoder = Open(coded);
        for (uint32_t frame : {coded.frames / 2, 1000u, coded.frames - 300, 0u, 12345u}) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            ASSERT_TRUE(decoder->Seek(frame));
            const size_t want = std::min<size_t>(256, coded.frames - frame);
            std::vector<float> got(want * channels);
            ASSERT_EQ(decoder->Read(got.data(), want), want);
            // The error of each lag near the frame: the least at lag 0, and small there.
            auto error = [&](int lag) {
                double sum = 0;
                for (size_t i = 0; i < got.size(); ++i) {
                    const long at = long(frame * channels + i) + lag * long(channels);
                    const double d = at >= 0 && size_t(at) < all.size() ? got[i] - all[size_t(at)] : 1.0;
                    sum += d * d;
                }
                return std::sqrt(sum / got.size());
            };
            const double atFrame = error(0);
            EXPECT_LT(atFrame, tolerance);
            for (int lag = 1; lag <= 8; ++lag) {
                EXPECT_LT(atFrame, error(lag)) << "lag " << lag;
                EXPECT_LT(atFrame, error(-lag)) << "lag " << -lag;
            }
        }
        ASSERT_TRUE(decoder->Seek(coded.frames));
        float rest[16]{};
        EXPECT_EQ(decoder->Read(rest, 16 / channels), 0u);
        EXPECT_FALSE(decoder->Seek(coded.frames + 1));
    }
}

TEST_F(DecoderOggTest, VorbisReplayGainCommentsAreReadInAnySpelling)
{
    const std::string tagged = dir_->Write("tagged.ogg", ReadAll(File("stereo.ogg")));
    {
        TagLib::Ogg::Vorbis::File file(tagged.c_str());
        ASSERT_TRUE(file.isValid());
        TagLib::Ogg::XiphComment* comment = file.tag();
        comment->addField("replaygain_track_gain", "-3.5 dB");
        comment->addField("Replaygain_Track_Peak", "0.98765");
        comment->addField("REPLAYGAIN_ALBUM_GAIN", "+1,25 dB");
        comment->addField("REPLAYGAIN_ALBUM_PEAK", " 1.2");
        ASSERT_TRUE(file.save());
    }
    std::string why;
    const auto decoder = MakeVorbisDecoder(tagged, why);
    ASSERT_TRUE(decoder) << why;
    const GainTags gain = decoder->Gain();
    EXPECT_EQ(gain.trackGainDb, -3.5);
    EXPECT_EQ(gain.trackPeak, 0.98765);
    EXPECT_EQ(gain.albumGainDb, 1.25);
    EXPECT_EQ(gain.albumPeak, 1.2);

    const auto plain = MakeVorbisDecoder(File("stereo.ogg"), why);
    ASSERT_TRUE(plain) << why;
    EXPECT_FALSE(plain->Gain().trackGainDb || plain->Gain().trackPeak || plain->Gain().albumGainDb ||
                 plain->Gain().albumPeak);
}

// R128 gains become ReplayGain's (+5 dB) and are left to the player: the signal keeps its
// level, while the header's output gain is the format's own and is applied.
TEST_F(DecoderOggTest, OpusGainsAreTheTagsToApplyAndTheHeaderGainIsApplied)
{
    const Coded& stereo = Named("stereo.opus");
    const std::string tagged = dir_->Write("tagged.opus", ReadAll(File(stereo.name)));
    {
        TagLib::Ogg::Opus::File file(tagged.c_str());
        ASSERT_TRUE(file.isValid());
        file.tag()->addField("R128_TRACK_GAIN", "-2560");
        file.tag()->addField("R128_ALBUM_GAIN", "256");
        ASSERT_TRUE(file.save());
    }
    const std::string quieter = dir_->Write("quieter.opus", WithHeaderGain(ReadAll(File(stereo.name)), -1541));
    const struct {
        std::string path;
        std::optional<double> trackGainDb;
        std::optional<double> albumGainDb;
        double level;
    } cases[] = {
        {File(stereo.name), std::nullopt, std::nullopt, 1.0},
        {tagged, -5.0, 6.0, 1.0},
        {quieter, std::nullopt, std::nullopt, 0.5},  // -6.02 dB
    };
    const auto plain = Open(stereo);
    ASSERT_TRUE(plain);
    const double reference = Rms(Channel(ReadToEnd(*plain, stereo.frames * 2), 2, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto decoder = Open(stereo, c.path);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->Gain().trackGainDb, c.trackGainDb);
        EXPECT_EQ(decoder->Gain().albumGainDb, c.albumGainDb);
        EXPECT_EQ(decoder->Gain().trackPeak, std::nullopt);
        const double level = Rms(Channel(ReadToEnd(*decoder, stereo.frames * 2), 2, 1));
        EXPECT_NEAR(level / reference, c.level, 0.005);
    }
}

// A chain of links plays on while the layout stays, and ends where it changes: one stream of
// samples cannot follow a new count of channels or a new rate.
TEST_F(DecoderOggTest, AChainPlaysOnUntilItsLayoutChanges)
{
    const std::string command =
        "gst-launch-1.0 -q audiotestsrc num-buffers=10 samplesperbuffer=2205 ! audio/x-raw,rate=44100,channels=2 ! "
        "audioconvert ! vorbisenc ! oggmux ! filesink location='" + File("next.ogg") + "' && "
        "gst-launch-1.0 -q audiotestsrc num-buffers=10 samplesperbuffer=2400 ! audio/x-raw,rate=48000,channels=2 ! "
        "audioconvert ! opusenc ! oggmux ! filesink location='" + File("next.opus") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const struct {
        const char* first;
        const char* second;
        uint64_t frames;
    } cases[] = {
        {"stereo.ogg", "next.ogg", 441000 + 22050},
        {"stereo.ogg", "mono.ogg", 441000},
        {"stereo.opus", "next.opus", 480000 + 24000},
        {"stereo.opus", "mono.opus", 480000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        const Coded& first = Named(c.first);
        const std::string path = dir_->Write(std::string("chain-") + c.first + "-" + c.second,
                                             ReadAll(File(c.first)) + ReadAll(File(c.second)));
        const auto decoder = Open(first, path);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->Format().channels, 2);
        EXPECT_EQ(decoder->Frames(), c.frames);
        EXPECT_EQ(ReadToEnd(*decoder, c.frames * 2).size(), c.frames * 2);
        EXPECT_FALSE(decoder->Seek(c.frames + 1));
        ASSERT_TRUE(decoder->Seek(first.frames - 10));
        EXPECT_EQ(ReadToEnd(*decoder, c.frames * 2).size(), (c.frames - first.frames + 10) * 2);
    }
}

// A broken or foreign file gives no decoder, or one that gives what it can and then ends.
TEST_F(DecoderOggTest, BadFilesGiveNoDecoderOrEndCleanly)
{
    const std::string fifo = File("pipe.ogg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const Coded* coded : {&Named("stereo.ogg"), &Named("stereo.opus")}) {
        const std::string good = ReadAll(File(coded->name));
        const std::string other = ReadAll(File(coded->make == MakeOpusDecoder ? "stereo.ogg" : "stereo.opus"));
        // Both codecs' headers fill the first two pages; the audio follows.
        const size_t page = PagesSize(good, 1);
        const size_t headers = PagesSize(good, 2);
        ASSERT_GT(page, 0u);
        ASSERT_LT(headers, good.size());
        const size_t audio = good.size() - headers;
        const struct {
            const char* name;
            std::string bytes;
            bool opens;      // the headers are whole, so a decoder must come
            double fromPart; // the least share of the frames it gives
            double toPart;   // the most
        } cases[] = {
            {"empty", "", false, 0, 0},
            {"random", RandomBytes(65536), false, 0, 0},
            {"other codec", other, false, 0, 0},
            {"first page then random", good.substr(0, page) + RandomBytes(65536), false, 0, 0},
            {"half the audio", good.substr(0, headers + audio / 2), true, 0.35, 0.55},
            {"a quarter of the audio, then random", good.substr(0, headers + audio / 4) + RandomBytes(audio), true,
             0.15, 0.3},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(coded->name) + ": " + c.name);
            const std::string path = dir_->Write(std::string("bad-") + c.name + "-" + coded->name, c.bytes);
            std::string why;
            const auto decoder = coded->make(path, why);
            if (!c.opens) {
                EXPECT_FALSE(decoder);
                EXPECT_FALSE(why.empty());
                continue;
            }
            ASSERT_TRUE(decoder) << why;
            const unsigned channels = decoder->Format().channels;
            const std::vector<float> samples = ReadToEnd(*decoder, coded->frames * 2);
            const double part = double(samples.size() / channels) / coded->frames;
            EXPECT_GE(part, c.fromPart);
            EXPECT_LE(part, c.toPart);
            EXPECT_LE(samples.size() / channels, std::max<uint64_t>(decoder->Frames(), coded->frames));
            float rest[16]{};
            EXPECT_EQ(decoder->Read(rest, 16 / channels), 0u);
        }
        for (const std::string& path : {fifo, dir_->Path(), File("gone.ogg")}) {
            SCOPED_TRACE(path);
            std::string why;
            EXPECT_FALSE(coded->make(path, why));
            EXPECT_FALSE(why.empty());
        }
    }
}

} // namespace
