/*
 * Plays generated wave files through streams from MakePulseWaveStream and compares two views of
 * each: the position and callbacks the stream reports, and the text the server lists for it.
 * Nothing here may block. RunUntil keeps the event loop turning until a condition holds or its
 * time runs out, and the callbacks count ends and collect failures meanwhile.
 * PulseConnection::Shared is one object per process, so the tests that redirect it through
 * PULSE_SERVER must set the variable before the first Connect, and skip themselves if a context
 * already exists.
 */
#include "platform/HeaderFacts.h"
#include "platform/PulseConnection.h"
#include "platform/PulseVolume.h"
#include "platform/PulseWaveStream.h"
#include "support/CoreApplication.h"
#include "support/EventLoop.h"
#include "support/ServerStreams.h"
#include "support/MediaBytes.h"
#include "support/TempDir.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// The wave stream against a real sound server: the null sink of test.sh, or a private
// server that a test stops and starts again.

namespace {

// Written to be polled inside RunUntil: streams come and go at the server some time after Start or
// Stop returns, so a single reading right after either call proves little.
int OurStreams()
{
    return int(OurStreamTexts().size());
}

// Ready and Failed both end the wait, so a refused connection is reported without sitting out the
// 5 seconds. The last check then turns a failure into false, and a timeout gives false as well.
bool ConnectionSettles()
{
    PulseConnection& pulse = PulseConnection::Shared();
    pulse.Connect();
    return RunUntil([&] { return pulse.Ready() || pulse.Failed(); }, 5000) && pulse.Ready();
}

// Without readable header facts the length stays 0 and the facts stay empty. The refusal tests
// depend on this: they pass text files and missing files through here and expect a StreamFile
// back, not an error.
StreamFile FileOf(const std::string& path)
{
    StreamFile file;
    file.path = path;
    file.facts = HeaderFacts(path);
    file.lengthMs = file.facts ? file.facts->lengthMs : 0;
    return file;
}

// The condition is never true, so this lasts the full time. It runs the loop instead of sleeping,
// which gives an unwanted late callback the chance to arrive and be counted.
void Wait(int ms)
{
    RunUntil([] { return false; }, ms);
}

// Each test gets a fresh folder, stream and counters. Tests that start the stream several times
// must set `ended` back to 0 themselves, before Start, because an end may follow at once.
class PulseWaveStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        if (!ConnectionSettles())
            GTEST_SKIP() << "no sound server";
        // Reached only with a ready connection: the skip above returns from SetUp, the test body
        // is then not run, and `wave` stays null.
        wave = Make();
    }
    // The callbacks write to the fixture's counters, so two streams made here share `ended` and
    // `failures`. A test that must tell its streams apart calls MakePulseWaveStream directly and
    // sets its own handlers.
    std::unique_ptr<MediaStream> Make()
    {
        auto made = MakePulseWaveStream();
        made->onEnded = [this] { ++ended; };
        made->onFailed = [this](const StreamFailure& failure) { failures.push_back(failure); };
        return made;
    }
    StreamFile Write(const char* name, const WavSpec& spec) { return FileOf(dir.Write(name, WavBytes(spec))); }

    TempDir dir;
    std::unique_ptr<MediaStream> wave;
    int ended = 0;
    std::vector<StreamFailure> failures;
};

