#include "platform/HeaderFacts.h"
#include "platform/PcmDecoder.h"
#include "platform/ReplayGainText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// MP3 and FLAC decoded in the player's process, from files that the lame tool and GStreamer's
// FLAC encoder made of one known wave: a second of a 440 Hz sine at half scale in the left
// channel, silence in the right.

namespace {

constexpr unsigned kRate = 44100;
constexpr size_t kFrames = 44100;
constexpr double kPi = 3.14159265358979323846;
// The sine's RMS level; the lame tool's own decoder gives 0.4 dB less of its MP3, and half a
// decibel is far from any gain a decoder might wrongly apply.
const double kLevel = 0.5 / std::sqrt(2.0);
constexpr double kLevelTolerance = 0.025;

// The wave's samples as the decoders scale them: 16-bit values over 32768.
float WaveSample(size_t frame)
{
    return float(int(16383 * std::sin(2 * kPi * 440 * double(frame) / kRate))) / 32768.0f;
}

const char* const kScript = R"(
import math, struct, subprocess, sys, wave
d = sys.argv[1]
with wave.open(d + '/left.wav', 'wb') as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(44100)
    data = bytearray()
    for i in range(44100):
        data += struct.pack('<hh', int(16383 * math.sin(2 * math.pi * 440 * i / 44100)), 0)
    out.writeframes(bytes(data))
subprocess.run(['lame', '--quiet', d + '/left.wav', d + '/left.mp3'], check=True, timeout=60)
for name, caps in (('left.flac', 'audio/x-raw,format=S16LE'), ('left24.flac', 'audio/x-raw,format=S24_32LE')):
    subprocess.run(['gst-launch-1.0', '-q', 'filesrc', 'location=' + d + '/left.wav', '!', 'wavparse', '!',
                    'audioconvert', '!', caps, '!', 'flacenc', '!', 'filesink', 'location=' + d + '/' + name],
                   check=True, timeout=60)
# Six channels in the wave order, the sine's level rising by a step from each to the next.
with wave.open(d + '/six.wav', 'wb') as out:
    out.setnchannels(6)
    out.setsampwidth(2)
    out.setframerate(44100)
    data = bytearray()
    for i in range(4410):
        s = math.sin(2 * math.pi * 440 * i / 44100)
        data += struct.pack('<6h', *[int(3000 * (c + 1) * s) for c in range(6)])
    out.writeframes(bytes(data))
subprocess.run(['gst-launch-1.0', '-q', 'filesrc', 'location=' + d + '/six.wav', '!', 'wavparse', '!',
                'audioconvert', '!', 'flacenc', '!', 'filesink', 'location=' + d + '/six.flac'],
               check=True, timeout=60)
# GStreamer's LAME encoder writes no LAME header, and with xingmux only a Xing frame count.
for name, mux in (('noheader.mp3', []), ('xing.mp3', ['xingmux', '!'])):
    subprocess.run(['gst-launch-1.0', '-q', 'filesrc', 'location=' + d + '/left.wav', '!', 'wavparse', '!',
                    'audioconvert', '!', 'lamemp3enc', '!', *mux, 'filesink', 'location=' + d + '/' + name],
                   check=True, timeout=60)
)";

using Maker = std::unique_ptr<PcmDecoder> (*)(const std::string&, std::string&);

struct Codec {
    const char* file;
    Maker make;
    // How far a decoded sample may lie from the wave's: FLAC is lossless.
    float tolerance;
};

const Codec kCodecs[] = {
    {"left.mp3", MakeMp3Decoder, 0.05f},
    {"left.flac", MakeFlacDecoder, 0.0f},
    {"left24.flac", MakeFlacDecoder, 0.0f},
};

std::vector<float> ReadToEnd(PcmDecoder& decoder, size_t chunk = 1000)
{
    const unsigned channels = decoder.Format().channels;
    std::vector<float> all;
    std::vector<float> buffer(chunk * channels);
    // A bound on the loop: a decoder that never ends fails here instead of hanging.
    for (int i = 0; i < 100000; ++i) {
        const size_t got = decoder.Read(buffer.data(), chunk);
        if (got == 0)
            break;
        EXPECT_LE(got, chunk);
        all.insert(all.end(), buffer.begin(), buffer.begin() + got * channels);
    }
    return all;
}

