/*
 * Checks how decoded audio reaches the sound server, first at the source that opens a decoder,
 * seeks and applies gain, then through a whole stream. Decoders holds a table of invented files,
 * and the opener it hands out builds a FakeDecoder for a known path, so no audio file is needed.
 * The seeks of every such decoder go into one shared list, which shows where playback started. The
 * source tests need no server; the stream tests need one and an event loop, and are skipped when
 * it is not available.
 */
#include "platform/PcmSource.h"
#include "platform/PulseConnection.h"
#include "platform/PulseWaveStream.h"
#include "support/CoreApplication.h"
#include "support/EventLoop.h"
#include "support/ServerStreams.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

// Coded music through the wave player: a decoder of the tests' own stands in for the real
// ones, so that what is checked here is the stream around it.

namespace {

// What a FakeDecoder reports and plays; by default one second of stereo at 44100 frames a second.
struct FakeFile {
    uint32_t rate = 44100;
    uint16_t channels = 2;
    uint64_t frames = 44100;
    // Every sample has this value, so any single sample shows the gain that was applied.
    float value = 0.5f;
    GainTags gain{};
    // False makes the opener return null, as for a file its decoder refuses.
    bool opens = true;
};

class FakeDecoder final : public PcmDecoder {
public:
    // The file is copied, but seeks is kept by reference, so its owner must outlive the decoder.
    FakeDecoder(const FakeFile& file, std::vector<uint64_t>& seeks) : file_(file), seeks_(seeks) {}
    DecodedFormat Format() const override { return {file_.rate, file_.channels, 0}; }
    uint64_t Frames() const override { return file_.frames; }
    GainTags Gain() const override { return file_.gain; }
    // The position just past the last frame is accepted, and the next Read then returns 0. Every
    // request is recorded, a refused one included.
    bool Seek(uint64_t frame) override
    {
        seeks_.push_back(frame);
        at_ = frame;
        return frame <= file_.frames;
    }
    size_t Read(float* out, size_t frames) override
    {
        // Counts are in frames, so the buffer must hold frames times channels floats. Near the end
        // fewer come back: at frame 44000 of 44100 a request for 512 gives 100, and the next gives
        // 0. The subtraction is unsigned, so at_ must not be past the end here.
        const size_t n = size_t(std::min<uint64_t>(frames, file_.frames - at_));
        std::fill(out, out + n * file_.channels, file_.value);
        at_ += n;
        return n;
    }

private:
    FakeFile file_;
    std::vector<uint64_t>& seeks_;
    uint64_t at_ = 0;
};

class Decoders {
public:
    // Registers the file under its path and returns the matching StreamFile, its length worked out
    // from frames and rate: 22050 frames at 44100 make 500 ms. Adding the same path again replaces
    // the earlier file.
    StreamFile Add(const std::string& path, const FakeFile& file)
    {
        files_[path] = file;
        StreamFile stream;
        stream.path = path;
        stream.facts = MediaHeaders::Facts{};
        stream.facts->lengthMs = int64_t(file.frames * 1000 / file.rate);
        stream.facts->coded = MediaHeaders::AudioCodec::Vorbis;
        stream.lengthMs = stream.facts->lengthMs;
        return stream;
    }
    OpenDecoder Open()
    {
        // The path is looked up when a file is opened, not when this function is made, so files
        // added later are found too. The fixture depends on that, as it calls Open before a test
        // adds anything. The function holds this, so Decoders must outlive it.
        return [this](const std::string& path, MediaHeaders::AudioCodec) -> std::unique_ptr<PcmDecoder> {
            const auto found = files_.find(path);
            if (found == files_.end() || !found->second.opens)
                return nullptr;
            return std::make_unique<FakeDecoder>(found->second, seeks);
        };
    }
    // Shared by all decoders made here, in the order of their calls.
    std::vector<uint64_t> seeks;

private:
    std::map<std::string, FakeFile> files_;
};

TEST(PcmSourceTest, DecodedSamplesComeAtTheLoudnessTheTagsAskFor)
{
    Decoders decoders;
    FakeFile quiet;
    quiet.value = 0.5f;
    // A gain in dB is a factor of 10^(dB/20), here 0.5, so the samples of 0.5 come out as 0.25.
    quiet.gain.trackGainDb = -6.0206;  // half
    quiet.gain.albumGainDb = 20.0;
    // The album's 20 dB would be a factor of 10, but a peak of 0.5 allows only 1 / 0.5 = 2 before
    // full scale, so 0.5 comes out as 1.0.
    quiet.gain.albumPeak = 0.5;  // at most twice
    const StreamFile tagged = decoders.Add("/music/tagged.ogg", quiet);
    const struct {
        const char* what;
        StreamFile::Gain gain;
        float sample;
    } cases[] = {
        {"track", StreamFile::Gain::Track, 0.25f},
        {"album, held at the peak", StreamFile::Gain::Album, 1.0f},
        {"none", StreamFile::Gain::None, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamFile file = tagged;
        file.gain = c.gain;
        std::optional<PcmOpened> opened = OpenPcm(file, 0, decoders.Open());
        ASSERT_TRUE(opened && opened->source);
        EXPECT_EQ(opened->spec.format, PA_SAMPLE_FLOAT32NE);
        EXPECT_EQ(opened->spec.rate, 44100u);
        EXPECT_EQ(opened->spec.channels, 2);
        std::vector<float> samples(2 * 100);
        // Read takes and returns bytes: 100 stereo frames are 200 floats, or 800 bytes.
        ASSERT_EQ(opened->source->Read(samples.data(), samples.size() * sizeof(float)), samples.size() * sizeof(float));
        EXPECT_NEAR(samples.front(), c.sample, 1e-3);
        EXPECT_NEAR(samples.back(), c.sample, 1e-3);
    }
}

TEST(PcmSourceTest, AStartLandsOnItsFrameAndOneAtTheEndHasNothingToPlay)
{
    Decoders decoders;
    const StreamFile file = decoders.Add("/music/a.ogg", {.rate = 48000, .frames = 48000});
    // At 48 frames a millisecond, 600 ms is frame 28800, which must be the only seek so far.
    std::optional<PcmOpened> opened = OpenPcm(file, 600, decoders.Open());
    ASSERT_TRUE(opened && opened->source);
    EXPECT_EQ(opened->startMs, 600);
    EXPECT_EQ(decoders.seeks, std::vector<uint64_t>{28800});
    // The file is exactly 1000 ms long. Starting there is still a successful open, marked by
    // atEnd, and so differs from a failure, which gives no value.
    opened = OpenPcm(file, 1000, decoders.Open());
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->atEnd);
    EXPECT_EQ(OpenPcm(file, 0, {}), std::nullopt) << "opened without decoders";
}

class PulseDecodedStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        PulseConnection& pulse = PulseConnection::Shared();
        pulse.Connect();
        // Waiting for failure as well ends the wait early when there is no server. A skip leaves
        // SetUp here, with stream still null, and the test body does not run.
        if (!RunUntil([&] { return pulse.Ready() || pulse.Failed(); }, 5000) || !pulse.Ready())
            GTEST_SKIP() << "no sound server";
        stream = MakePulseWaveStream(decoders.Open());
        stream->onEnded = [this] { ++ended; };
        stream->onAdvanced = [this] { ++advanced; };
        stream->onFailed = [this](const StreamFailure& failure) { failures.push_back(failure); };
    }

    // Declared before stream because members are destroyed in reverse order: the stream goes
    // first, while the decoder table it calls into still exists.
    Decoders decoders;
    std::unique_ptr<MediaStream> stream;
    int ended = 0;
    int advanced = 0;
    std::vector<StreamFailure> failures;
};

