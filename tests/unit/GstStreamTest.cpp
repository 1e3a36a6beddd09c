/*
 * Drives the stream and the file check from the test's own thread, turning the event loop until a
 * callback or a position shows that something has happened. The media is generated once per suite,
 * and each test's streams report into the fixture's counters, which loops that expect an outcome
 * reset for each case. That nothing more arrives is shown by running the loop for a fixed time and
 * looking at the counters again. Sinks named by the tests stand in for a lost output and a stuck
 * teardown, and two tests capture the sound to a WAV file and measure its loudness.
 */
#include "core/Turns.h"
#include "platform/GstFileCheck.h"
#include "platform/GstMediaStream.h"
#include "platform/GstWorker.h"
#include "support/CoreApplication.h"
#include "support/EventLoop.h"
#include "support/GstTestSinks.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The GStreamer stream and file check on media made by tests/system/media.py, into clocked
// fakesinks (no sound server or display needed) or the test's own sinks.

namespace {

class GstStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureCoreApplication();
        RegisterTestSinks();
        dir_ = new TempDir;
        const std::string script =
            "import sys; sys.path.insert(0, '" QUINLET_SOURCE_DIR "/tests/system'); import media; "
            "d = sys.argv[1]; "
            "media.make_wav(d + '/tone.wav', 2.5, 440); media.make_wav(d + '/short.wav', 1.0, 660); "
            "media.make_midi(d + '/tune.mid'); media.make_avi(d + '/clip.avi', 3.0); "
            "media.make_mpg(d + '/clip.mpg', 3.0); media.make_mpg(d + '/vcd.dat', 2.0); "
            "media.make_mpg(d + '/short.mpg', 1.0); media.make_mp3(d + '/tone.mp3', 3.0); "
            "print(media.midi_seconds())";
        // The shell hands back only an exit status, so the MIDI length that the script prints goes
        // through a file in the same directory.
        const std::string command = "python3 -c \"" + script + "\" '" + dir_->Path() + "' > '" +
                                    dir_->Path() + "/midi_seconds.txt'";
        ASSERT_EQ(std::system(command.c_str()), 0) << "could not generate the test media";
        // The printed value is in seconds and kept in milliseconds, so 2.5 would become 2500. It
        // sets the expected length of tune.mid, which is therefore not written down here.
        midiMs_ = int64_t(std::stod(ReadAll(dir_->File("midi_seconds.txt"))) * 1000);
    }

    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    static std::string File(const std::string& name) { return dir_->File(name); }

    // A stream whose outcomes the test counts.
    std::unique_ptr<GstMediaStream> MakeStream(const std::string& audioSink = "fakesink")
    {
        // The audio sink may be a single element name or a whole chain with its own links, as the
        // capturing tests pass.
        auto stream = std::make_unique<GstMediaStream>(GstSinks{audioSink, "fakesink"});
        // The callbacks write to the fixture, so a stream must not outlive it. Each test holds its
        // stream in a local variable, which is destroyed first.
        stream->onEnded = [this] { ++ended; };
        stream->onFailed = [this](const StreamFailure& failure) {
            ++failed;
            lastFailure = failure;
        };
        return stream;
    }

    static StreamFile Entry(const std::string& name) { return {File(name), "", std::nullopt, 0}; }

    // Runs the loop until the stream answers from its pipeline, which moves on from where it
    // was asked to start; the first such answer.
    static int64_t FirstMove(const GstMediaStream& stream, int64_t from)
    {
        int64_t now = from;
        // The predicate stores each position it reads, so the value returned is the one that ended
        // the wait. If nothing moves for 15 seconds, the result is the starting point itself.
        RunUntil([&] { return (now = stream.Position()) != from; }, 15000);
        return now;
    }

    // GoogleTest builds a new fixture for each test, so the counts start at zero there. Only loops
    // within one test have to reset them.
    int ended = 0;
    int failed = 0;
    StreamFailure lastFailure;

    static inline TempDir* dir_ = nullptr;
    static inline int64_t midiMs_ = 0;
};

