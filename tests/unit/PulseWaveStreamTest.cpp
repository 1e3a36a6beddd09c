#include "platform/HeaderFacts.h"
#include "platform/PulseConnection.h"
#include "platform/PulsePcmBackend.h"
#include "support/CoreApplication.h"
#include "support/EventLoop.h"
#include "support/MediaBytes.h"
#include "support/TempDir.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

// The wave player against the real sound server (the null sink of test.sh).

namespace {

using State = MediaBackend::State;

// The sound server's account of this process's streams, one text each.
std::vector<std::string> OurStreamTexts()
{
    FILE* pipe = ::popen("pactl list sink-inputs 2>/dev/null", "r");
    if (!pipe)
        return {};
    const std::string mine = "application.process.id = \"" + std::to_string(::getpid()) + "\"";
    std::string text;
    std::array<char, 4096> buffer{};
    while (size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        text.append(buffer.data(), got);
    ::pclose(pipe);
    std::vector<std::string> ours;
    for (size_t at = text.find("Sink Input #"); at != std::string::npos;) {
        const size_t next = text.find("Sink Input #", at + 1);
        const std::string block = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (block.find(mine) != std::string::npos)
            ours.push_back(block);
        at = next;
    }
    return ours;
}

int OurStreams()
{
    return int(OurStreamTexts().size());
}

class PulsePcmBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        wave = MakePulsePcmBackend(HeaderFacts);
        wave->onEnded = [this] { ++ended; };
        ASSERT_TRUE(wave->open(dir.Write("probe.wav", WavBytes({.frames = 100}))));
        if (!RunUntil([&] { return !wave->reachable() || Connected(); }, 5000) || !wave->reachable())
            GTEST_SKIP() << "no sound server";
        ended = 0;
    }
    bool Connected()
    {
        // Playing a short file to its end proves the connection; it also warms the server.
        wave->play();
        const bool done = RunUntil([&] { return wave->state() == State::Stopped; }, 5000);
        return done && wave->errorText().empty();
    }

    TempDir dir;
    std::unique_ptr<PcmBackend> wave;
    int ended = 0;
};