double Rms(const std::vector<float>& samples, unsigned channel, unsigned channels)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = channel; i < samples.size(); i += channels, ++count)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

// The sine's periods: a rise through zero counts once the signal was clearly below it, so the
// coder's noise around silence counts for nothing.
size_t RisingZeroCrossings(const std::vector<float>& samples, unsigned channel, unsigned channels)
{
    size_t crossings = 0;
    bool below = false;
    for (size_t i = channel; i < samples.size(); i += channels) {
        if (samples[i] < -0.05f) {
            below = true;
        } else if (below && samples[i] > 0.05f) {
            below = false;
            ++crossings;
        }
    }
    return crossings;
}

class DecoderMp3FlacTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        const std::string script = dir_->Write("make.py", kScript);
        const std::string command = "python3 '" + script + "' '" + dir_->Path() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << "could not generate the test media";
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string File(const std::string& name) { return dir_->File(name); }
    static std::unique_ptr<PcmDecoder> Open(const Codec& codec, const std::string& path)
    {
        std::string why;
        auto decoder = codec.make(path, why);
        EXPECT_NE(decoder, nullptr) << why;
        return decoder;
    }
    static inline TempDir* dir_ = nullptr;
};

// LAME's header tells the encoder delay and the padding: what is left is the wave, sample for
// sample in time, as FLAC keeps it exactly.
TEST_F(DecoderMp3FlacTest, GivesExactlyTheFramesOfTheWaveInPlaceAndInTheirChannels)
{
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.file);
        auto decoder = Open(codec, File(codec.file));
        ASSERT_NE(decoder, nullptr);
        const DecodedFormat format = decoder->Format();
        EXPECT_EQ(format.sampleRate, kRate);
        ASSERT_EQ(format.channels, 2);
        EXPECT_EQ(format.channelMask, 0u);
        EXPECT_EQ(decoder->Frames(), kFrames);
        const std::vector<float> samples = ReadToEnd(*decoder);
        ASSERT_EQ(samples.size(), kFrames * 2);
        EXPECT_EQ(decoder->Read(std::vector<float>(8).data(), 4), 0u);

        // The tone is on the left, at its level and pitch; the right is silent.
        EXPECT_NEAR(Rms(samples, 0, 2), kLevel, kLevelTolerance);
        EXPECT_LT(Rms(samples, 1, 2), 0.005);
        EXPECT_NEAR(double(RisingZeroCrossings(samples, 0, 2)), 440.0, 2.0);

        float worst = 0;
        for (size_t i = 0; i < kFrames; ++i)
            worst = std::max(worst, std::fabs(samples[i * 2] - WaveSample(i)));
        EXPECT_LE(worst, codec.tolerance);
        // A trim off by a sample or more would match a shifted wave better than the wave.
        const auto distance = [&](int lag) {
            double sum = 0;
            for (size_t i = 100; i + 100 < kFrames; ++i) {
                const double d = samples[i * 2] - WaveSample(size_t(int(i) + lag));
                sum += d * d;
            }
            return sum;
        };
        for (int lag : {-3, -2, -1, 1, 2, 3})
            EXPECT_LT(distance(0), distance(lag)) << "lag " << lag;
    }
}

// Without LAME's header nothing tells the encoder delay and padding, which then play; the
// length is what the file holds, not a guess from its first frame.
TEST_F(DecoderMp3FlacTest, AnMp3WithoutLameHeaderCountsTheFramesItHolds)
{
    for (const char* file : {"noheader.mp3", "xing.mp3"}) {
        SCOPED_TRACE(file);
        std::string why;
        auto decoder = MakeMp3Decoder(File(file), why);
        ASSERT_NE(decoder, nullptr) << why;
        const std::vector<float> samples = ReadToEnd(*decoder);
        EXPECT_EQ(decoder->Frames(), samples.size() / 2);
        EXPECT_GE(samples.size() / 2, kFrames);
        EXPECT_LE(samples.size() / 2, kFrames + 2 * 1152 + 1105);
        EXPECT_NEAR(double(RisingZeroCrossings(samples, 0, 2)), 440.0, 3.0);
    }
}

