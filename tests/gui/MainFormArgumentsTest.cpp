// Media files and streams given to the player: on the command line, and their entries.
#include "support/MainFormFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

namespace {

using namespace std::string_literals;

const std::string SettingsSection =
    "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings]\n";
// A port nobody listens on: the fake device never goes there.
const std::string Stream = "http://127.0.0.1:9/live.mp3";

class MainFormArguments : public MainFormFixture {};

TEST_F(MainFormArguments, MediaArgumentsBecomeTheListInOrderAndTheFirstPlays)
{
    StoreText(SettingsSection + "\"CalcTime\"=\"1\"\n");
    const std::string b = Media("b.mp3", 4000);
    const std::string a = Media("a.ogg", 7000);
    auto& f = Start({b, "/M", a, Stream});
    EXPECT_TRUE(f.StartMinimized);
    EXPECT_EQ(f.FileList, (StringList{b, a, Stream}));
    EXPECT_EQ(f.CaptionList, (StringList{"b", "a", "live"}));
    EXPECT_EQ(f.FileNumber, 0);
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(media.state(), FakeMedia::State::Playing);
    EXPECT_EQ(media.OpenPath(), b);
    EXPECT_EQ(f.ApplicationTitle(), QStringLiteral("b - Quinlet"));
    ASSERT_TRUE(LengthsKnown());
    // A stream's length is never measured: its row shows none.
    EXPECT_EQ(f.TimeList, (StringList{"<00:04.0>", "<00:07.0>", ""}));
}

TEST_F(MainFormArguments, APlaylistArgumentWinsOverMediaArguments)
{
    const std::string first = PlaylistFile({{Media("1.wav"), "One"}}, "first.qnl");
    const std::string m3u = dir.Write("second.m3u", "#EXTM3U\n#EXTINF:2,Two\n" + Media("2.wav") + "\n");
    struct Case {
        const char* name;
        StringList arguments;
        StringList captions;
    };
    const Case cases[] = {
        {"a .qnl among media", {Media("x.mp3"), first, Media("y.mp3")}, {"One"}},
        {"the last of two playlists, as before", {first, Media("x.mp3"), m3u}, {"Two"}},
        // Named like media, an M3U list is read as one.
        {"an M3U named .mp3", {dir.Write("list.mp3", "#EXTM3U\n" + Media("3.wav") + "\n")}, {"3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& f = Start(c.arguments);
        EXPECT_EQ(f.CaptionList, c.captions);
        // A playlist is prepared, not played, as before.
        EXPECT_EQ(f.PlayState, psStopped);
        EXPECT_NE(media.state(), FakeMedia::State::Playing);
        Exit();
    }
}

TEST_F(MainFormArguments, AnMp3GivenAloneIsAnEntryAndNotReadAsAList)
{
    // An MP3 whose bytes hold line ends: read as a list it gave entries named after its tag.
    const std::string song =
        dir.Write("media/song.mp3", "ID3\x03\0\0\0\0\0\x10\r\nTIT2\r\n"s + std::string(64, '\xff'));
    media.SetLength(song, 3000);
    auto& f = Start({song});
    EXPECT_EQ(f.FileList, StringList{song});
    EXPECT_EQ(f.CaptionList, StringList{"song"});
    EXPECT_TRUE(f.ErrorLabel->isHidden());
    EXPECT_EQ(media.OpenPath(), song);
}

TEST_F(MainFormArguments, AStreamEntryPlaysWithoutLengthOrSeekingAndMovesOnAtItsEnd)
{
    const std::string after = Media("after.wav", 5000);
    auto& f = Start({PlaylistFile({{Stream, "Radio"}, {after, "After"}})});
    f.show();
    // Not looked for on the disk: no "File not found".
    EXPECT_TRUE(f.ErrorLabel->isHidden());
    const TButtonSet seek = Bit(btStep) | Bit(btBack);
    EXPECT_EQ(Enabled() & seek, 0u) << "stopped on a stream";
    EXPECT_TRUE(f.PlayButton->isEnabled());
    f.PlayButtonClick();
    EXPECT_EQ(media.state(), FakeMedia::State::Playing);
    EXPECT_EQ(media.OpenPath(), Stream);
    EXPECT_EQ(Enabled() & seek, 0u) << "playing a stream";
    EXPECT_FALSE(f.StepButton->isEnabled());
    EXPECT_FALSE(f.BackButton->isEnabled());
    EXPECT_TRUE(f.PauseButton->isEnabled());
    EXPECT_TRUE(f.StopButton->isEnabled());
    EXPECT_FALSE(f.TrackBar->isEnabled());
    EXPECT_TRUE(f.TotalTimeLabel->text().isEmpty());
    media.Advance(2000);
    f.TimerTimer();
    EXPECT_EQ(f.CurrentTimeLabel->text(), QStringLiteral("00:02.0"));
    const size_t mark = media.Log.size();
    f.StepButtonClick();
    f.BackButtonClick();
    EXPECT_EQ(media.Log.size(), mark) << "a stream was moved through";

    // The stream ends as a file does, and the list moves on to a file that seeks again.
    media.Advance(media.DefaultLength);
    f.TimerTimer();
    EXPECT_EQ(f.FileNumber, 1);
    EXPECT_EQ(media.OpenPath(), after);
    EXPECT_EQ(Enabled() & seek, seek);
    EXPECT_TRUE(f.TrackBar->isEnabled());
    EXPECT_EQ(f.TotalTimeLabel->text(), QStringLiteral("00:05.0"));
}

}  // namespace