TEST_F(PulsePcmBackendTest, EachSampleFormatPlaysPausesSeeksAndEndsAtItsLength)
{
    const struct {
        const char* file;
        WavSpec spec;
    } cases[] = {
        {"s16.wav", {.frames = 44100}},
        {"u8-mono.wav", {.channels = 1, .rate = 8000, .bits = 8, .frames = 8000}},
        {"s24-extensible.wav", {.format = 0xFFFE, .rate = 48000, .bits = 24, .frames = 48000}},
        {"float.wav", {.format = 3, .channels = 1, .bits = 32, .frames = 44100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ended = 0;
        ASSERT_TRUE(wave->open(dir.Write(c.file, WavBytes(c.spec)))) << wave->errorText();
        EXPECT_EQ(wave->length(), 1000);
        EXPECT_EQ(OurStreams(), 0) << "a stream while stopped";
        wave->play();
        ASSERT_TRUE(RunUntil([&] { return wave->position() >= 200; }, 15000))
            << "did not play: " << wave->errorText();
        wave->pause();
        RunUntil([] { return false; }, 100);
        const int64_t held = wave->position();
        RunUntil([] { return false; }, 300);
        EXPECT_EQ(wave->state(), State::Paused);
        EXPECT_NEAR(double(wave->position()), double(held), 5.0) << "the pause did not hold";
        EXPECT_EQ(OurStreams(), 1);
        wave->seek(600);
        EXPECT_EQ(wave->state(), State::Stopped);
        EXPECT_EQ(wave->position(), 600);
        EXPECT_EQ(OurStreams(), 0) << "a seek lets the stream go";
        QElapsedTimer clock;
        clock.start();
        wave->play();
        ASSERT_TRUE(RunUntil([&] { return wave->position() >= 650; }, 15000))
            << "stayed at " << wave->position() << " in state " << int(wave->state());
        EXPECT_LT(wave->position(), 950) << "the seek did not land at 600 ms";
        ASSERT_TRUE(RunUntil([&] { return wave->state() == State::Stopped; }, 15000))
            << "did not end: " << wave->errorText();
        EXPECT_GE(clock.elapsed(), 400 - 100) << "ended before its last 400 ms had played";
        EXPECT_EQ(wave->position(), 1000);
        EXPECT_EQ(ended, 1);
        EXPECT_TRUE(wave->errorText().empty()) << wave->errorText();
        EXPECT_EQ(OurStreams(), 0) << "a stream after the end";
    }
}

TEST_F(PulsePcmBackendTest, StopKeepsThePositionAndPlayAtTheEndEndsAtOnce)
{
    ASSERT_TRUE(wave->open(dir.Write("tone.wav", WavBytes({.frames = 88200}))));
    wave->play();
    ASSERT_TRUE(RunUntil([&] { return wave->position() >= 300; }, 15000));
    wave->stop();
    const int64_t at = wave->position();
    EXPECT_EQ(wave->state(), State::Stopped);
    EXPECT_EQ(OurStreams(), 0);
    RunUntil([] { return false; }, 200);
    EXPECT_EQ(wave->position(), at);
    EXPECT_EQ(ended, 0) << "a stop is not an end";

    wave->seek(5000);
    EXPECT_EQ(wave->position(), 2000);
    wave->play();
    ASSERT_TRUE(RunUntil([&] { return ended == 1; }, 5000));
    EXPECT_EQ(wave->state(), State::Stopped);
}

TEST_F(PulsePcmBackendTest, AFileShorterThanTheBufferPlaysToItsEnd)
{
    ASSERT_TRUE(wave->open(dir.Write("blip.wav", WavBytes({.frames = 2205}))));  // 50 ms
    wave->play();
    ASSERT_TRUE(RunUntil([&] { return ended == 1; }, 5000)) << "the drain never started it";
    EXPECT_EQ(wave->position(), 50);
}

TEST_F(PulsePcmBackendTest, AnExtensibleFilesChannelMaskNamesTheSpeakers)
{
    // Front left and right, then the two at the back: the usual four would be front left,
    // front right, centre and bass.
    ASSERT_TRUE(wave->open(dir.Write("quad.wav", WavBytes({.format = 0xFFFE, .channels = 4,
                                                          .frames = 44100, .channelMask = 0x33}))));
    wave->play();
    ASSERT_TRUE(RunUntil([&] { return wave->position() >= 100; }, 15000)) << wave->errorText();
    const std::vector<std::string> streams = OurStreamTexts();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_NE(streams[0].find("Channel Map: front-left,front-right,rear-left,rear-right"), std::string::npos)
        << streams[0];
    wave->stop();
}

TEST_F(PulsePcmBackendTest, OpenRefusesWhatTheServerCannotTakeAsItIs)
{
    EXPECT_FALSE(wave->open(dir.Write("alaw.wav", WavBytes({.format = 6, .channels = 1, .rate = 8000,
                                                             .bits = 8, .frames = 8000, .fact = 8000}))));
    EXPECT_FALSE(wave->open(dir.Write("double.wav", WavBytes({.format = 3, .channels = 1, .bits = 64}))));
    EXPECT_FALSE(wave->open(dir.Write("text.wav", "not a wave at all")));
    EXPECT_FALSE(wave->open(dir.File("missing.wav")));
    EXPECT_EQ(wave->state(), State::Closed);
    EXPECT_FALSE(wave->errorText().empty());
}

// Run alone (as ctest runs each test), the process has not reached the server yet, so the
// connection follows the variable below.
TEST(PulsePcmBackendNoServerTest, APlayWithoutAServerIsHandedBackStoppedWhereItStood)
{
    if (PulseConnection::Shared().Context())
        GTEST_SKIP() << "this process has reached the sound server already";
    EnsureCoreApplication();
    ::setenv("PULSE_SERVER", "unix:/nonexistent/quinlet-test", 1);
    TempDir dir;
    auto wave = MakePulsePcmBackend(HeaderFacts);
    int unreachable = 0;
    int ended = 0;
    wave->onUnreachable = [&] { ++unreachable; };
    wave->onEnded = [&] { ++ended; };
    ASSERT_TRUE(wave->open(dir.Write("tone.wav", WavBytes({.frames = 44100}))));
    wave->seek(300);
    wave->play();
    const bool told = RunUntil([&] { return unreachable > 0; }, 5000);
    ::unsetenv("PULSE_SERVER");
    ASSERT_TRUE(told);
    EXPECT_EQ(unreachable, 1);
    EXPECT_EQ(ended, 0) << "handed back, not ended";
    EXPECT_EQ(wave->state(), State::Stopped);
    EXPECT_EQ(wave->position(), 300);
    EXPECT_FALSE(wave->reachable());
}

} // namespace
