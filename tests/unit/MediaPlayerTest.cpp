/*
 * Drives a MediaPlayer against FakeMedia, which stands in for the outputs, keeps its own clock and
 * logs the calls that reach it as short strings. A test opens a file, calls the player's verbs,
 * moves the clock with Advance and compares mode, position and log. Advance moves the play time,
 * while readying a stopped file and retrying a lost output run on the event loop, so those tests
 * turn it with Turns or RunUntil. Coming and Arrive hold back a stream and then let it start.
 */
#include "core/Errors.h"
#include "core/MediaPlayer.h"
#include "support/CoreApplication.h"
#include "support/EventLoop.h"
#include "support/FakeMedia.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <optional>
#include <utility>
#include <limits>
#include <tuple>

namespace {

class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureCoreApplication(); }

    // Declared before player, which is built from its outputs. Members are destroyed in reverse
    // order, so the fake is still there when the player's destructor closes an open device.
    FakeMedia media;
    MediaPlayer player{media.Outputs()};

    // Sets the device type each time, since a test may have left a named one, which Open refuses.
    // What Open throws passes on to the caller.
    void OpenFile(const std::string& path)
    {
        player.FileName = path;
        player.DeviceType = dtAutoSelect;
        player.Open();
    }
};

struct Verb {
    const char* name;
    std::function<void(MediaPlayer&)> call;
};

// The calls that raise on a closed device. Mode, Position, SetTimeFormatMilliseconds and Close are
// left out because they answer quietly, as a test below checks.
const Verb kVerbsNeedingADevice[] = {
    {"Play", [](MediaPlayer& p) { p.Play(); }},
    {"Stop", [](MediaPlayer& p) { p.Stop(); }},
    {"PauseOnly", [](MediaPlayer& p) { p.PauseOnly(); }},
    {"SetPosition", [](MediaPlayer& p) { p.SetPosition(1000); }},
    {"Length", [](MediaPlayer& p) { p.Length(); }},
    {"Start", [](MediaPlayer& p) { p.Start(); }},
};

// ADD_FAILURE records the failure without throwing, so the handler does not swallow it. An
// exception of another type leaves this function and fails the test that called it.
void ExpectNoDeviceError(MediaPlayer& player, const Verb& verb)
{
    try {
        verb.call(player);
        ADD_FAILURE() << verb.name << " on a closed device raised nothing";
    } catch (const EQuinletError& error) {
        EXPECT_STREQ(error.what(), "No MCI device open") << verb.name;
    }
}

TEST_F(MediaPlayerTest, ClosedDevice_VerbsRaiseNoMciDeviceOpen_BeforeAnyOpen)
{
    for (const Verb& verb : kVerbsNeedingADevice)
        ExpectNoDeviceError(player, verb);
    EXPECT_TRUE(media.Log.empty()) << "a closed device passed a call on to the outputs";
}

TEST_F(MediaPlayerTest, ClosedDevice_VerbsRaiseNoMciDeviceOpen_AfterClose)
{
    OpenFile("/m/a.wav");
    player.Play();
    player.Close();
    // Drops the entries of the open, the play and the close, so that whatever the log holds
    // afterwards comes from the verbs.
    media.Log.clear();
    for (const Verb& verb : kVerbsNeedingADevice)
        ExpectNoDeviceError(player, verb);
    EXPECT_TRUE(media.Log.empty());
}

TEST_F(MediaPlayerTest, ClosedDevice_QueriesAnswerWithoutError)
{
    EXPECT_EQ(player.Mode(), mpNotReady);
    EXPECT_EQ(player.Position(), 0);
    EXPECT_NO_THROW(player.SetTimeFormatMilliseconds());
    EXPECT_NO_THROW(player.Close());
    EXPECT_EQ(media.Calls.close, 0) << "Close of a closed device reached the outputs";
    EXPECT_FALSE(player.IsOpen());
}