TEST_F(PulseWaveStreamTest, EachSampleFormatStartsPausesResumesAndEndsAtItsLength)
{
    // The frame count equals the rate in each case (44100 frames at 44100 Hz, 8000 at 8000 Hz), so
    // each file lasts 1000 ms and the same position checks fit the four sample formats.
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
        const StreamFile file = Write(c.file, c.spec);
        ASSERT_TRUE(wave->Takes(file));
        ASSERT_EQ(file.lengthMs, 1000);

        // Started paused, it waits at its position.
        ASSERT_TRUE(wave->Start(file, 0, true));
        ASSERT_TRUE(RunUntil([] { return OurStreams() == 1; }, 5000));
        Wait(300);
        EXPECT_EQ(wave->Position(), 0) << "a paused start played";
        EXPECT_NE(OurStreamTexts().at(0).find("Corked: yes"), std::string::npos);

        wave->Resume();
        ASSERT_TRUE(RunUntil([&] { return wave->Position() >= 200; }, 15000)) << "did not play";
        wave->Pause();
        // The pause needs a moment to take effect, so the position to hold is read after this wait
        // and not straight after Pause.
        Wait(100);
        const int64_t held = wave->Position();
        Wait(300);
        EXPECT_NEAR(double(wave->Position()), double(held), 5.0) << "the pause did not hold";
        // Shows that the pause came before the end of the 1000 ms file. Otherwise a position
        // standing still would only mean that the file was over.
        EXPECT_LT(held, 900);

        wave->Resume();
        ASSERT_TRUE(RunUntil([&] { return wave->Position() > held; }, 5000));
        // The stream stood still for at least 300 ms after `held` was read. A clock that ran on
        // through the pause would show held + 300 or more here, beyond the limit of held + 200.
        EXPECT_LT(wave->Position(), held + 200) << "the pause was counted as played";
        ASSERT_TRUE(RunUntil([&] { return ended > 0; }, 15000)) << "did not end at " << wave->Position();
        EXPECT_EQ(wave->Position(), 1000);
        // Leaves time for a second onEnded, which the exact count below would catch.
        Wait(100);
        EXPECT_EQ(ended, 1);
        // The message is built only when the expectation fails, and then the list has a first
        // element, so at(0) is in range.
        EXPECT_TRUE(failures.empty()) << failures.at(0).why;
        EXPECT_TRUE(RunUntil([] { return OurStreams() == 0; }, 5000)) << "a stream after the end";
    }
}

