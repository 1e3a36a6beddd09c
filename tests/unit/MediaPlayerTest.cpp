#include "core/Errors.h"
#include "core/MediaPlayer.h"
#include "support/FakeMediaBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

class MediaPlayerTest : public ::testing::Test {
protected:
    FakeMediaBackend media;
    MediaPlayer player{media.Handle()};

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

const Verb kVerbsNeedingADevice[] = {
    {"Play", [](MediaPlayer& p) { p.Play(); }},
    {"Stop", [](MediaPlayer& p) { p.Stop(); }},
    {"PauseOnly", [](MediaPlayer& p) { p.PauseOnly(); }},
    {"SetPosition", [](MediaPlayer& p) { p.SetPosition(1000); }},
    {"Length", [](MediaPlayer& p) { p.Length(); }},
    {"Start", [](MediaPlayer& p) { p.Start(); }},
};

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
    EXPECT_TRUE(media.Log.empty()) << "a closed device passed a call on to the backend";
}

TEST_F(MediaPlayerTest, ClosedDevice_VerbsRaiseNoMciDeviceOpen_AfterClose)
{
    OpenFile("/m/a.wav");
    player.Play();
    player.Close();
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
    EXPECT_EQ(media.Calls.close, 0) << "Close of a closed device reached the backend";
    EXPECT_FALSE(player.IsOpen());
}

TEST_F(MediaPlayerTest, Open_NamedDeviceTypeFailsAtOnceAndNamesTheFile)
{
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
    EXPECT_EQ(media.Calls.open + media.Calls.openFailed, 0) << "the backend was asked to open";
}

TEST_F(MediaPlayerTest, Open_NamedDeviceTypeStillClosesTheOpenDevice)
{
    OpenFile("/m/a.wav");
    player.Play();
    player.DeviceType = dtWaveAudio;
    EXPECT_THROW(player.Open(), EQuinletError);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(media.state(), MediaBackend::State::Closed);
    EXPECT_EQ(player.Mode(), mpNotReady);
}

TEST_F(MediaPlayerTest, Open_FailureRaisesNamingTheFileAndLeavesTheDeviceClosed)
{
    OpenFile("/m/good.wav");
    media.FailOpen("/m/broken.mid");
    try {
        OpenFile("/m/broken.mid");
        ADD_FAILURE() << "Open of a failing file succeeded";
    } catch (const EQuinletError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("/m/broken.mid"), std::string::npos) << text;
        EXPECT_NE(text.find(media.errorText()), std::string::npos) << "the reason is missing: " << text;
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
        MediaPlayer other(media.Handle());
        other.FileName = "/m/a.wav";
        other.Open();
        other.Play();
    }
    EXPECT_EQ(media.state(), MediaBackend::State::Closed);
}

}  // namespace