TEST_F(MediaPlayerTest, Open_NamedDeviceTypeFailsAtOnceAndNamesTheFile)
{
    // Walks the named types as consecutive enum values. dtAutoSelect must stay outside this range,
    // since OpenFile relies on it to succeed.
    for (int type = dtAVIVideo; type <= dtWaveAudio; ++type) {
        SCOPED_TRACE(type);
        player.FileName = "/m/song.wav";
        player.DeviceType = TMPDeviceTypes(type);
        try {
            player.Open();
            ADD_FAILURE() << "Open with a named device type succeeded";
        } catch (const EQuinletError& error) {
            EXPECT_NE(std::string(error.what()).find("/m/song.wav"), std::string::npos) << error.what();
        }
        EXPECT_FALSE(player.IsOpen());
    }
    // A refused open is counted apart from one that worked, so the sum shows that neither
    // happened.
    EXPECT_EQ(media.Calls.open + media.Calls.openFailed, 0) << "the outputs were asked to open";
}

TEST_F(MediaPlayerTest, Open_NamedDeviceTypeStillClosesTheOpenDevice)
{
    OpenFile("/m/a.wav");
    player.Play();
    // The type is refused before the outputs are asked, yet the file opened earlier must be let
    // go: a failed Open never leaves the old device playing.
    player.DeviceType = dtWaveAudio;
    EXPECT_THROW(player.Open(), EQuinletError);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(media.state(), FakeMedia::State::Closed);
    EXPECT_EQ(player.Mode(), mpNotReady);
}

TEST_F(MediaPlayerTest, Open_FailureRaisesNamingTheFileAndLeavesTheDeviceClosed)
{
    // A good file is opened first, so the test also shows that a failed Open does not fall back to
    // the file that was open before.
    OpenFile("/m/good.wav");
    media.FailOpen("/m/broken.mid");
    try {
        OpenFile("/m/broken.mid");
        ADD_FAILURE() << "Open of a failing file succeeded";
    } catch (const EQuinletError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("/m/broken.mid"), std::string::npos) << text;
        EXPECT_NE(text.find("the fake refuses this file"), std::string::npos) << "the reason is missing: " << text;
    }
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.Mode(), mpNotReady);
    EXPECT_EQ(player.Position(), 0);
    EXPECT_THROW(player.Play(), EQuinletError);
}

TEST_F(MediaPlayerTest, Open_ClosesThePreviousFileFirst)
{
    OpenFile("/m/a.wav");
    OpenFile("/m/b.wav");
    // The close stands between the two opens: the old file is let go before the new one is looked
    // at, not after it has opened.
    EXPECT_EQ(media.Log, (std::vector<std::string>{"open /m/a.wav", "close", "open /m/b.wav"}));
    EXPECT_EQ(media.OpenPath(), "/m/b.wav");
    EXPECT_TRUE(player.IsOpen());
}

TEST_F(MediaPlayerTest, Open_StartsStoppedAtTheStartWithTheFileLength)
{
    media.SetLength("/m/a.wav", 3000);
    OpenFile("/m/a.wav");
    EXPECT_EQ(player.Mode(), mpStopped);
    EXPECT_EQ(player.Position(), 0);
    EXPECT_EQ(player.Start(), 0);
    EXPECT_EQ(player.Length(), 3000);
}

// A seek stops a playing device and keeps the new point. After the seek to 7000, 500 ms of clock
// change nothing; the next Play and 500 ms more give 7500.
TEST_F(MediaPlayerTest, SetPosition_OfAPlayingDeviceSeeksAndLeavesItStopped)
{
    media.SetLength("/m/a.wav", 10000);
    OpenFile("/m/a.wav");
    player.Play();
    media.Advance(1000);
    player.SetPosition(7000);
    EXPECT_EQ(player.Mode(), mpStopped);
    EXPECT_EQ(player.Position(), 7000);
    media.Advance(500);
    EXPECT_EQ(player.Position(), 7000) << "the device kept playing after the seek";
    player.Play();
    media.Advance(500);
    EXPECT_EQ(player.Position(), 7500) << "Play after the seek does not start at the sought point";
}

TEST_F(MediaPlayerTest, Mode_FollowsTheBackendThroughAPlay)
{
    media.SetLength("/m/a.wav", 2000);
    struct Step {
        const char* what;
        std::function<void()> act;
        TMPModes mode;
    };
    // The steps run in order on one player, each from the state the last one left. The file lasts
    // 2000 ms and the paused step passes 5000, so a clock that ran on through the pause would show
    // as mpStopped instead of mpPaused.
    const Step steps[] = {
        {"open", [&] { OpenFile("/m/a.wav"); }, mpStopped},
        {"play", [&] { player.Play(); }, mpPlaying},
        {"pause", [&] { player.PauseOnly(); }, mpPaused},
        {"time passes while paused", [&] { media.Advance(5000); }, mpPaused},
        {"resume", [&] { player.Play(); }, mpPlaying},
        {"stop", [&] { player.Stop(); }, mpStopped},
        {"play again", [&] { player.Play(); }, mpPlaying},
        {"the file ends", [&] { media.Advance(5000); }, mpStopped},
        {"close", [&] { player.Close(); }, mpNotReady},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(player.Mode(), step.mode) << "after " << step.what;
    }
}