// The start frame is the position times the rate, and its byte the frame times the block:
// a start counted in channels or samples lands early, and the position shows where.
TEST_F(PulseWaveStreamTest, AStartAtSixHundredMillisecondsIsHeardFromThere)
{
    // For 600 ms the 16-bit stereo file must start at frame 600 * 44100 / 1000 = 26460, which is
    // byte 105840 at 4 bytes a frame. The 24-bit one starts at frame 28800, byte 172800 at 6 bytes
    // a frame. The server's own specification line confirms that the samples go out unconverted.
    const struct {
        const char* file;
        WavSpec spec;
        const char* serverSpec;
    } cases[] = {
        {"s16-stereo.wav", {.frames = 44100}, "Sample Specification: s16le 2ch 44100Hz"},
        {"s24-stereo.wav", {.rate = 48000, .bits = 24, .frames = 48000}, "Sample Specification: s24le 2ch 48000Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ended = 0;
        const StreamFile file = Write(c.file, c.spec);
        ASSERT_TRUE(wave->Start(file, 600, false));
        ASSERT_TRUE(RunUntil([] { return OurStreams() == 1; }, 5000));
        // Read once the stream is listed, so a little may have played already. That is why the
        // range reaches further above 600 than below it.
        const int64_t at = wave->Position();
        EXPECT_GE(at, 550);
        EXPECT_LE(at, 700);
        const std::vector<std::string> streams = OurStreamTexts();
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_NE(streams[0].find(c.serverSpec), std::string::npos) << streams[0];
        ASSERT_TRUE(RunUntil([&] { return ended > 0; }, 15000)) << "did not end at " << wave->Position();
        EXPECT_EQ(wave->Position(), 1000);
    }
}

TEST_F(PulseWaveStreamTest, AStartAtOrPastTheEndEndsAtOnceAndAStopIsNoEnd)
{
    const StreamFile file = Write("tone.wav", {.frames = 88200});
    // The file lasts 88200 / 44100 = 2 s, so these are a start exactly at the end and one 3 s past
    // it. Both are accepted, report the length as the position instead of the requested 5000, and
    // leave no stream at the server.
    for (int64_t at : {2000, 5000}) {
        ended = 0;
        ASSERT_TRUE(wave->Start(file, at, false));
        ASSERT_TRUE(RunUntil([&] { return ended > 0; }, 5000));
        EXPECT_EQ(wave->Position(), 2000);
        EXPECT_EQ(OurStreams(), 0);
    }

    ended = 0;
    ASSERT_TRUE(wave->Start(file, 0, false));
    ASSERT_TRUE(RunUntil([&] { return wave->Position() >= 300; }, 15000));
    wave->Stop();
    // The position must outlive Stop, because a caller may read it afterwards to start again from
    // the same place. It is compared once more after the stream has gone from the server.
    const int64_t at = wave->Position();
    EXPECT_TRUE(RunUntil([] { return OurStreams() == 0; }, 5000));
    Wait(200);
    EXPECT_EQ(wave->Position(), at);
    EXPECT_EQ(ended, 0) << "a stop is not an end";
    EXPECT_TRUE(failures.empty());
}

// With only 50 ms of sound the buffer never fills, so playback cannot wait for a full one.
// Draining has to set the short stream going, or the end would never come.
TEST_F(PulseWaveStreamTest, AFileShorterThanTheBufferPlaysToItsEnd)
{
    ASSERT_TRUE(wave->Start(Write("blip.wav", {.frames = 2205}), 0, false));  // 50 ms
    ASSERT_TRUE(RunUntil([&] { return ended == 1; }, 5000)) << "the drain never started it";
    EXPECT_EQ(wave->Position(), 50);
}

// An empty title falls back to the file name without its folder. The streams start paused so that
// they stay listed while their text is read, and each must be gone before the next starts, or the
// count of one could still mean the old stream.
TEST_F(PulseWaveStreamTest, TheStreamIsNamedAfterTheEntryOrTheFile)
{
    StreamFile file = Write("named.wav", {.frames = 44100});
    const struct {
        std::string title;
        std::string shown;
    } cases[] = {{"", "media.name = \"named.wav\""}, {"Evening Tune", "media.name = \"Evening Tune\""}};
    for (const auto& c : cases) {
        file.title = c.title;
        ASSERT_TRUE(wave->Start(file, 0, true));
        ASSERT_TRUE(RunUntil([] { return OurStreams() == 1; }, 5000));
        const std::string text = OurStreamTexts().at(0);
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        EXPECT_NE(text.find("media.role = \"music\""), std::string::npos) << text;
        wave->Stop();
        ASSERT_TRUE(RunUntil([] { return OurStreams() == 0; }, 5000));
    }
}

// The mask 0x33 is 0x01 + 0x02 + 0x10 + 0x20: front left, front right, back left, back right. The
// channel map has to be built from these bits, since the count of four alone would suggest other
// speakers.
TEST_F(PulseWaveStreamTest, AnExtensibleFilesChannelMaskNamesTheSpeakers)
{
    // Front left and right, then the two at the back: the usual four would be front left,
    // front right, centre and bass.
    ASSERT_TRUE(wave->Start(Write("quad.wav", {.format = 0xFFFE, .channels = 4, .frames = 44100, .channelMask = 0x33}),
                            0, false));
    ASSERT_TRUE(RunUntil([] { return OurStreams() == 1; }, 5000));
    const std::vector<std::string> streams = OurStreamTexts();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_NE(streams[0].find("Channel Map: front-left,front-right,rear-left,rear-right"), std::string::npos)
        << streams[0];
    wave->Stop();
}

// Neither Takes nor Start needs the server for these.
TEST(PulseWaveStreamTakesTest, WhatTheServerCannotTakeAsItIsIsNotTaken)
{
    EnsureCoreApplication();
    TempDir dir;
    auto wave = MakePulseWaveStream();
    const struct {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"alaw.wav", WavBytes({.format = 6, .channels = 1, .rate = 8000, .bits = 8, .frames = 8000, .fact = 8000})},
        {"double.wav", WavBytes({.format = 3, .channels = 1, .bits = 64})},
        {"text.wav", "not a wave at all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const StreamFile file = FileOf(dir.Write(c.file, c.bytes));
        EXPECT_FALSE(wave->Takes(file));
        // Start makes the same check itself, so a caller that never asked Takes gets false as
        // well.
        EXPECT_FALSE(wave->Start(file, 0, false));
    }
    EXPECT_FALSE(wave->Takes(FileOf(dir.File("missing.wav"))));
    // The counterpart to the refusals: a Takes that turned down everything would pass the checks
    // above but fail here.
    EXPECT_TRUE(wave->Takes(FileOf(dir.Write("s16.wav", WavBytes({.frames = 100})))));
}

// Run alone (as ctest runs each test), the process has not reached a server yet, so the
// connection follows the variable below. It keeps trying: once the server is named, it
// finds it by itself.
TEST(PulseWaveStreamNoServerTest, WithoutAServerStartRefusesUntilTheConnectionFindsOne)
{
    PulseConnection& pulse = PulseConnection::Shared();
    if (pulse.Context())
        GTEST_SKIP() << "this process has reached the sound server already";
    const char* server = std::getenv("PULSE_SERVER");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string real = server ? server : "";
    EnsureCoreApplication();
    TempDir dir;
    ::setenv("PULSE_SERVER", "unix:/nonexistent/quinlet-test", 1);
    pulse.Connect();
    ASSERT_TRUE(RunUntil([&] { return pulse.Failed(); }, 5000));
    EXPECT_FALSE(pulse.Ready());
    auto wave = MakePulseWaveStream();
    const StreamFile file = FileOf(dir.Write("tone.wav", WavBytes({.frames = 44100})));
    EXPECT_FALSE(wave->Start(file, 300, false));

    if (real.empty())
        GTEST_SKIP() << "no sound server to come back to";
    ::setenv("PULSE_SERVER", real.c_str(), 1);
    // Connect is not called a second time. Only the variable has changed, so becoming ready shows
    // that the failed connection retries and reads the new server name.
    ASSERT_TRUE(RunUntil([&] { return pulse.Ready(); }, 10000)) << "the connection did not try again";
    EXPECT_FALSE(pulse.Failed());
    int ended = 0;
    wave->onEnded = [&] { ++ended; };
    // The same object that was refused earlier is started now, so a refusal must leave it usable.
    // From 300 ms, 700 ms are left to play.
    ASSERT_TRUE(wave->Start(file, 300, false));
    EXPECT_TRUE(RunUntil([&] { return ended == 1; }, 15000));
}

// A sound server of the test's own, which it stops and starts again on the same socket.
class PrivateServer {
public:
    // Prepares the runtime folder and the start script once, so that Start can be called
    // repeatedly with the same socket. The script opens that socket to clients without a cookie
    // and makes a null sink the default, so no sound hardware is needed.
    explicit PrivateServer(const TempDir& dir) : dir_(dir)
    {
        ::mkdir((dir_.Path() + "/runtime").c_str(), 0700);
        dir_.Write("test.pa", "load-module module-native-protocol-unix auth-anonymous=1 socket=" + Socket() +
                                  "\nload-module module-null-sink sink_name=private_null norewinds=1"
                                  "\nset-default-sink private_null\n");
    }
    ~PrivateServer() { Stop(); }
    std::string Socket() const { return dir_.Path() + "/native"; }
    // Returns true only when the server answers, not merely when its process exists. Needs a
    // QCoreApplication, and leaves the caller to decide whether false means a skip or a failure.
    bool Start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Home and runtime folder point into the temporary folder, so the server neither reads nor
        // changes the user's own sound settings.
        environment.insert("HOME", QString::fromStdString(dir_.Path()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.Path() + "/runtime"));
        // Off the session bus, where the tests' server holds the name.
        for (const char* name : {"PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"})
            environment.remove(name);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // `-n` with `-F` replaces the default script by the one written above. Without
        // daemonizing, the server stays the direct child of process_, which is what lets Stop end
        // it, and the idle time of -1 keeps it up while no client is connected.
        process_.start("pulseaudio", {"-n", "-F", QString::fromStdString(dir_.File("test.pa")), "--daemonize=no",
                                      "--exit-idle-time=-1", "--use-pid-file=no",
                                      "--log-target=file:" + QString::fromStdString(dir_.File("pulse.log"))});
        if (!process_.waitForStarted(5000))
            return false;
        // The variable is set for this one command, so the polling reaches the private socket
        // while the test process still has its own PULSE_SERVER.
        const std::string info = "PULSE_SERVER=unix:" + Socket() + " pactl info >/dev/null 2>&1";
        if (RunUntil([&] { return std::system(info.c_str()) == 0; }, 10000))
            return true;
        std::fprintf(stderr, "the private sound server did not start:\n%s\n", ReadAll(dir_.File("pulse.log")).c_str());
        return false;
    }
    // May be called repeatedly: a server that is not running is left alone, so the destructor can
    // follow an explicit Stop. Waiting for the exit matters, because a restart uses the same
    // process_ and socket. A server that ignores the polite request for 5 seconds is killed.
    void Stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

private:
    // Only a reference, so the TempDir must be declared before the server and outlive it.
    const TempDir& dir_;
    QProcess process_;
};

