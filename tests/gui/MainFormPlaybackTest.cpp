/*
 * Plays lists in the main window against a fake media device whose clock moves only when a test
 * advances it. A test starts a window on a playlist, calls button handlers or moves the seek bar,
 * then ticks the window's timer by hand so that it notices the new position or the end of an
 * entry. Results are read from labels, buttons and play state, and from the device's call counts
 * and log. SavedPosition ties many of the cases together: it holds the point where the next start
 * or resume begins while the device is paused, stopped or closed.
 */
#include "core/InitUnit.h"
#include "support/MainFormFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

namespace {

class MainFormPlayback : public MainFormFixture {
protected:
    // Starts on a list of existing files of the given lengths, captioned A, B, C...
    TVelmorinQuinletMainForm& StartOn(const std::vector<int64_t>& lengths)
    {
        std::vector<std::pair<std::string, std::string>> entries;
        // The index gives both the file name and the caption, so lengths {3000, 2000} make f0.wav
        // as A and f1.wav as B. Captions stay letters for up to 26 entries.
        for (size_t i = 0; i < lengths.size(); ++i)
            entries.emplace_back(Media("f" + std::to_string(i) + ".wav", lengths[i]),
                                 std::string(1, char('A' + i)));
        return Start({PlaylistFile(entries)});
    }
    // Plays for ms and lets the 100 ms timer see it.
    void PlayFor(int64_t ms)
    {
        // The clock must move before the tick, or the window would see the old position.
        // PlayFor(0) is a bare tick, used where the window has to look once more without time
        // passing.
        media.Advance(ms);
        form->TimerTimer();
    }
    // Where the last stream started.
    std::string LastSeek() const
    {
        // Walks back from the newest entry. rfind with position 0 can match only at the front, so
        // this tests for the prefix "start"; the whole entry is returned, for example "start
        // 20000".
        for (auto it = media.Log.rbegin(); it != media.Log.rend(); ++it)
            if (it->rfind("start", 0) == 0)
                return *it;
        return "none";
    }
};

TEST_F(MainFormPlayback, StartPreparesTheFirstEntryStopped)
{
    auto& f = StartOn({100000, 5000});
    EXPECT_EQ(f.PlayState, psStopped);
    EXPECT_EQ(Enabled(), 121u);
    // The entry is opened to learn its length, 100000 ms shown as 01:40.0, but nothing may start
    // before Play.
    EXPECT_EQ(media.Calls.start, 0);
    EXPECT_EQ(media.OpenPath(), f.FileList[0]);  // the device holds the entry, stopped
    EXPECT_EQ(f.NumberText->text(), QStringLiteral("1 of 2"));
    EXPECT_EQ(f.TotalTimeLabel->text(), QStringLiteral("01:40.0"));
    EXPECT_EQ(f.ApplicationTitle(), QStringLiteral("A - Quinlet"));
    EXPECT_FALSE(f.Timer->isActive());
    EXPECT_TRUE(f.PlayButton->isEnabled());
    EXPECT_FALSE(f.PauseButton->isEnabled());
    EXPECT_TRUE(f.ResortItem->isEnabled());
}

TEST_F(MainFormPlayback, PlayAdvancesAndTheEndMovesOnWrappingAround)
{
    auto& f = StartOn({3000, 2000});
    f.PlayButtonClick();
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(Enabled(), 126u);
    EXPECT_TRUE(f.Timer->isActive());
    PlayFor(1500);
    EXPECT_EQ(f.CurrentTimeLabel->text(), QStringLiteral("00:01.5"));
    EXPECT_EQ(f.TrackBar->value(), 1500);
    PlayFor(1500);  // the end of A
    // The clock has reached 3000, the length of A. By this second tick the window must have moved
    // on to B.
    PlayFor(0);
    EXPECT_EQ(f.FileNumber, 1);
    EXPECT_EQ(media.OpenPath(), f.FileList[1]);
    PlayFor(2000);
    PlayFor(0);
    EXPECT_EQ(f.FileNumber, 0);  // after the last comes the first
    EXPECT_EQ(f.PlayState, psPlaying);
}

TEST_F(MainFormPlayback, OneEntryReplaysWhenItEnds)
{
    auto& f = StartOn({1000});
    f.PlayButtonClick();
    PlayFor(1000);
    PlayFor(0);
    EXPECT_EQ(f.FileNumber, 0);
    // One start comes from Play and one from the replay: after the only entry the list wraps to
    // that same entry.
    EXPECT_EQ(media.Calls.start, 2);
    EXPECT_EQ(media.state(), FakeMedia::State::Playing);
}

TEST_F(MainFormPlayback, NextAndPreviousWrapAround)
{
    // With three entries a step back from the first gives 2 and a step forward gives 1, so a wrong
    // direction would show. Moving also starts playback, though the window was stopped.
    auto& f = StartOn({1000, 1000, 1000});
    f.PrevButtonClick();
    EXPECT_EQ(f.FileNumber, 2);
    EXPECT_EQ(f.PlayState, psPlaying);
    f.NextButtonClick();
    EXPECT_EQ(f.FileNumber, 0);
    EXPECT_EQ(f.FileBox->currentIndex(), 0);
    EXPECT_EQ(f.NumberText->text(), QStringLiteral("1 of 3"));
}

TEST_F(MainFormPlayback, FastForwardAndRewindClampAtTheEnds)
{
    // A step is 10000 ms. From 95000 it would reach 105000, past the end, and becomes 99999, one
    // short of the length; from 90000 it lands on 100000 exactly and is left alone. Back from 5000
    // would be negative and becomes 0.
    const struct {
        int64_t at;
        void (TVelmorinQuinletMainForm::*command)();
        const char* seek;
    } cases[] = {
        {95000, &TVelmorinQuinletMainForm::StepButtonClick, "start 99999"},
        {90000, &TVelmorinQuinletMainForm::StepButtonClick, "start 100000"},
        {5000, &TVelmorinQuinletMainForm::BackButtonClick, "start 0"},
        {50000, &TVelmorinQuinletMainForm::BackButtonClick, "start 40000"},
    };
    for (const auto& c : cases) {
        auto& f = StartOn({100000});
        f.PlayButtonClick();
        PlayFor(c.at);
        (f.*c.command)();
        EXPECT_EQ(LastSeek(), c.seek) << c.at;
        EXPECT_EQ(media.Log.back(), c.seek) << c.at;  // and it plays from there
        EXPECT_TRUE(f.Timer->isActive());
    }
}

TEST_F(MainFormPlayback, PausedRewindMovesOnlyTheResumePoint)
{
    auto& f = StartOn({100000});
    f.PlayButtonClick();
    PlayFor(30000);
    f.PauseButtonClick();
    EXPECT_EQ(f.PlayState, psPaused);
    EXPECT_EQ(Enabled(), 127u);
    // Counted after the pause, so that a start caused by the rewind alone would show.
    const int seeks = media.Calls.start;
    f.BackButtonClick();
    EXPECT_EQ(media.Calls.start, seeks);  // the device is not touched
    PlayFor(0);
    // The two displays differ on purpose while paused: the label keeps the device's position,
    // 30000, and the bar shows the resume point, 30000 - 10000 = 20000.
    EXPECT_EQ(f.CurrentTimeLabel->text(), QStringLiteral("00:30.0"));
    EXPECT_EQ(f.TrackBar->value(), 20000);
    f.PauseButtonClick();  // resume
    // The resume point reaches the device only now, as the position of a new start.
    EXPECT_EQ(LastSeek(), "start 20000");
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_TRUE(f.PlayButton->isEnabled());  // Play stays enabled after a resume
}

TEST_F(MainFormPlayback, PauseThenPlayReopensAtThePausePoint)
{
    auto& f = StartOn({100000});
    f.PlayButtonClick();
    PlayFor(12300);
    f.PauseButtonClick();
    const int opens = media.Calls.open;
    f.PlayButtonClick();
    // Play after a pause opens the file again, where the pause button would resume on the device
    // already open.
    EXPECT_EQ(media.Calls.open, opens + 1);
    EXPECT_EQ(LastSeek(), "start 12300");
    EXPECT_EQ(media.position(), 12300);
    // Play has used up the saved point, which goes back to 0 once the device runs from there.
    EXPECT_EQ(f.SavedPosition, 0);
    EXPECT_EQ(f.PlayState, psPlaying);
}

TEST_F(MainFormPlayback, StoppedRewindAndFastForwardMoveTheStartPoint)
{
    // Right after start-up the device is open and stopped.
    auto& f = StartOn({100000});
    // Steps add up in SavedPosition, 0 to 10000 to 20000, while the device stays stopped.
    f.StepButtonClick();
    f.StepButtonClick();
    EXPECT_EQ(f.SavedPosition, 20000);
    EXPECT_EQ(media.state(), FakeMedia::State::Stopped);
    f.PlayButtonClick();
    EXPECT_EQ(LastSeek(), "start 20000");
    EXPECT_EQ(media.state(), FakeMedia::State::Playing);
}

TEST_F(MainFormPlayback, AfterStopSeekingNeedsNoOpenDevice)
{
    auto& f = StartOn({100000});
    f.PlayButtonClick();
    PlayFor(40000);
    f.StopButtonClick();
    EXPECT_EQ(media.state(), FakeMedia::State::Closed);
    EXPECT_EQ(Enabled(), 121u);
    // Stop has dropped the position of 40000, so the step counts from 0 and gives 10000, not
    // 50000.
    f.StepButtonClick();  // from the start point 0
    EXPECT_EQ(f.SavedPosition, 10000);
    PlayFor(0);
    // With the device closed the label takes its time from the start point, unlike in the paused
    // case, where it keeps the device's position.
    EXPECT_EQ(f.CurrentTimeLabel->text(), QStringLiteral("00:10.0"));
    EXPECT_EQ(f.TrackBar->value(), 10000);
    f.BackButtonClick();
    // The first step back reaches 0 and the second must stay there instead of going negative.
    f.BackButtonClick();
    EXPECT_EQ(f.SavedPosition, 0);
    f.TrackBar->setValue(55000);  // as the user drags it
    EXPECT_EQ(f.SavedPosition, 55000);
    // A request to a closed device would end up as text in the error box, so an empty list shows
    // that these handlers made none that failed.
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join(QLatin1Char('\n')).toStdString();
    f.PlayButtonClick();
    EXPECT_EQ(LastSeek(), "start 55000");
    EXPECT_EQ(media.state(), FakeMedia::State::Playing);
}

TEST_F(MainFormPlayback, SeekBarMovesAPlayingDeviceAndCodeDoesNotCountAsTheUser)
{
    auto& f = StartOn({100000});
    f.PlayButtonClick();
    const int seeks = media.Calls.start;
    // If the bar's move by the timer counted as a seek, every tick would start the stream again.
    PlayFor(5000);  // the timer moves the bar: no seek
    EXPECT_EQ(media.Calls.start, seeks);
    // A change from outside the window's own code counts as the user's and seeks at once.
    f.TrackBar->setValue(70000);
    EXPECT_EQ(LastSeek(), "start 70000");
    EXPECT_EQ(media.state(), FakeMedia::State::Playing);
    EXPECT_EQ(f.SavedPosition, 70000);
}

TEST_F(MainFormPlayback, MissingFileStopsTheListAndNextSkipsIt)
{
    auto& f = Start({PlaylistFile({{Media("a.wav", 1000), "A"},
                                   {dir.File("media/gone.wav"), "Gone"},
                                   {Media("c.wav", 1000), "C"}})});
    f.PlayButtonClick();
    PlayFor(1000);
    PlayFor(0);
    // The list does move onto the missing entry and stops there; it does not skip ahead to C by
    // itself.
    EXPECT_EQ(f.FileNumber, 1);
    EXPECT_EQ(f.PlayState, psStopped);
    EXPECT_EQ(Enabled(), 24u);
    EXPECT_FALSE(f.ErrorLabel->isHidden());
    EXPECT_EQ(f.ErrorLabel->text(), MsgQ(4));
    EXPECT_TRUE(f.TrackBar->isHidden());
    EXPECT_TRUE(f.CurrentTimeLabel->isHidden());
    EXPECT_EQ(f.ApplicationTitle(), QStringLiteral("Quinlet"));
    EXPECT_FALSE(f.Timer->isActive());
    EXPECT_TRUE(f.NextButton->isEnabled());
    EXPECT_FALSE(f.PlayButton->isEnabled());
    // Only playing is ruled out here; whether the device is closed or merely stopped is left open.
    EXPECT_NE(media.state(), FakeMedia::State::Playing);
    f.NextButtonClick();
    EXPECT_EQ(f.FileNumber, 2);
    // Reaching a playable entry must also take the error display away again.
    EXPECT_TRUE(f.ErrorLabel->isHidden());
    EXPECT_EQ(f.PlayState, psPlaying);
}

TEST_F(MainFormPlayback, FileThatNoDeviceOpensShowsMessage6AndStays)
{
    const std::string bad = Media("bad.mid");
    media.FailOpen(bad);
    auto& f = Start({PlaylistFile({{bad, "Bad"}, {Media("b.wav"), "B"}})});
    EXPECT_EQ(f.PlayState, psStopped);  // no device held it, so nothing to stop
    f.PlayButtonClick();
    // Unlike with a missing file, the play state stays at playing and the title keeps the caption,
    // although no device holds the entry.
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(Enabled(), 24u);
    EXPECT_EQ(f.ErrorLabel->text(), MsgQ(6));
    EXPECT_EQ(f.ApplicationTitle(), QStringLiteral("Bad - Quinlet"));
    // Without a running timer no tick can take the silent entry for an ended one, so the list
    // stays here.
    EXPECT_FALSE(f.Timer->isActive());
    EXPECT_EQ(media.Calls.openFailed, 2);  // auto-select at start-up and at Play
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST_F(MainFormPlayback, FileThatOpensButDoesNotPlayIsTakenAsEnded)
{
    const std::string stuck = Media("stuck.avi");
    media.DoesNotPlay(stuck);
    auto& f = Start({PlaylistFile({{stuck, "Stuck"}, {Media("b.wav"), "B"}})});
    f.PlayButtonClick();
    // No time passes. The tick finds a device that is not playing although Play was called, and
    // that alone moves the list on.
    PlayFor(0);
    EXPECT_EQ(f.FileNumber, 1);
}

TEST_F(MainFormPlayback, PickingTheCurrentEntryAgainDoesNotRestartIt)
{
    auto& f = StartOn({10000, 10000});
    f.PlayButtonClick();
    const int opens = media.Calls.open;
    f.FileBox->setCurrentIndex(0);
    // A combo box emits no signal when its index is set to the value it already has, so the
    // handler is called directly to stand for the user's pick.
    f.FileBoxChange();
    EXPECT_EQ(media.Calls.open, opens);
    f.FileBox->setCurrentIndex(1);
    f.FileBoxChange();
    EXPECT_EQ(f.FileNumber, 1);
    EXPECT_EQ(media.Calls.open, opens + 1);
}

TEST_F(MainFormPlayback, EmptyPlaylistDisablesEverythingButTheFixedItems)
{
    auto& f = Start({dir.Write("empty.qnl", "")});
    EXPECT_EQ(Enabled(), 0u);
    EXPECT_EQ(f.NumberText->text(), MsgQ(3));
    EXPECT_FALSE(f.FileBox->isEnabled());
    EXPECT_FALSE(f.ResortButton->isEnabled());
    EXPECT_FALSE(f.ResortItem->isEnabled());
    EXPECT_FALSE(f.TrackBar->isEnabled());
    for (QAction* item : {f.AboutItem, f.EditListItem, f.OptionsItem, f.ExitItem})
        EXPECT_TRUE(item->isEnabled());
    // The handlers are called directly, past the disabled buttons. With no entry to work on they
    // must return without opening a device or raising an error.
    for (auto command : {&TVelmorinQuinletMainForm::PlayButtonClick,
                         &TVelmorinQuinletMainForm::PauseButtonClick,
                         &TVelmorinQuinletMainForm::StepButtonClick,
                         &TVelmorinQuinletMainForm::NextButtonClick})
        (f.*command)();
    EXPECT_EQ(media.Calls.open, 0);
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST_F(MainFormPlayback, DeviceErrorsInAHandlerReachTheErrorBox)
{
    auto& f = StartOn({10000});
    f.PlayButtonClick();
    f.StopButtonClick();
    // Paused with no open device: resuming needs an open device, so the handler fails.
    f.PlayState = psPaused;
    f.PauseButton->setEnabled(true);
    // A click goes through the signal connection, where the error is caught and shown. It does
    // nothing on a disabled button, and Stop has disabled this one, hence the line before.
    f.PauseButton->click();
    // Stops the test if no text arrived, because the next line reads the first one.
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_EQ(errors.texts[0], QStringLiteral("No MCI device open"));
}

} // namespace

// The sound server goes away under a playing entry: the list stays, the clock stands, and
// once the wait is over the entry shows as one that cannot play.
TEST_F(MainFormPlayback, AnEntryWhoseSoundOutputStaysAwayShowsThatItCannotPlay)
{
    auto& f = StartOn({100000, 5000});
    // The wait must run out within the 3000 ms that the test allows below.
    f.MediaPlayer->SetOutputWait(10, 60);
    f.PlayButtonClick();
    PlayFor(3000);
    // Set before the output is lost, so that no new output can be had from the moment of the loss.
    media.Unreachable = true;
    media.LoseOutput();
    PlayFor(500);
    EXPECT_EQ(f.FileNumber, 0) << "the list moved on";
    // The clock was advanced by 500 after the loss, but time without output must not count, so the
    // label stays at 3000 ms.
    EXPECT_EQ(f.CurrentTimeLabel->text(), QStringLiteral("00:03.0")) << "the clock ran on";
    // The end of the wait arrives through the event loop, which qWaitFor keeps running while it
    // polls. A plain sleep would block it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.ErrorLabel->isHidden(); }, 3000));
    EXPECT_EQ(f.ErrorLabel->text(), MsgQ(kMsgCannotPlay));
    EXPECT_EQ(Enabled(), 24u);
    EXPECT_FALSE(f.Timer->isActive());
    EXPECT_EQ(f.FileNumber, 0);
    // Next still moves on, and plays once the output is back.
    media.Unreachable = false;
    f.NextButtonClick();
    EXPECT_EQ(f.FileNumber, 1);
    EXPECT_EQ(media.state(), FakeMedia::State::Playing);
}

// Where the way that plays can, the next entry follows without a new open: the window moves
// on with it when it is heard, and a missing entry still stops the list.
TEST_F(MainFormPlayback, TheNextEntryFollowsWithoutAGapAndTheWindowMovesWithIt)
{
    media.Gapless = true;
    auto& f = Start({PlaylistFile({{Media("a.flac", 1000), "A"}, {Media("b.flac", 2500), "B"},
                                   {dir.File("media/gone.flac"), "Gone"}})});
    f.PlayButtonClick();
    // Both counts are taken after Play, so an open of B made ahead by then is not held against it.
    // From here the change to B may cost neither an open nor a start.
    const int opens = media.Calls.open;
    const int starts = media.Calls.start;
    PlayFor(1000);
    // No extra tick is given here: the window must follow in the same tick in which A ends.
    EXPECT_EQ(f.FileNumber, 1);
    EXPECT_EQ(f.NumberText->text(), QStringLiteral("2 of 3"));
    EXPECT_EQ(f.TotalTimeLabel->text(), QStringLiteral("00:02.5"));
    EXPECT_EQ(f.ApplicationTitle(), QStringLiteral("B - Quinlet"));
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_TRUE(f.Timer->isActive());
    EXPECT_EQ(media.Calls.start, starts) << "B was started anew";
    EXPECT_EQ(media.Calls.open, opens) << "B was opened again when it was heard";
    PlayFor(1200);
    // Time counts from the beginning of B, so the label shows 1200 ms and not the 2200 ms since
    // Play.
    EXPECT_EQ(f.CurrentTimeLabel->text(), QStringLiteral("00:01.2"));
    PlayFor(1300);  // the end of B: the missing entry is not queued
    // 1200 + 1300 is the full 2500 of B. With nothing queued behind it the usual way applies, with
    // another tick to move on and find the file missing.
    PlayFor(0);
    EXPECT_EQ(f.FileNumber, 2);
    EXPECT_EQ(f.ErrorLabel->text(), MsgQ(kMsgFileNotFound));
}

// The Playback menu's ReplayGain choice reaches the files opened after it.
TEST_F(MainFormPlayback, TheReplayGainChoiceReachesTheNextFileOpened)
{
    auto& f = StartOn({10000, 10000});
    f.PlayButtonClick();
    // Track is in force before any choice is made. The loop therefore tries it last, after Off,
    // where it is a real change.
    EXPECT_EQ(media.StartedGain(), StreamFile::Gain::Track);
    for (const auto& [mode, gain] : {std::pair{ReplayGainMode::Album, StreamFile::Gain::Album},
                                     std::pair{ReplayGainMode::Off, StreamFile::Gain::None},
                                     std::pair{ReplayGainMode::Track, StreamFile::Gain::Track}}) {
        // The choice is made while an entry plays, and Next then opens another file with it. With
        // two entries Next wraps around, so each round has a file to open.
        f.ReplayGainClick(mode);
        f.NextButtonClick();
        EXPECT_EQ(media.StartedGain(), gain);
    }
}