TEST_F(MediaPlayerTest, Positions_AreClampedToInt32)
{
    // The length is 2147483647 + 12345 = 2147495992 ms. Advancing one less than that stays short
    // of the end, so the file still plays at a position 12344 ms above what int32_t holds, and the
    // clamp is what the test sees.
    const int64_t huge = int64_t(std::numeric_limits<int32_t>::max()) + 12345;
    media.SetLength("/m/long.wav", huge);
    OpenFile("/m/long.wav");
    EXPECT_EQ(player.Length(), std::numeric_limits<int32_t>::max());
    player.Play();
    media.Advance(huge - 1);
    EXPECT_EQ(player.Position(), std::numeric_limits<int32_t>::max());
}

TEST_F(MediaPlayerTest, Destruction_ClosesTheOpenDevice)
{
    {
        // A second player on the same fake. The fixture's own player never opens anything here, so
        // the closed state at the end comes from this one's destructor.
        MediaPlayer other(media.Outputs());
        other.FileName = "/m/a.wav";
        other.Open();
        other.Play();
    }
    EXPECT_EQ(media.state(), FakeMedia::State::Closed);
}

// What the device keeps while no stream plays: the position, clamped to the file, through
// seeks, stops and pauses; Play starts a stream there.
TEST_F(MediaPlayerTest, TheStoppedDeviceKeepsThePositionAndPlayStartsThere)
{
    media.SetLength("/m/a.wav", 3000);
    OpenFile("/m/a.wav");
    // Each step starts from the one before. Seeks are clamped to 0..3000, so 5000 gives 3000 and
    // -5 gives 0. A pause of a stopped file changes the mode with no stream behind it, and a seek
    // turns either pause or stop into mpStopped.
    const struct {
        const char* what;
        std::function<void()> act;
        int32_t position;
        TMPModes mode;
    } steps[] = {
        {"a seek past the end", [&] { player.SetPosition(5000); }, 3000, mpStopped},
        {"a seek before the start", [&] { player.SetPosition(-5); }, 0, mpStopped},
        {"a seek", [&] { player.SetPosition(1200); }, 1200, mpStopped},
        {"a stop", [&] { player.Stop(); }, 1200, mpStopped},
        {"a pause of the stopped file", [&] { player.PauseOnly(); }, 1200, mpPaused},
        {"time passes", [&] { media.Advance(500); }, 1200, mpPaused},
        {"play", [&] { player.Play(); }, 1200, mpPlaying},
        {"time passes", [&] { media.Advance(300); }, 1500, mpPlaying},
        {"a pause", [&] { player.PauseOnly(); }, 1500, mpPaused},
        {"a seek while paused", [&] { player.SetPosition(2000); }, 2000, mpStopped},
        {"time passes", [&] { media.Advance(300); }, 2000, mpStopped},
        {"a stop", [&] { player.Stop(); }, 2000, mpStopped},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(player.Position(), step.position) << "after " << step.what;
        EXPECT_EQ(player.Mode(), step.mode) << "after " << step.what;
    }
    // Twelve steps leave four entries. The first stop, the pause of the stopped file and the last
    // stop have no stream to act on; the logged stop comes from the seek to 2000, which gives up
    // the stream paused at 1500.
    EXPECT_EQ(media.Log, (std::vector<std::string>{"open /m/a.wav", "start 1200", "pause", "stop"}))
        << "only Play reaches a stream, and a seek lets the paused one go";
    player.Play();
    EXPECT_EQ(media.Log.back(), "start 2000");
    // OpenFile sets no title, so the stream gets an empty caption.
    EXPECT_EQ(media.StartedTitle(), "");
}