TEST_F(PulseDecodedStreamTest, CodedMusicPlaysAsFloatsFromItsStartToItsEnd)
{
    const StreamFile file = decoders.Add("/music/one.ogg", {.frames = 44100});
    ASSERT_TRUE(stream->Takes(file));
    ASSERT_TRUE(stream->Start(file, 500, false));
    ASSERT_TRUE(RunUntil([] { return OurStreamTexts().size() == 1; }, 5000));
    EXPECT_NE(OurStreamTexts().at(0).find("float32le 2ch 44100Hz"), std::string::npos) << OurStreamTexts().at(0);
    // The position counts from the start of the file, not of playback, so it is near 500 at once.
    EXPECT_GE(stream->Position(), 450);
    ASSERT_TRUE(RunUntil([&] { return ended > 0; }, 10000)) << "did not end at " << stream->Position();
    EXPECT_EQ(stream->Position(), 1000);
    EXPECT_TRUE(failures.empty());
    // The start at 500 ms is frame 22050, reached by one seek.
    EXPECT_EQ(decoders.seeks, std::vector<uint64_t>{22050});
}

TEST_F(PulseDecodedStreamTest, AFileOfTheSameFormatFollowsInTheSameStreamAndAnotherDoesNot)
{
    const StreamFile first = decoders.Add("/music/first.ogg", {.frames = 22050});
    const StreamFile second = decoders.Add("/music/second.ogg", {.frames = 44100});
    const StreamFile mono = decoders.Add("/music/mono.ogg", {.channels = 1, .frames = 44100});
    FakeFile broken;
    broken.opens = false;
    const StreamFile refused = decoders.Add("/music/broken.ogg", broken);
    ASSERT_TRUE(stream->Start(first, 0, false));
    // The running stream has a fixed sample format, rate and channel count, so a mono file cannot
    // follow a stereo one in it. Neither this refusal nor the next may spoil the stream, as the
    // queueing after them must still succeed.
    EXPECT_FALSE(stream->Queue(mono)) << "another layout was queued";
    EXPECT_FALSE(stream->Queue(refused)) << "a file its decoder refuses was queued";
    ASSERT_TRUE(stream->Queue(second));
    // Waiting for either event lets a wrong end show up at once in the checks below instead of
    // running into the time limit.
    ASSERT_TRUE(RunUntil([&] { return advanced > 0 || ended > 0; }, 5000));
    EXPECT_EQ(advanced, 1);
    EXPECT_EQ(ended, 0) << "the first file ended instead of handing over";
    ASSERT_TRUE(RunUntil([&] { return ended > 0; }, 5000));
    // The position starts again with the second file: its own 1000 ms, not the 1500 ms of both
    // together.
    EXPECT_EQ(stream->Position(), 1000);
    EXPECT_TRUE(failures.empty());
    // A file whose decoder refuses it is left to another way of playing.
    EXPECT_FALSE(stream->Start(refused, 0, false));
}

}  // namespace