// Run alone, the process's one connection goes to the private server.
TEST(PulseWaveStreamRestartTest, TheServerRestartedWhileAWavePlaysLosesTheOutputAndComesBack)
{
    PulseConnection& pulse = PulseConnection::Shared();
    if (pulse.Context())
        GTEST_SKIP() << "this process has reached a sound server already";
    EnsureCoreApplication();
    TempDir dir;
    PrivateServer server(dir);
    if (!server.Start())
        GTEST_SKIP() << "no pulseaudio to start";
    const char* before = std::getenv("PULSE_SERVER");
    const std::string restore = before ? before : "";
    ::setenv("PULSE_SERVER", ("unix:" + server.Socket()).c_str(), 1);
    // A destructor does the restoring because a failed ASSERT returns from the test at once. A
    // variable that was not set before is removed again instead of being left empty.
    struct Restore {
        std::string value;
        ~Restore() { value.empty() ? ::unsetenv("PULSE_SERVER") : ::setenv("PULSE_SERVER", value.c_str(), 1); }
    } restoreAtEnd{restore};
    ASSERT_TRUE(ConnectionSettles());

    auto volume = MakePulseVolume();
    int volumeChanges = 0;
    volume->onChanged = [&] { ++volumeChanges; };
    // The returned value is ignored. What counts is onChanged, which tells that the sink's volume
    // has arrived; the test sets a volume only after that.
    volume->GetVolume();
    ASSERT_TRUE(RunUntil([&] { return volumeChanges > 0; }, 5000)) << "the sink's volume never came";
    EXPECT_EQ(volume->SetVolume(0x80008000u), WaveOut::kNoError);

    auto wave = MakePulseWaveStream();
    int ended = 0;
    std::vector<StreamFailure> failures;
    wave->onEnded = [&] { ++ended; };
    wave->onFailed = [&](const StreamFailure& failure) { failures.push_back(failure); };
    // Four seconds long, so that most of it is still unplayed when the server goes at about 300 ms
    // and the loss cannot be taken for an end.
    const StreamFile file = FileOf(dir.Write("long.wav", WavBytes({.frames = 44100 * 4})));
    ASSERT_TRUE(wave->Start(file, 0, false));
    ASSERT_TRUE(RunUntil([&] { return wave->Position() >= 300; }, 15000));

    server.Stop();
    ASSERT_TRUE(RunUntil([&] { return !failures.empty(); }, 5000)) << "the loss went unheard";
    // outputLost marks a failure of the sound output. The position is kept, and the test uses it
    // to continue from there on the restarted server.
    EXPECT_TRUE(failures[0].outputLost);
    EXPECT_EQ(ended, 0);
    const int64_t at = wave->Position();
    EXPECT_GE(at, 300);
    EXPECT_TRUE(pulse.Failed());
    EXPECT_FALSE(wave->Start(file, at, false)) << "a start without a server";
    EXPECT_EQ(volume->SetVolume(0x40004000u), WaveOut::kNoDriver);

    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(RunUntil([&] { return pulse.Ready(); }, 10000)) << "the connection did not come back";
    ASSERT_TRUE(wave->Start(file, at, false));
    ASSERT_TRUE(RunUntil([&] { return wave->Position() >= at + 200; }, 15000)) << "did not play again";
    EXPECT_EQ(OurStreams(), 1);
    // Still the one failure from the loss: neither the refused Start nor the reconnection reported
    // another.
    EXPECT_EQ(failures.size(), 1u);

    // The volume follows the new server too: its sink is found and takes a new volume.
    ASSERT_TRUE(RunUntil([&] { return volume->SetVolume(0x40004000u) == WaveOut::kNoError; }, 5000));
    // 0x4000 in each half of the volume is 16384 of 65536, a quarter. The space before 25 keeps a
    // reading such as 125% from matching, and pactl follows the PULSE_SERVER set above to the
    // private server.
    EXPECT_TRUE(RunUntil([] { return std::system("pactl get-sink-volume @DEFAULT_SINK@ | grep -q ' 25%'") == 0; },
                         5000));
    wave->Stop();
}