TEST_F(MediaPlayerTest, TheEndAndAFailureAreToldOnceAndAPlayAtTheEndEndsAtOnce)
{
    // Counts the ends over the whole test: 1 for the file played through, 2 for the play at its
    // end, 3 for the stream that does not play. The stopped file must leave it at 3.
    int ended = 0;
    player.SetOnEnded([&] { ++ended; });
    media.SetLength("/m/a.wav", 1000);
    media.SetLength("/m/stuck.avi", 1000);
    media.DoesNotPlay("/m/stuck.avi");
    OpenFile("/m/a.wav");
    player.Play();
    media.Advance(1000);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(player.Mode(), mpStopped);
    EXPECT_EQ(player.Position(), 1000);
    player.Play();  // at its end
    // Adds no time and just lets the fake report what is due, so the end comes although the clock
    // has not moved.
    media.Advance(0);
    EXPECT_EQ(ended, 2);
    // A stream that stops before its end is taken as ended, so the list moves on.
    OpenFile("/m/stuck.avi");
    player.Play();
    media.Advance(0);
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(player.Mode(), mpStopped);
    // A stopped stream tells nothing.
    OpenFile("/m/a.wav");
    player.Play();
    player.Stop();
    media.Advance(2000);
    EXPECT_EQ(ended, 3);
}

TEST_F(MediaPlayerTest, AStreamThatWaitsForItsModuleStartsWhenItComesWithWhatWasAskedLast)
{
    // The stream cannot start yet, but the player already answers as if it played: mpPlaying at
    // 700. Arrive then starts it at that point, and 100 ms later the position is 800.
    media.Coming = true;
    OpenFile("/m/a.wav");
    player.Title = "changed later";  // the open's caption holds
    player.SetPosition(700);
    player.Play();
    EXPECT_EQ(player.Mode(), mpPlaying);
    EXPECT_EQ(player.Position(), 700);
    media.Arrive();
    EXPECT_EQ(media.Log.back(), "start 700");
    media.Advance(100);
    EXPECT_EQ(player.Position(), 800);

    // Paused meanwhile: nothing starts, and Play starts it then.
    OpenFile("/m/a.wav");
    media.Coming = true;
    player.Play();
    player.PauseOnly();
    media.Arrive();
    // The newest entry is still the open, so the arrival started nothing. The Play that follows
    // finds the stream ready and starts it at 0.
    EXPECT_EQ(media.Log.back(), "open /m/a.wav");
    player.Play();
    EXPECT_EQ(media.Log.back(), "start 0");
}

TEST_F(MediaPlayerTest, TheCaptionOfTheOpenReachesTheStream)
{
    player.Title = "Artist - Song";
    OpenFile("/m/a.wav");
    media.Coming = true;  // a stream made after the open
    player.Play();
    media.Arrive();
    EXPECT_EQ(media.StartedTitle(), "Artist - Song");
}