// Turns the asynchronous check into a plain call by running the loop until the callback has filled
// the answer. The wait is longer than the check's own time limit, so a check that gives up by
// itself still delivers its reason. With no answer at all, the test fails and gets a result that
// does not play.
FileCheck::Result CheckNow(GstFileCheck& check, const std::string& path)
{
    std::optional<FileCheck::Result> answer;
    check.Check(path, [&](const FileCheck::Result& result) { answer = result; });
    EXPECT_TRUE(RunUntil([&] { return answer.has_value(); }, GstFileCheck::kOpenTimeoutMs + 10000))
        << "no answer for " << path;
    return answer.value_or(FileCheck::Result{false, 0, "no answer"});
}

TEST_F(GstStreamTest, FileCheck_KnowsTheLengthOfEachMediaType)
{
    // An MPEG program stream's length is the demuxer's estimate from its clock references;
    // it falls short of the last frame (by 23 to 143 ms on these clips).
    const struct {
        // vcd.dat comes from the same generator as the .mpg clips, so it gets their wider
        // tolerance.
        const char* file;
        int64_t lengthMs;
        int64_t toleranceMs;
    } cases[] = {
        {"tone.wav", 2500, 10},
        {"tune.mid", midiMs_, 100},
        {"clip.avi", 3000, 100},
        {"clip.mpg", 3000, 150},
        {"vcd.dat", 2000, 150},
    };
    // One checker serves all the cases in turn, so each check also runs on an object that has
    // already answered.
    GstFileCheck check;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const FileCheck::Result result = CheckNow(check, File(c.file));
        EXPECT_TRUE(result.plays) << result.why;
        EXPECT_NEAR(double(result.lengthMs), double(c.lengthMs), double(c.toleranceMs));
    }
}

TEST_F(GstStreamTest, FileCheck_FailsInBoundedTimeForMissingAndBrokenFiles)
{
    const struct {
        const char* file;
        std::string bytes;  // nothing written when empty
    } cases[] = {
        {"missing.wav", ""},
        {"text.mpg", std::string(4000, 'x') + "\nnot media at all\n"},
        {"zeros.avi", std::string(65536, '\0')},
        {"truncated.wav", "RIFF\x24\x00\x00\x00WAVEfmt "},
        {"noise.mid", [] {
             // The noise comes from a fixed seed, so every run writes the same bytes. Unsigned
             // arithmetic wraps by definition, and the shift takes the higher bits because the low
             // bits of such a generator repeat quickly.
             std::string noise(32768, '\0');
             unsigned seed = 12345;
             for (char& c : noise)
                 c = char((seed = seed * 1103515245u + 12345u) >> 16);
             return noise;
         }()},
    };
    GstFileCheck check;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = c.bytes.empty() ? File(c.file) : dir_->Write(c.file, c.bytes);
        QElapsedTimer clock;
        clock.start();
        const FileCheck::Result result = CheckNow(check, path);
        // This margin is smaller than the extra wait inside CheckNow, so a check that answers a
        // little late is reported here as slow and not as missing.
        EXPECT_LT(clock.elapsed(), GstFileCheck::kOpenTimeoutMs + 2000) << "the check did not give up";
        EXPECT_FALSE(result.plays);
        EXPECT_FALSE(result.why.empty());
        EXPECT_EQ(result.lengthMs, 0);
    }
}

TEST_F(GstStreamTest, FileCheck_ALaterCheckOrACancelDropsTheEarlierAnswer)
{
    GstFileCheck check;
    int first = 0;
    std::optional<FileCheck::Result> second;
    check.Check(File("clip.avi"), [&](const FileCheck::Result&) { ++first; });
    // The second check is asked for before the loop runs again. The two files differ in length,
    // 3000 against 2500 ms, so the length tells which of them was answered.
    check.Check(File("tone.wav"), [&](const FileCheck::Result& result) { second = result; });
    ASSERT_TRUE(RunUntil([&] { return second.has_value(); }, 15000));
    EXPECT_NEAR(double(second->lengthMs), 2500.0, 10.0) << "the answer is not the later file's";
    int cancelled = 0;
    check.Check(File("tune.mid"), [&](const FileCheck::Result&) { ++cancelled; });
    check.Cancel();
    // A predicate that is never true makes RunUntil turn the loop for the whole time, which gives
    // a dropped answer the chance to turn up wrongly.
    RunUntil([] { return false; }, 1500);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(cancelled, 0);
}