TEST_F(DecoderMp3FlacTest, SeekLandsOnTheFrameAskedFor)
{
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.file);
        auto decoder = Open(codec, File(codec.file));
        ASSERT_NE(decoder, nullptr);
        const std::vector<float> straight = ReadToEnd(*decoder);
        ASSERT_EQ(straight.size(), kFrames * 2);
        // Forward and back, from the end the straight decode reached, on and off block edges.
        for (uint64_t frame : {uint64_t(30000), uint64_t(1), uint64_t(1152), uint64_t(22050), uint64_t(0),
                               uint64_t(kFrames - 300)}) {
            SCOPED_TRACE(frame);
            ASSERT_TRUE(decoder->Seek(frame));
            std::vector<float> after(1000 * 2);
            const size_t want = std::min<size_t>(1000, kFrames - frame);
            ASSERT_EQ(decoder->Read(after.data(), 1000), want);
            float worst = 0;
            for (size_t i = 0; i < want * 2; ++i)
                worst = std::max(worst, std::fabs(after[i] - straight[frame * 2 + i]));
            // MP3 frames overlap, and the decoder rebuilds the one before the seek: all but exact.
            EXPECT_LE(worst, codec.tolerance > 0 ? 1e-4f : 0.0f);
        }
        ASSERT_TRUE(decoder->Seek(kFrames));
        EXPECT_EQ(decoder->Read(std::vector<float>(8).data(), 4), 0u);
        EXPECT_FALSE(decoder->Seek(kFrames + 1));
    }
}

// FLAC keeps 5.1 in the wave order; a file whose speakers are others names them in a tag.
TEST_F(DecoderMp3FlacTest, AMultichannelFlacKeepsItsChannelsAndSpeakers)
{
    const std::string sides = dir_->Write("sides.flac", ReadAll(File("six.flac")));
    {
        TagLib::FLAC::File file(sides.c_str());
        file.xiphComment(true)->addField("WAVEFORMATEXTENSIBLE_CHANNEL_MASK", "0x060F");
        ASSERT_TRUE(file.save());
    }
    // A mask that does not name six speakers is passed over.
    const std::string wrong = dir_->Write("wrong.flac", ReadAll(File("six.flac")));
    {
        TagLib::FLAC::File file(wrong.c_str());
        file.xiphComment(true)->addField("waveformatextensible_channel_mask", "0x3");
        ASSERT_TRUE(file.save());
    }
    const struct {
        std::string path;
        uint32_t mask;
    } cases[] = {{File("six.flac"), 0x3F}, {sides, 0x60F}, {wrong, 0x3F}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto decoder = Open(kCodecs[1], c.path);
        ASSERT_NE(decoder, nullptr);
        ASSERT_EQ(decoder->Format().channels, 6);
        EXPECT_EQ(decoder->Format().channelMask, c.mask);
        EXPECT_EQ(decoder->Frames(), 4410u);
        const std::vector<float> samples = ReadToEnd(*decoder);
        ASSERT_EQ(samples.size(), 4410u * 6);
        for (unsigned channel = 0; channel < 6; ++channel)
            EXPECT_NEAR(Rms(samples, channel, 6) * std::sqrt(2.0) * 32768 / 3000, channel + 1.0, 0.01)
                << "channel " << channel;
    }
}