TEST_F(MediaPlayerTest, FilesTheHeadersSettleOpenWithoutACheckAndRefusedOnesFailAtOnce)
{
    // A copy of the fake's outputs with one function replaced. The others still lead to the same
    // fake, so its log and counters cover this player too.
    MediaOutputs outputs = media.Outputs();
    // Three answers are tried. Facts with an empty last field settle the file and give its length,
    // facts with text there refuse it for that reason, and nullopt leaves the file to the check by
    // the outputs.
    outputs.headerFacts = [](const std::string& path) -> std::optional<MediaHeaders::Facts> {
        if (path == "/m/wide.wav")
            return MediaHeaders::Facts{1000, MediaHeaders::PcmLayout{}, "65535 channels"};
        if (path == "/m/a.wav")
            return MediaHeaders::Facts{2500, MediaHeaders::PcmLayout{}, {}};
        return std::nullopt;
    };
    MediaPlayer settled(std::move(outputs));
    settled.FileName = "/m/a.wav";
    settled.Open();
    EXPECT_EQ(settled.Length(), 2500);
    EXPECT_EQ(media.Calls.open, 0) << "a file the headers settle was checked";
    settled.FileName = "/m/wide.wav";
    try {
        settled.Open();
        ADD_FAILURE() << "a refused file opened";
    } catch (const EQuinletError& error) {
        EXPECT_NE(std::string(error.what()).find("65535 channels"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(settled.IsOpen());
    EXPECT_EQ(media.Calls.open, 0);
    settled.FileName = "/m/b.mid";
    settled.Open();
    // The check of the third file is the sole entry: opening and closing the file the headers
    // settled left nothing in the log.
    EXPECT_EQ(media.Log, (std::vector<std::string>{"open /m/b.mid"}));
}

// A check would wait for a live stream that never prerolls: a URL opens at once with its
// length unknown, its headers unread, and plays and ends as a file does.
TEST_F(MediaPlayerTest, AStreamUrlOpensWithoutHeadersOrACheckAndEndsAsAFileDoes)
{
    MediaOutputs outputs = media.Outputs();
    // The lambda below keeps a reference to this list, so it is declared before the player that
    // calls the lambda and outlives it.
    std::vector<std::string> readHeaders;
    outputs.headerFacts = [&](const std::string& path) -> std::optional<MediaHeaders::Facts> {
        readHeaders.push_back(path);
        return std::nullopt;
    };
    MediaPlayer streaming(std::move(outputs));
    int ended = 0;
    streaming.SetOnEnded([&] { ++ended; });
    // The second address has its scheme in capitals, so the scheme must be recognised whatever its
    // case.
    for (const char* url : {"http://127.0.0.1:8000/live.mp3", "HTTPS://radio.example/x"}) {
        SCOPED_TRACE(url);
        streaming.FileName = url;
        streaming.Open();
        // Drops what the open logged, including what letting the previous address go may have
        // added, so that the start stands alone below.
        media.Log.clear();
        EXPECT_TRUE(streaming.IsOpen());
        // A length of 0 means unknown here. It must not serve as a limit for the position, which
        // is why 1500 is expected further down.
        EXPECT_EQ(streaming.Length(), 0);
        EXPECT_EQ(media.Calls.open, 0) << "a stream was checked";
        EXPECT_TRUE(readHeaders.empty()) << "a stream's headers were read";
        streaming.Play();
        EXPECT_EQ(media.Log, (std::vector<std::string>{"start 0"}));
        EXPECT_EQ(media.OpenPath(), url);
        media.Advance(1500);
        EXPECT_EQ(streaming.Position(), 1500) << "an unknown length holds the position back";
        // With the 1500 ms already played this passes the end of the fake's stream, so the player
        // learns of the end from the stream and not from a length of its own.
        media.Advance(media.DefaultLength);
        EXPECT_EQ(streaming.Mode(), mpStopped);
    }
    EXPECT_EQ(ended, 2);
    // A file is still checked when its headers do not settle it.
    streaming.FileName = "/m/http://x.mp3";
    streaming.Open();
    EXPECT_EQ(media.Calls.open, 1);
    EXPECT_EQ(readHeaders, std::vector<std::string>{"/m/http://x.mp3"});
}

// The sound server goes away under a playing file: the clock stands, nothing says it plays,
// and the file goes on where it was once the output is back; past the wait it is told.
TEST_F(MediaPlayerTest, AFileWhoseOutputWentAwayGoesOnWhereItWasOnceItIsBack)
{
    // The retries run on the event loop and not on the fake's clock. Small values let them happen,
    // and run out, within the limits given to RunUntil below.
    player.SetOutputWait(20, 200);
    int changes = 0;
    int failed = 0;
    player.SetOnOutputChanged([&] { ++changes; });
    player.SetOnFailed([&] { ++failed; });
    media.SetLength("/m/a.wav", 10000);
    OpenFile("/m/a.wav");
    player.Play();
    media.Advance(1500);
    // Set before the output is lost, so the first try to start again is refused and the player has
    // to go on trying.
    media.Unreachable = true;
    media.LoseOutput();
    EXPECT_TRUE(player.OutputLost());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(player.Mode(), mpPlaying) << "the list must not move on";
    media.Advance(1000);
    EXPECT_EQ(player.Position(), 1500);
    // Waits for a refused try before the output comes back, so the start at 1500 is known to
    // follow a failure. The 1000 ms advanced in between did not count as played.
    ASSERT_TRUE(RunUntil([&] { return media.Log.back() == "start-refused"; }, 2000));
    media.Unreachable = false;
    ASSERT_TRUE(RunUntil([&] { return !player.OutputLost(); }, 2000));
    EXPECT_EQ(media.Log.back(), "start 1500");
    // One change for the loss and one for the return; the refused tries in between are not told.
    EXPECT_EQ(changes, 2);
    media.Advance(500);
    EXPECT_EQ(player.Position(), 2000);

    // Away for good.
    media.Unreachable = true;
    media.LoseOutput();
    // When the wait runs out the player closes the file and tells the failure once. The output no
    // longer counts as lost, since no file waits for it.
    ASSERT_TRUE(RunUntil([&] { return failed == 1; }, 3000));
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.OutputLost());

    // A pause while the output is away waits for Play, which starts it where it stood.
    OpenFile("/m/a.wav");
    media.Unreachable = false;
    player.Play();
    media.Advance(300);
    media.LoseOutput();
    // The pause ends the waiting state, so the output no longer counts as lost. The position of
    // 300 is kept for the next Play.
    player.PauseOnly();
    EXPECT_EQ(player.Mode(), mpPaused);
    EXPECT_FALSE(player.OutputLost());
    player.Play();
    EXPECT_EQ(media.Log.back(), "start 300");
}

// The next file follows in the same stream where the way can: no new start, no end in
// between, and the device is the next file's from the moment it is heard.
TEST_F(MediaPlayerTest, TheNextFileFollowsWithoutAGapWhereTheStreamCan)
{
    int ended = 0;
    int advanced = 0;
    player.SetOnEnded([&] { ++ended; });
    player.SetOnAdvanced([&] { ++advanced; });
    media.Gapless = true;
    media.SetLength("/m/a.flac", 1000);
    media.SetLength("/m/b.flac", 2500);
    player.Title = "A";
    OpenFile("/m/a.flac");
    player.SetNextFile("/m/b.flac", "B");
    EXPECT_EQ(media.Log, (std::vector<std::string>{"open /m/a.flac"})) << "queued before it plays";
    player.Play();
    // The queue entry comes after the start: the next file is handed to a stream that already
    // plays.
    EXPECT_EQ(media.Log.back(), "queue /m/b.flac");
    // Reaches the end of the first file exactly. The player takes over the name, title and length
    // of the second and counts its position from 0, telling an advance and no end.
    media.Advance(1000);
    EXPECT_EQ(advanced, 1);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(player.FileName, "/m/b.flac");
    EXPECT_EQ(player.Title, "B");
    EXPECT_EQ(player.Length(), 2500);
    EXPECT_EQ(player.Position(), 0);
    EXPECT_EQ(player.Mode(), mpPlaying);
    EXPECT_EQ(media.Calls.start, 1) << "the next file was started anew";
    // Nothing queued after it: its end is an end.
    media.Advance(2500);
    EXPECT_EQ(ended, 1);

    // A seek lets the queue go with the stream, and the next start queues it again.
    OpenFile("/m/a.flac");
    player.SetNextFile("/m/b.flac", "B");
    player.Play();
    player.SetPosition(500);
    player.Play();
    // The last four entries. The seek stops the stream and its queue with it, but the player still
    // remembers the next file and queues it again after the start at 500.
    const std::vector<std::string> tail(media.Log.end() - 4, media.Log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"queue /m/b.flac", "stop", "start 500", "queue /m/b.flac"}));

    // No next file, or one that does not play: nothing is queued.
    media.FailOpen("/m/broken.flac");
    for (const char* next : {"", "/m/broken.flac"}) {
        OpenFile("/m/a.flac");
        player.SetNextFile(next);
        player.Play();
        // rfind with position 0 looks at the start of the string alone and gives 0 when the entry
        // begins with "queue"; another result means that the last call was no queueing.
        EXPECT_NE(media.Log.back().rfind("queue", 0), 0u) << next;
    }
}