TEST_F(GstStreamTest, AdvancesAndEndsAtItsLength)
{
    const struct {
        const char* file;
        int64_t lengthMs;
        int64_t toleranceMs;
    } cases[] = {
        {"short.wav", 1000, 50},
        {"short.mpg", 1000, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ended = failed = 0;
        auto stream = MakeStream();
        ASSERT_TRUE(stream->Start(Entry(c.file), 0, false));
        // Seeing the position pass 300 ms before any end shows that the file is played against the
        // clock and not rushed through.
        EXPECT_TRUE(RunUntil([&] { return stream->Position() >= 300 || ended; }, 15000));
        EXPECT_EQ(ended, 0) << "ended before it was seen to play";
        ASSERT_TRUE(RunUntil([&] { return ended > 0 || failed > 0; }, 15000))
            << "still playing at " << stream->Position();
        EXPECT_EQ(failed, 0) << lastFailure.why;
        EXPECT_NEAR(double(stream->Position()), double(c.lengthMs), double(c.toleranceMs));
        // A second report of the same end would arrive in this time and raise the count to 2.
        RunUntil([] { return false; }, 300);
        EXPECT_EQ(ended, 1);
    }
}

TEST_F(GstStreamTest, PauseAndResumeKeepThePosition)
{
    auto stream = MakeStream();
    ASSERT_TRUE(stream->Start(Entry("tone.wav"), 0, false));
    ASSERT_TRUE(RunUntil([&] { return stream->Position() >= 300; }, 15000));
    stream->Pause();
    // Read straight after Pause: the position has to stand still from that moment, not from
    // whenever the pipeline gets round to pausing.
    const int64_t held = stream->Position();
    RunUntil([] { return false; }, 500);
    EXPECT_EQ(stream->Position(), held);
    stream->Resume();
    // Had the pipeline gone on through the pause, it would now stand half a second later.
    const int64_t resumed = FirstMove(*stream, held);
    EXPECT_GE(resumed, held);
    EXPECT_LT(resumed, held + 200) << "the pipeline did not pause";
    // FirstMove gives back the held position when nothing moves, and that would satisfy both
    // bounds above, so playing on is checked separately.
    EXPECT_TRUE(RunUntil([&] { return stream->Position() >= held + 300; }, 15000))
        << "did not play on from " << held;
    EXPECT_EQ(failed, 0) << lastFailure.why;
}

TEST_F(GstStreamTest, StartAtAPositionLandsThere)
{
    const struct {
        const char* file;
        int64_t target;
    } cases[] = {
        {"tone.wav", 1800}, {"tune.mid", 2000}, {"clip.avi", 1500}, {"clip.mpg", 1500}, {"vcd.dat", 1000},
    };
    for (const auto& c : cases) {
        for (const bool paused : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (paused ? " paused" : " playing"));
            auto stream = MakeStream();
            ASSERT_TRUE(stream->Start(Entry(c.file), c.target, paused));
            if (paused) {
                RunUntil([] { return false; }, 1000);
                // Until the pipeline moves, the stream answers with the position it was asked for,
                // so a paused start must report the target exactly.
                EXPECT_EQ(stream->Position(), c.target) << "a paused start moved";
                stream->Resume();
            }
            const int64_t landed = FirstMove(*stream, c.target);
            // A seek may land a little early, and the position may run on before it is read. For a
            // target of 1800, anything from 1700 to 2000 is accepted.
            EXPECT_GE(landed, c.target - 100);
            EXPECT_LE(landed, c.target + 200);
            EXPECT_EQ(failed, 0) << lastFailure.why;
        }
    }
}