// The drain's answer may come on the loop thread just as the owner lets the stream go, or
// the owner may let it go from its onEnded: nothing of it runs afterwards. Under
// AddressSanitizer a late callback is a use after free.
TEST_F(PulseWaveStreamTest, AStreamDestroyedAsItsDrainCompletesLeavesNothingBehind)
{
    // A long stream keeps the sink running, so that each short one starts at once.
    auto busy = Make();
    ASSERT_TRUE(busy->Start(Write("busy.wav", {.frames = 44100 * 60}), 0, false));
    const StreamFile blip = Write("blip.wav", {.frames = 441 * 3});  // 30 ms
    int endsHeard = 0;
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<MediaStream> tiny = MakePulseWaveStream();
        // Even rounds destroy the stream from inside its own onEnded. Odd rounds destroy it from
        // outside, once it has ended or reached a position between 21 and 29 of its 30 ms, so that
        // the moment falls on either side of the drain's answer.
        const bool fromHandler = i % 2 == 0;
        int endsThis = 0;
        tiny->onEnded = [&] {
            ++endsHeard;
            ++endsThis;
            if (fromHandler)
                tiny.reset();
        };
        ASSERT_TRUE(tiny->Start(blip, 0, false));
        if (fromHandler) {
            ASSERT_TRUE(RunUntil([&] { return !tiny; }, 5000));
        } else {
            // At the last frames, a little earlier or later each time.
            ASSERT_TRUE(RunUntil([&] { return endsThis > 0 || tiny->Position() >= 20 + i % 10; }, 5000));
            tiny.reset();
        }
        Wait(i % 5);
    }
    Wait(200);
    // The 25 even rounds cannot finish without hearing their end. An odd round may be destroyed
    // before its end comes, so more than 25 is possible but not required.
    EXPECT_GE(endsHeard, 25);
    busy->Stop();
    EXPECT_TRUE(RunUntil([] { return OurStreams() == 0; }, 5000)) << "streams left on the server";
    EXPECT_TRUE(failures.empty());
}

} // namespace