// A next file taken back after the stream queued it does not follow: the stream drops it
// and the end is an end; the same file as the one playing may follow itself.
TEST_F(MediaPlayerTest, ANextFileTakenBackIsDroppedAndAFileMayFollowItself)
{
    int ended = 0;
    int advanced = 0;
    player.SetOnEnded([&] { ++ended; });
    player.SetOnAdvanced([&] { ++advanced; });
    media.Gapless = true;
    media.SetLength("/m/a.flac", 1000);
    media.SetLength("/m/b.flac", 2500);
    OpenFile("/m/a.flac");
    player.SetNextFile("/m/b.flac");
    player.Play();
    EXPECT_EQ(media.Log.back(), "queue /m/b.flac");
    // An empty name takes the next file back. The stream already holds it, so the player must tell
    // it to drop the file, or it would follow anyway.
    player.SetNextFile({});
    EXPECT_EQ(media.Log.back(), "drop /m/b.flac");
    EXPECT_EQ(player.NextFile(), "");
    media.Advance(1000);
    EXPECT_EQ(advanced, 0);
    EXPECT_EQ(ended, 1);

    // Replaced by the playing file itself: it follows itself, from its start.
    OpenFile("/m/a.flac");
    player.SetNextFile("/m/b.flac");
    player.Play();
    player.SetNextFile("/m/a.flac");
    // The check of the next file looks at it first.
    const std::vector<std::string> tail(media.Log.end() - 3, media.Log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"drop /m/b.flac", "open /m/a.flac", "queue /m/a.flac"}));
    // The file ends and begins again in the same stream. The name stays the same, so the advance
    // count and the position of 0 show the change; ended keeps its 1 from the first half.
    media.Advance(1000);
    EXPECT_EQ(advanced, 1);
    EXPECT_EQ(player.FileName, "/m/a.flac");
    EXPECT_EQ(player.Position(), 0);
    EXPECT_EQ(player.Mode(), mpPlaying);
    EXPECT_EQ(ended, 1);
}