// RMS of a 16-bit PCM WAV file, in dB below full scale.
double WavRmsDbfs(const std::string& bytes)
{
    // The samples start 8 bytes after the tag is found: 4 for the tag and 4 for the size. The size
    // is not read; the samples are taken up to the end of the file.
    const size_t data = bytes.find("data");
    // A file without samples, like pure silence below, counts as -200 dB, which keeps the
    // logarithm away from zero and lies far under any level expected here.
    if (data == std::string::npos || bytes.size() < data + 8)
        return -200;
    double sum = 0;
    size_t count = 0;
    for (size_t i = data + 8; i + 1 < bytes.size(); i += 2, ++count) {
        // The low byte comes first. Without the casts to uint8_t, a low byte of 0x80 or more could
        // be sign-extended and overwrite the high one. The bytes 00 80 give 0x8000, which is
        // -32768.
        const int16_t sample = int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
        sum += double(sample) * sample;
    }
    if (count == 0 || sum == 0)
        return -200;
    // A steady 16384 is half of full scale and gives about -6 dB.
    return 20 * std::log10(std::sqrt(sum / double(count)) / 32768.0);
}

TEST_F(GstStreamTest, MidiIsRenderedWithTheRaisedGain)
{
    // The synthesiser's own gain renders this tune at about -40 dBFS RMS; the raised gain
    // at about -20 dBFS.
    const std::string capture = File("midi-capture.wav");
    auto stream =
        MakeStream("audioconvert ! audio/x-raw,format=S16LE ! wavenc ! filesink location=" + capture);
    ASSERT_TRUE(stream->Start(Entry("tune.mid"), 0, false));
    ASSERT_TRUE(RunUntil([&] { return ended > 0 || failed > 0; }, 20000));
    ASSERT_EQ(failed, 0) << lastFailure.why;
    // The stream goes before the capture is read, so that its pipeline is no longer writing the
    // file.
    stream.reset();
    // The limit lies between the two levels: 14 dB above the synthesiser's own gain and 6 dB below
    // the raised one.
    EXPECT_GT(WavRmsDbfs(ReadAll(capture)), -26.0);
}

TEST_F(GstStreamTest, AFailureReachesOnFailedOnce)
{
    const struct {
        const char* file;
        const char* sink;
        bool outputLost;
    } cases[] = {
        {"tone.wav", "quinletfailsink", true},  // the sound output went away
        {"missing.wav", "fakesink", false},
        {"broken.mpg", "fakesink", false},
    };
    dir_->Write("broken.mpg", std::string(4000, 'x') + "\nnot media at all\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ended = failed = 0;
        auto stream = MakeStream(c.sink);
        // Start accepts even a file that is missing. The failure comes later, through onFailed,
        // once the loop runs.
        ASSERT_TRUE(stream->Start(Entry(c.file), 0, false));
        ASSERT_TRUE(RunUntil([&] { return failed > 0 || ended > 0; }, GstMediaStream::kOpenTimeoutMs + 5000));
        // Leaves time for a second failure, or for an end that follows the failure, before the
        // counts are compared.
        RunUntil([] { return false; }, 500);
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(ended, 0);
        // This flag tells a lost output from a bad file, so that the caller can treat the two
        // differently.
        EXPECT_EQ(lastFailure.outputLost, c.outputLost);
        EXPECT_FALSE(lastFailure.why.empty());
    }
}