// A wave of the same layout follows in the same stream: one stream on the server, an advance
// once the second is heard, its position from its own start, then one end; another layout is
// not taken.
TEST_F(PulseWaveStreamTest, AWaveOfTheSameLayoutFollowsInTheSameStream)
{
    int advanced = 0;
    int64_t atAdvance = -1;
    wave->onAdvanced = [&] {
        ++advanced;
        // Read inside the callback, to catch the position at the handover itself. It must already
        // count from the second file's start: a position running on from the first would be 500 or
        // more, not below 200.
        atAdvance = wave->Position();
    };
    ASSERT_TRUE(wave->Gapless());
    const StreamFile first = Write("first.wav", {.frames = 22050});    // 500 ms
    StreamFile second = Write("second.wav", {.frames = 44100});        // 1 s
    second.title = "Second";
    const StreamFile other = Write("other.wav", {.rate = 48000, .frames = 48000});
    ASSERT_TRUE(wave->Start(first, 0, false));
    EXPECT_FALSE(wave->Queue(other)) << "another rate was queued";
    ASSERT_TRUE(wave->Queue(second));
    // Waits for either event, so that a wrong end shows up at once in the checks below and not as
    // a timeout.
    ASSERT_TRUE(RunUntil([&] { return advanced > 0 || ended > 0; }, 5000));
    EXPECT_EQ(advanced, 1);
    EXPECT_EQ(ended, 0) << "the first file ended instead of handing over";
    EXPECT_LT(atAdvance, 200);
    EXPECT_EQ(OurStreams(), 1);
    ASSERT_TRUE(RunUntil([&] { return OurStreamTexts().size() == 1 &&
                                      OurStreamTexts()[0].find("\"Second\"") != std::string::npos; }, 3000))
        << "the stream is not named after the file heard";
    ASSERT_TRUE(RunUntil([&] { return ended > 0; }, 5000));
    EXPECT_EQ(ended, 1);
    // The length of the second file alone, not the 1500 ms of both together.
    EXPECT_EQ(wave->Position(), 1000);
    EXPECT_TRUE(failures.empty());
}

TEST_F(PulseWaveStreamTest, AReadiedWaveHoldsNoServerStreamAndPlaysFromWhatItOpened)
{
    const struct {
        const char* what;
        int64_t readied;
        int64_t start;
        bool removed;  // the file goes after it was readied
    } cases[] = {
        {"started where it was readied, its file gone meanwhile", 600, 600, true},
        {"started elsewhere", 0, 600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ended = 0;
        const StreamFile file = Write("readied.wav", {.frames = 44100});
        // Prepare opens the file ahead of Start but must not create a server stream, which the
        // count after the wait confirms. The second case readies position 0 and starts at 600, so
        // Start has to move away from the readied place.
        wave->Prepare(file, c.readied);
        Wait(300);
        EXPECT_EQ(OurStreams(), 0) << "readied, nothing stands at the server";
        if (c.removed) {
            // An unlinked file stays readable through a descriptor that is already open. The Start
            // below can therefore succeed only with what Prepare opened, as the path no longer
            // leads anywhere.
            ASSERT_EQ(::unlink(file.path.c_str()), 0);
        }
        ASSERT_TRUE(wave->Start(file, c.start, false));
        ASSERT_TRUE(RunUntil([] { return OurStreams() == 1; }, 5000));
        const int64_t at = wave->Position();
        EXPECT_GE(at, c.start - 50);
        EXPECT_LE(at, c.start + 100);
        ASSERT_TRUE(RunUntil([&] { return ended > 0; }, 15000)) << "did not end at " << wave->Position();
        EXPECT_EQ(wave->Position(), 1000);
        EXPECT_TRUE(failures.empty());
    }
}