// A way that cannot queue is not asked to look at the next file at all.
TEST_F(MediaPlayerTest, WithoutGaplessTheNextFileIsLeftAlone)
{
    OpenFile("/m/a.wav");
    player.SetNextFile("/m/b.wav");
    player.Play();
    // Neither a check of the second file nor a queue entry appears, although the player was given
    // its name before Play.
    EXPECT_EQ(media.Log, (std::vector<std::string>{"open /m/a.wav", "start 0"}));
}

// Pictures need their window and their own stream: nothing follows a video without a gap.
TEST_F(MediaPlayerTest, NothingIsQueuedAfterAVideo)
{
    media.Gapless = true;
    MediaOutputs outputs = media.Outputs();
    outputs.headerFacts = [](const std::string& path) -> std::optional<MediaHeaders::Facts> {
        // A length, no PCM layout and no refusal: the files open without a check, and the
        // extension decides which count as video.
        MediaHeaders::Facts facts{3000, std::nullopt, {}};
        facts.video = path.ends_with(".avi");
        return facts;
    };
    MediaPlayer settled(std::move(outputs));
    // A video on either side prevents the queueing. The last row has none and is queued, which
    // shows that the two others fail because of the video and not for lack of a working queue.
    for (const auto& [current, next, queued] : {std::tuple{"/m/a.avi", "/m/b.mp3", false},
                                                std::tuple{"/m/a.mp3", "/m/b.avi", false},
                                                std::tuple{"/m/a.mp3", "/m/b.mp3", true}}) {
        SCOPED_TRACE(std::string(current) + " then " + next);
        settled.FileName = current;
        settled.Open();
        settled.SetNextFile(next);
        settled.Play();
        EXPECT_EQ(media.Log.back() == std::string("queue ") + next, queued);
    }
}

}  // namespace