TEST_F(DecoderMp3FlacTest, ReadsTheReplayGainTags)
{
    // Names in any case, a plus sign and a decimal comma as taggers write them.
    const std::pair<const char*, const char*> tags[] = {{"REPLAYGAIN_TRACK_GAIN", "-3.50 dB"},
                                                        {"replaygain_track_peak", "0.988"},
                                                        {"ReplayGain_Album_Gain", "+1,25 dB"},
                                                        {"REPLAYGAIN_ALBUM_PEAK", " 1.002"}};
    const std::string mp3 = dir_->Write("gain.mp3", ReadAll(File("left.mp3")));
    {
        TagLib::MPEG::File file(mp3.c_str());
        for (const auto& [name, value] : tags) {
            auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
            frame->setDescription(name);
            frame->setText(value);
            file.ID3v2Tag(true)->addFrame(frame);
        }
        // Another TXXX the decoder passes over.
        auto* other = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
        other->setDescription("MusicBrainz Album Id");
        other->setText("-7");
        file.ID3v2Tag()->addFrame(other);
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
    }
    const std::string flac = dir_->Write("gain.flac", ReadAll(File("left.flac")));
    {
        TagLib::FLAC::File file(flac.c_str());
        for (const auto& [name, value] : tags)
            file.xiphComment(true)->addField(name, value);
        ASSERT_TRUE(file.save());
    }
    const GainTags tagged{-3.5, 0.988, 1.25, 1.002};
    const struct {
        Codec codec;
        std::string path;
        GainTags gain;
        // The lame tool's own analysis in its header, where there are no tags: a sine at
        // -9 dBFS RMS in one channel wants about 5 dB less (the header has 0.1 dB steps).
        bool lameTrackGain;
    } cases[] = {{kCodecs[0], mp3, tagged, false}, {kCodecs[1], flac, tagged, false},
                 {kCodecs[0], File("left.mp3"), {}, true}, {kCodecs[1], File("left.flac"), {}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto decoder = Open(c.codec, c.path);
        ASSERT_NE(decoder, nullptr);
        const GainTags gain = decoder->Gain();
        if (c.lameTrackGain) {
            ASSERT_TRUE(gain.trackGainDb.has_value());
            EXPECT_NEAR(*gain.trackGainDb, -5.3, 1.0);
        } else {
            EXPECT_EQ(gain.trackGainDb, c.gain.trackGainDb);
        }
        EXPECT_EQ(gain.trackPeak, c.gain.trackPeak);
        EXPECT_EQ(gain.albumGainDb, c.gain.albumGainDb);
        EXPECT_EQ(gain.albumPeak, c.gain.albumPeak);
        // Nothing of any gain is applied to the samples, and the tag before the audio takes
        // none of its frames.
        EXPECT_EQ(decoder->Frames(), kFrames);
        EXPECT_NEAR(Rms(ReadToEnd(*decoder), 0, 2), kLevel, kLevelTolerance);
    }
}

TEST(DecoderGainTextTest, TakesTheNumberAtTheStartOfTheValue)
{
    const struct {
        const char* text;
        std::optional<double> number;
    } cases[] = {{"-3.5 dB", -3.5}, {"+2.10 dB", 2.1}, {"2,5dB", 2.5}, {"  0.98", 0.98}, {"1e-1", 0.1},
                 {"\t-12.00dB", -12.0}, {"7", 7.0}, {".5", 0.5}, {"1.2.3", 1.2},
                 {"dB", std::nullopt}, {"", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
                 {"+", std::nullopt}, {"- 3 dB", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReplayGainText::Number(c.text), c.number);
    }
    GainTags gain;
    EXPECT_FALSE(ReplayGainText::Take("REPLAYGAIN_REFERENCE_LOUDNESS", "89 dB", gain));
    EXPECT_TRUE(ReplayGainText::Take("replaygain_track_peak", "-1", gain));
    EXPECT_EQ(gain.trackPeak, std::nullopt);
    // As comments: other names, one without a value, and a second copy of a field change nothing.
    GainTags comments;
    for (const char* comment : {"REPLAYGAIN_TRACK_GAIN=-2 dB", "REPLAYGAIN_TRACK_GAIN=-9 dB", "REPLAYGAIN_TRACK_GAINS=1",
                                "REPLAYGAIN_ALBUM_GAIN", "XREPLAYGAIN_ALBUM_PEAK=1", "replaygain_album_peak=0.5"})
        ReplayGainText::TakeComment(comment, comments);
    EXPECT_EQ(comments.trackGainDb, -2.0);
    EXPECT_EQ(comments.trackPeak, std::nullopt);
    EXPECT_EQ(comments.albumGainDb, std::nullopt);
    EXPECT_EQ(comments.albumPeak, 0.5);
}

// The player opens these files by their facts: the codec, and the length its decoder gives,
// also behind a tag longer than the bytes first read (a large cover picture).
TEST_F(DecoderMp3FlacTest, HeaderFactsTellTheCodecAndTheLengthHeard)
{
    std::ifstream in(File("left.mp3"), std::ios::binary);
    const std::string mp3((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t body = 600 * 1024;
    std::string tag = std::string("ID3\x03\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        tag += char((body >> shift) & 0x7F);
    tag += std::string(body, '\0');
    const std::string covered = dir_->Write("covered.mp3", tag + mp3);
    using MediaHeaders::AudioCodec;
    const struct {
        std::string path;
        AudioCodec codec;
    } cases[] = {
        {File("left.mp3"), AudioCodec::Mp3},
        {covered, AudioCodec::Mp3},
        {File("left.flac"), AudioCodec::Flac},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<MediaHeaders::Facts> facts = HeaderFacts(c.path);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->coded, c.codec);
        EXPECT_FALSE(facts->pcm);
        EXPECT_EQ(facts->lengthMs, 1000);
    }
}

// Each file must open as nothing, or decode what it can and then end; nothing it gives may be
// other than a number.
TEST_F(DecoderMp3FlacTest, BadFilesOpenAsNothingOrEndCleanly)
{
    std::mt19937 random(7);
    std::string noise(200000, '\0');
    for (char& c : noise)
        c = char(random());
    for (const Codec& codec : {kCodecs[0], kCodecs[1]}) {
        const std::string whole = ReadAll(File(codec.file));
        // The first two MP3 frames (the LAME header's and one of sound), or FLAC's stream header
        // and its first frames.
        const std::string head = whole.substr(0, codec.make == MakeMp3Decoder ? 2 * 418 : 4096);
        const struct {
            std::string name;
            std::string bytes;
            bool opens;
            size_t most;
        } cases[] = {
            {"empty", "", false, 0},
            {"half", whole.substr(0, whole.size() / 2), true, kFrames / 2 + 4608},
            {"noise", head + noise, true, 1000000},
            {"noise only", noise.substr(0, 3000), false, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(codec.file) + " " + c.name);
            const std::string path = dir_->Write("bad/" + c.name + "." + codec.file, c.bytes);
            std::string why;
            auto decoder = codec.make(path, why);
            if (!c.opens) {
                EXPECT_EQ(decoder, nullptr);
                EXPECT_FALSE(why.empty());
                continue;
            }
            if (!decoder)
                continue;
            const std::vector<float> samples = ReadToEnd(*decoder, 4096);
            EXPECT_LE(samples.size(), c.most * 2);
            if (c.name == "half") {
                EXPECT_GE(samples.size(), (kFrames / 2 - 4608) * 2);
            }
            for (float sample : samples)
                ASSERT_TRUE(std::isfinite(sample));
            EXPECT_EQ(decoder->Read(std::vector<float>(8).data(), 4), 0u);
            // Seeking back into what is there still works.
            if (c.name == "half") {
                ASSERT_TRUE(decoder->Seek(100));
                std::vector<float> again(200);
                EXPECT_EQ(decoder->Read(again.data(), 100), 100u);
                EXPECT_NEAR(again[0], samples[200], codec.tolerance > 0 ? 1e-4f : 0.0f);
            }
        }
    }
    std::string why;
    EXPECT_EQ(MakeMp3Decoder(File("gone.mp3"), why), nullptr);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(MakeFlacDecoder(File("gone.flac"), why), nullptr);
}

} // namespace