TEST_F(GstStreamTest, AReadiedFilePlaysFromItsPointAndAnyOtherStartBuildsAgain)
{
    const struct {
        const char* what;
        int64_t readied;   // where Prepare left it, after a first Prepare at 600
        int64_t start;     // where Start asks for it
    } cases[] = {
        {"started where it was readied", 1500, 1500},
        {"readied again at the start", 0, 0},
        {"started elsewhere", 1500, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        failed = ended = 0;
        auto stream = MakeStream();
        stream->Prepare(Entry("tone.wav"), 600);
        RunUntil([] { return false; }, 300);
        // The later Prepare has to replace the earlier one. In the first case a stream still
        // standing at 600 would miss the accepted range of 1400 to 1700.
        stream->Prepare(Entry("tone.wav"), c.readied);
        // Long enough to preroll and seek; a readied file neither plays nor ends meanwhile.
        RunUntil([] { return false; }, 1000);
        EXPECT_EQ(failed + ended, 0);
        ASSERT_TRUE(stream->Start(Entry("tone.wav"), c.start, false));
        // Where the start differs from the readied point, the start wins: readied at 1500 and
        // started at 400, the stream must land between 300 and 600.
        const int64_t landed = FirstMove(*stream, c.start);
        EXPECT_GE(landed, c.start - 100);
        EXPECT_LE(landed, c.start + 200);
        EXPECT_TRUE(RunUntil([&] { return stream->Position() >= c.start + 300; }, 15000))
            << "did not play on from " << c.start;
        EXPECT_EQ(failed, 0) << lastFailure.why;
    }
}

// Into the sound server's sink, which a readied file reaches only once started: what it is
// told it takes meanwhile must hold, or a coded file would reach it undecoded.
TEST_F(GstStreamTest, AReadiedMp3PlaysIntoTheSoundServerFromItsPoint)
{
    // With neither variable set, the test is skipped instead of failing for want of an output.
    if (!std::getenv("PULSE_SERVER") && !std::getenv("XDG_RUNTIME_DIR"))
        GTEST_SKIP() << "no sound server";
    for (const int64_t at : {0, 1200}) {
        SCOPED_TRACE(at);
        failed = ended = 0;
        auto stream = MakeStream("pulsesink");
        stream->Prepare(Entry("tone.mp3"), at);
        RunUntil([] { return false; }, 1000);
        ASSERT_TRUE(stream->Start(Entry("tone.mp3"), at, false));
        const int64_t landed = FirstMove(*stream, at);
        EXPECT_GE(landed, at - 100);
        EXPECT_LE(landed, at + 300);
        // A failure also ends the wait, so the check after it can report the reason without
        // sitting out the 15 seconds.
        EXPECT_TRUE(RunUntil([&] { return stream->Position() >= at + 300 || failed > 0; }, 15000))
            << "did not play on from " << at;
        EXPECT_EQ(failed, 0) << lastFailure.why;
    }
}

TEST_F(GstStreamTest, AReadiedFileThatDoesNotPlayIsToldOnlyOnceStarted)
{
    dir_->Write("ready-broken.mpg", std::string(4000, 'x') + "\nnot media at all\n");
    auto stream = MakeStream();
    stream->Prepare(Entry("ready-broken.mpg"), 0);
    // Long enough for the preparation to run into the broken content. What it finds must be kept
    // back, because a file that was only readied may never be played.
    RunUntil([] { return false; }, 1500);
    EXPECT_EQ(failed, 0) << "nobody played it yet";
    ASSERT_TRUE(stream->Start(Entry("ready-broken.mpg"), 0, false));
    // Start still returns true, and the failure then arrives through the callback, once.
    ASSERT_TRUE(RunUntil([&] { return failed > 0; }, GstMediaStream::kOpenTimeoutMs + 5000));
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(ended, 0);
}

TEST_F(GstStreamTest, NothingReachesTheGuiAfterStop)
{
    // Stopped before the outcome, or with the outcome already on its way: the GUI thread is
    // busy while the stream fails or ends, and stops it before it looks at its events.
    const struct {
        const char* file;
        const char* sink;
        int64_t fromMs;
        int busyMs;
    } cases[] = {
        {"tone.wav", "quinletfailsink", 0, 0},  // would fail at kFailAtMs
        {"tone.wav", "quinletfailsink", 0, 1000},
        {"short.wav", "fakesink", 700, 0},  // would end 300 ms on
        {"short.wav", "fakesink", 700, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " busy " + std::to_string(c.busyMs));
        ended = failed = 0;
        auto stream = MakeStream(c.sink);
        ASSERT_TRUE(stream->Start(Entry(c.file), c.fromMs, false));
        // Waiting for 100 ms of movement makes sure that a pipeline is running when Stop comes. An
        // early outcome ends the wait too, and the next check then rejects the case.
        ASSERT_TRUE(RunUntil([&] { return stream->Position() >= c.fromMs + 100 || failed || ended; },
                             15000));
        ASSERT_EQ(failed + ended, 0) << "the outcome came before the stop";
        // Sleeping blocks this thread without turning the loop, so an outcome raised meanwhile
        // stays undelivered. short.wav lasts 1000 ms and has passed 800 by now, so it ends during
        // the 1000 ms sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.busyMs));
        stream->Stop();
        RunUntil([] { return false; }, 1000);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(ended, 0);
    }
}

// Releases the gate after a while whatever happens, so that a stream that waits for the
// teardown on the GUI thread fails the test instead of hanging it.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds after)
        : thread_([this, after] {
              std::unique_lock lock(mutex_);
              // Returns false only when the time runs out with finished_ still unset, so an early
              // Finish does not count as firing.
              if (!done_.wait_for(lock, after, [this] { return finished_; }))
                  fired_ = true;
              // Opened on both paths, so the gate is open once Finish has returned, whether or not
              // the time ran out.
              TeardownGate::Get().Open();
          })
    {
    }
    // Covers a test that returns early from a failed assertion: the gate is still opened and the
    // thread joined.
    ~Watchdog() { Finish(); }
    // True when the watchdog had to open the gate.
    bool Finish()
    {
        {
            // Set under the lock, so that the waiting thread cannot test the flag, miss the
            // notification and then sleep on.
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        // Finish runs twice when a test calls it and the destructor follows; the second time there
        // is no thread left to join. After the join, fired_ can be read without the lock.
        if (thread_.joinable())
            thread_.join();
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool fired_ = false;
    // Declared last because members are built in order of declaration: the thread starts at once
    // and uses the mutex, the condition and both flags.
    std::thread thread_;
};

TEST_F(GstStreamTest, AStuckTeardownHoldsNeitherTheGuiNorTheEnd)
{
    TeardownGate& gate = TeardownGate::Get();
    gate.Close();
    // Declared before the stream, so it is destroyed after it and still guards the stream's
    // destruction.
    Watchdog watchdog(std::chrono::seconds(20));
    auto stream = MakeStream("quinletstucksink");
    ASSERT_TRUE(stream->Start(Entry("tone.wav"), 0, false));
    ASSERT_TRUE(RunUntil([&] { return stream->Position() >= 100; }, 15000));

    QElapsedTimer clock;
    clock.start();
    stream->Stop();
    EXPECT_LT(clock.elapsed(), 1000) << "Stop waited for the teardown";
    // Stop has already returned, so the teardown runs elsewhere. Waiting until it has entered the
    // gate makes sure that the following checks run while it is really stuck.
    ASSERT_TRUE(RunUntil([&] { return gate.Entered(); }, 5000)) << "the teardown never began";

    QObject context;
    bool ran = false;
    // A call posted to the loop must run while the teardown hangs, which shows that the GUI thread
    // is not held up.
    Later(&context, [&] { ran = true; });
    EXPECT_TRUE(RunUntil([&] { return ran; }, 2000)) << "the event loop did not run";
    EXPECT_FALSE(gate.Left());

    // A new start queues behind the stuck teardown; the destruction gives up on both.
    stream->Start(Entry("short.wav"), 0, false);
    clock.restart();
    stream.reset();
    // The destructor waits for the worker for a limited time only, and the extra second allows for
    // a slow machine.
    EXPECT_LT(clock.elapsed(), GstWorker::kJoinMs + 1000) << "the destruction waited for the teardown";
    EXPECT_FALSE(gate.Left()) << "the teardown was not stuck after all";

    gate.Open();
    // Finish must not have fired. Otherwise the steps above could have passed only because the
    // watchdog let the teardown go.
    EXPECT_FALSE(watchdog.Finish()) << "the gate had to be opened by the watchdog";
    // The abandoned teardown still runs to its end after the stream object is gone.
    EXPECT_TRUE(RunUntil([&] { return gate.Left(); }, 5000));
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(ended + failed, 0) << "an outcome came from a stream that was gone";
}

}  // namespace

// A queued file follows in the same pipeline: no end between the two, an advance once the
// second is heard, its position counted from its own start, then one end.
TEST_F(GstStreamTest, AQueuedFileFollowsWithoutAnEndBetween)
{
    auto stream = MakeStream();
    int advanced = 0;
    int64_t heardAtAdvance = -1;
    // The position is read inside the callback, at the moment of the advance, so it shows which
    // file it is counted from.
    stream->onAdvanced = [&] {
        ++advanced;
        heardAtAdvance = stream->Position();
    };
    ASSERT_TRUE(stream->Gapless());
    ASSERT_TRUE(stream->Start(Entry("short.wav"), 0, false));
    StreamFile next = Entry("tone.wav");
    next.title = "Tone";
    ASSERT_TRUE(stream->Queue(next));
    ASSERT_TRUE(RunUntil([&] { return advanced > 0 || ended > 0 || failed > 0; }, 15000));
    EXPECT_EQ(advanced, 1);
    EXPECT_EQ(ended, 0) << "the first file ended instead of handing over";
    EXPECT_EQ(failed, 0) << lastFailure.why;
    // short.wav lasts 1000 ms, so a position that ran on from the first file would be at least
    // about that and fail the limit of 600.
    EXPECT_LT(heardAtAdvance, 600) << "the position does not count from the second file's start";
    const int64_t later = FirstMove(*stream, heardAtAdvance);
    EXPECT_LT(later, 2500);
    ASSERT_TRUE(RunUntil([&] { return ended > 0 || failed > 0; }, 15000));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(advanced, 1);

    // Stop drops what was queued: the next start ends at its own end.
    advanced = 0;
    ended = 0;
    ASSERT_TRUE(stream->Start(Entry("short.wav"), 0, false));
    ASSERT_TRUE(stream->Queue(next));
    stream->Stop();
    ASSERT_TRUE(stream->Start(Entry("short.wav"), 0, false));
    // Only the end of the second start can satisfy this wait. Had the queued file survived Stop,
    // the stream would have advanced to it first.
    ASSERT_TRUE(RunUntil([&] { return ended > 0 || failed > 0; }, 15000));
    EXPECT_EQ(advanced, 0);
}

// The ReplayGain tags set the loudness, by track or album, and the peak they give bounds it:
// a track gain of +12 dB on a file peaking at half scale plays only about 6 dB louder.
TEST_F(GstStreamTest, ReplayGainFollowsTheTagsWithinTheirPeak)
{
    const std::string file = File("gain.ogg");
    const std::string make =
        "gst-launch-1.0 -q audiotestsrc num-buffers=60 volume=0.5 ! taginject "
        "tags=\"replaygain-track-gain=12.0,replaygain-track-peak=0.5,replaygain-album-gain=-6.0,"
        "replaygain-album-peak=0.5\" ! audioconvert ! vorbisenc ! oggmux ! filesink location='" +
        file + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // Plays the whole file with the given gain mode into a WAV capture and returns its loudness,
    // so the three modes differ in nothing but the gain.
    auto level = [&](StreamFile::Gain gain) {
        const std::string capture = File("gain-capture.wav");
        ended = failed = 0;
        auto stream =
            MakeStream("audioconvert ! audio/x-raw,format=S16LE ! wavenc ! filesink location=" + capture);
        StreamFile entry{file, "", std::nullopt, 0, gain};
        EXPECT_TRUE(stream->Start(entry, 0, false));
        EXPECT_TRUE(RunUntil([&] { return ended > 0 || failed > 0; }, 20000));
        EXPECT_EQ(failed, 0) << lastFailure.why;
        stream.reset();
        return WavRmsDbfs(ReadAll(capture));
    };
    // The level without gain is the reference. Subtracting it cancels whatever the waveform and
    // the encoder do to the loudness, leaving only the change made by the tags.
    const double none = level(StreamFile::Gain::None);
    // A cut of 6 dB moves away from full scale, so the peak does not limit it and it applies in
    // full.
    EXPECT_NEAR(level(StreamFile::Gain::Album) - none, -6.0, 1.0);
    // A peak of 0.5 leaves room for a factor of 1 / 0.5 = 2, which is 20 * log10(2), about 6 dB,
    // so the 12 dB asked for are cut to that.
    EXPECT_NEAR(level(StreamFile::Gain::Track) - none, 6.0, 1.0) << "the peak does not bound the gain";
}