namespace {

// A few turns of the event loop, for what the transport does there and nothing else.
void Turns()
{
    // One call handles the events that are waiting; work posted by one turn may need another, so a
    // single call might return too early.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

using Readied = std::optional<std::pair<std::string, int64_t>>;

}  // namespace

// While a file is stopped, the player prepares a stream at its position from the event loop, and
// Play takes that stream. Each step below is followed by a few turns and then compared with what
// the fake holds ready.
TEST_F(MediaPlayerTest, TheStoppedFileIsReadiedWhereItStandsAndPlayTakesIt)
{
    media.SetLength("/m/a.ogg", 3000);
    const struct {
        const char* what;
        std::function<void()> act;
        Readied readied;
    } steps[] = {
        {"the open", [&] { OpenFile("/m/a.ogg"); }, Readied{{"/m/a.ogg", 0}}},
        {"two seeks", [&] { player.SetPosition(1000); player.SetPosition(1500); }, Readied{{"/m/a.ogg", 1500}}},
        // As the window plays an entry: closed, opened again, moved to its point and played.
        {"the window's play", [&] {
             // Close does not let the readied stream go at once. The same file is opened and moved
             // to the same 1500 before the event loop turns, so Play still finds it and takes it.
             player.Close();
             OpenFile("/m/a.ogg");
             player.SetPosition(1500);
             player.Play();
         }, std::nullopt},
        {"time passes", [&] { media.Advance(300); }, std::nullopt},
        {"a stop", [&] { player.Stop(); }, Readied{{"/m/a.ogg", 1800}}},
        {"a seek to the end", [&] { player.SetPosition(3000); }, std::nullopt},
        {"a seek back", [&] { player.SetPosition(200); }, Readied{{"/m/a.ogg", 200}}},
    };
    // The turns come after the whole step, so two seeks in one step lead to one preparation, at
    // 1500. The stop later readies 1500 + 300 = 1800, and at 3000, the end, there is nothing left
    // to ready.
    for (const auto& step : steps) {
        step.act();
        Turns();
        EXPECT_EQ(media.Readied(), step.readied) << "after " << step.what;
    }
    // The last seeks account for the final two entries: moving to the end gives up the stream at
    // 1800, and moving back prepares a new one at 200.
    EXPECT_EQ(media.Readying, (std::vector<std::string>{
                                  "prepare /m/a.ogg 0", "prepare /m/a.ogg 1500", "taken",
                                  "prepare /m/a.ogg 1800", "unprepare", "prepare /m/a.ogg 200"}))
        << "a run of seeks readies the last one only";
    EXPECT_EQ(media.Log, (std::vector<std::string>{"open /m/a.ogg", "close", "start 1500", "stop"}))
        << "the readied file opens again without a second check";
}

TEST_F(MediaPlayerTest, TheReadiedFileGoesWithItsEntryAndWithTheTransport)
{
    OpenFile("/m/a.ogg");
    Turns();
    ASSERT_EQ(media.Readied(), (Readied{{"/m/a.ogg", 0}}));

    // No turn comes between this open and the check, so the stream of the first file goes during
    // the open itself. After a plain Close it may wait for the event loop, in case the same file
    // is opened again.
    OpenFile("/m/b.ogg");
    EXPECT_EQ(media.Readied(), std::nullopt) << "another entry lets it go at once";
    Turns();
    EXPECT_EQ(media.Readied(), (Readied{{"/m/b.ogg", 0}}));

    player.Close();
    Turns();
    EXPECT_EQ(media.Readied(), std::nullopt) << "a close that no open of the file follows";

    // Refuses a file that opened before. The stream readied for the first file outlasts the Close,
    // and the failed Open must still let it go without a turn of the loop.
    media.FailOpen("/m/b.ogg");
    OpenFile("/m/a.ogg");
    Turns();
    player.Close();
    player.FileName = "/m/b.ogg";
    EXPECT_THROW(player.Open(), EQuinletError);
    EXPECT_EQ(media.Readied(), std::nullopt) << "a file that does not open";

    {
        // The fixture's player is closed by now, so the readied stream belongs to this one. Its
        // destructor has to give the stream up itself, as no turn follows the block.
        MediaPlayer other{media.Outputs()};
        other.FileName = "/m/a.ogg";
        other.Open();
        Turns();
        ASSERT_EQ(media.Readied(), (Readied{{"/m/a.ogg", 0}}));
    }
    EXPECT_EQ(media.Readied(), std::nullopt) << "the transport's end";
}

TEST_F(MediaPlayerTest, AStreamStillLoadingIsReadiedWhenItComesUnlessPlayCameFirst)
{
    // The turns after the open cannot ready anything while the stream is held back. The arrival
    // has to bring the readying about, without another call to the player.
    media.Coming = true;
    OpenFile("/m/a.ogg");
    Turns();
    EXPECT_EQ(media.Readied(), std::nullopt);
    media.Arrive();
    Turns();
    EXPECT_EQ(media.Readied(), (Readied{{"/m/a.ogg", 0}}));

    // Lets the first file's stream go before the second half, which leaves "unprepare" as the
    // newest entry. If it is still the newest after the arrival, nothing was prepared for the
    // second file.
    player.Close();
    Turns();
    media.Coming = true;
    OpenFile("/m/b.ogg");
    Turns();
    // Asks for the start while the stream is still held back, so the arrival must lead to a start
    // at 0 and not to a preparation.
    player.Play();
    media.Arrive();
    Turns();
    EXPECT_EQ(media.Readying.back(), "unprepare") << "nothing is readied beside the start";
    EXPECT_EQ(media.Log.back(), "start 0");
    EXPECT_EQ(player.Mode(), mpPlaying);
}
