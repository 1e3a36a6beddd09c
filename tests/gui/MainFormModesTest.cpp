#include "core/InitUnit.h"
#include "core/MediaControls.h"
#include "core/TimeText.h"
#include "support/MainFormFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTimer>

#include <filesystem>

namespace {

const std::string ModesSection = "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Modes]\n";
const std::string ResumeSection = "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Resume]\n";
const std::string SettingsSection = "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings]\n";
const std::string FilesSection = "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Files]\n";

class MainFormModes : public MainFormFixture {
protected:
    // Starts on a list of the given files (an empty name: a missing one), captioned A, B, C...
    TVelmorinQuinletMainForm& StartOn(const std::vector<std::string>& names, int64_t length = 1000)
    {
        std::vector<std::pair<std::string, std::string>> entries;
        for (size_t i = 0; i < names.size(); ++i)
            entries.emplace_back(names[i].empty() ? dir.File("media/gone" + std::to_string(i) + ".wav")
                                                  : Media(names[i], length),
                                 std::string(1, char('A' + i)));
        return Start({PlaylistFile(entries)});
    }
    // Plays for ms and lets the 100 ms timer see it.
    void PlayFor(int64_t ms)
    {
        media.Advance(ms);
        form->TimerTimer();
    }
    // Turns of the event loop, for the skips that wait for one.
    static void Turns()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    std::string Stored(const std::string& section, const std::string& name)
    {
        TRegIniFile ini(store, SettingsKey);
        return ini.ReadString(section, name, "(none)");
    }
    // The store of a list of three files of 60 s with entry `number` current.
    void StoreList(int number, const std::string& more)
    {
        std::string text = SettingsSection + "\"File Number\"=\"" + std::to_string(number) + "\"\n\n" +
                           FilesSection;
        for (int i = 0; i < 3; ++i)
            text += "\"" + std::to_string(i) + "\"=\"" + Media(std::to_string(i) + ".wav", 60000) +
                    "\\bE" + std::to_string(i) + "\"\n";
        StoreText(text + "\n" + more);
    }
    int RepeatChecked() const
    {
        for (int k = 0; k < 3; ++k)
            if (form->RepeatItems[k]->isChecked())
                return k;
        return -1;
    }
};

// The end of an entry under each mode, in the middle and at the end of the list: where the
// list stands, whether it plays, and what the device was given to follow without a gap.
TEST_F(MainFormModes, TheEndOfAnEntryFollowsTheRepeatModeAndTheStopAfterIt)
{
    const struct {
        RepeatMode repeat;
        bool stopAfter;
        int from;
        int entry;
        bool plays;
        int queued;  // the entry queued while `from` played; -1: none
    } cases[] = {
        {RepeatMode::List, false, 0, 1, true, 1},  {RepeatMode::List, false, 2, 0, true, 0},
        {RepeatMode::Entry, false, 0, 0, true, 0}, {RepeatMode::Entry, false, 2, 2, true, 2},
        {RepeatMode::Off, false, 1, 2, true, 2},   {RepeatMode::Off, false, 2, 2, false, -1},
        {RepeatMode::List, true, 0, 1, false, -1}, {RepeatMode::List, true, 2, 0, false, -1},
        {RepeatMode::Entry, true, 1, 2, false, -1}, {RepeatMode::Off, true, 2, 0, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(RepeatWord(c.repeat) + (c.stopAfter ? " stop-after" : "") + " from " +
                     std::to_string(c.from));
        auto& f = StartOn({"a.wav", "b.wav", "c.wav"});
        f.RepeatClick(c.repeat);
        f.FileNumber = c.from;
        f.PlayButtonClick();
        if (c.stopAfter)
            f.StopAfterItem->trigger();
        EXPECT_EQ(f.StopAfterItem->isChecked(), c.stopAfter);
        EXPECT_EQ(f.MediaPlayer->NextFile(), c.queued < 0 ? std::string() : f.FileList[size_t(c.queued)]);
        PlayFor(600);
        EXPECT_EQ(f.SavedPosition, 600);
        PlayFor(400);
        PlayFor(0);
        EXPECT_EQ(f.FileNumber, c.entry);
        EXPECT_EQ(f.FileBox->currentIndex(), c.entry);
        EXPECT_EQ(f.PlayState, c.plays ? psPlaying : psStopped);
        EXPECT_EQ(media.state() == FakeMedia::State::Playing, c.plays);
        EXPECT_FALSE(f.StopAfterItem->isChecked()) << "the check mark stays after it acted";
        EXPECT_FALSE(f.StopAfterCurrent);
        if (!c.plays) {
            // Stopped at its start, as after Stop: Play begins there.
            EXPECT_EQ(f.SavedPosition, 0);
            EXPECT_EQ(f.CurrentTimeLabel->text(), QStringLiteral("00:00.0"));
            EXPECT_EQ(Enabled(), 121u);
            EXPECT_EQ(f.NumberText->text(), QString::number(c.entry + 1) + QStringLiteral(" of 3"));
            f.PlayButtonClick();
            EXPECT_EQ(f.PlayState, psPlaying);
            EXPECT_EQ(f.FileNumber, c.entry);
            EXPECT_EQ(media.Log.back(), "start 0");
        }
        form.reset();
        ResetSettings();
    }
}

// Where the next file follows in the same stream, the modes decide what is queued, and a
// change of mode while a file plays queues again: a file queued before is taken back.
TEST_F(MainFormModes, TheFileQueuedInAdvanceFollowsEachChangeOfMode)
{
    media.Gapless = true;
    auto& f = StartOn({"a.flac", "b.flac", "c.flac"});
    f.PlayButtonClick();
    EXPECT_EQ(f.MediaPlayer->NextFile(), f.FileList[1]);
    const struct {
        QAction* item;
        int queued;
    } steps[] = {{f.RepeatItems[1], 0}, {f.RepeatItems[2], 1}, {f.StopAfterItem, -1},
                 {f.StopAfterItem, 1},  {f.RepeatItems[0], 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.item->text().toStdString());
        step.item->trigger();
        EXPECT_EQ(f.MediaPlayer->NextFile(), step.queued < 0 ? std::string() : f.FileList[size_t(step.queued)]);
    }
    // Stop after this one, queued already: the stream does not go on into B.
    f.StopAfterItem->trigger();
    EXPECT_EQ(media.Log.back(), "drop " + f.FileList[1]);
    PlayFor(1000);
    PlayFor(0);
    EXPECT_EQ(f.FileNumber, 1);
    EXPECT_EQ(f.PlayState, psStopped);
    EXPECT_EQ(media.state() == FakeMedia::State::Playing, false);

    // Repeat this entry: the same file follows itself without a new start.
    f.RepeatClick(RepeatMode::Entry);
    f.PlayButtonClick();
    EXPECT_EQ(f.MediaPlayer->NextFile(), f.FileList[1]);
    const int starts = media.Calls.start;
    PlayFor(1000);
    EXPECT_EQ(f.FileNumber, 1);
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(media.Calls.start, starts);
    EXPECT_EQ(f.MediaPlayer->NextFile(), f.FileList[1]);

    // At the end of the list with the list not repeating, nothing follows the last entry.
    f.RepeatClick(RepeatMode::Off);
    f.NextButtonClick();
    EXPECT_EQ(f.FileNumber, 2);
    EXPECT_EQ(f.MediaPlayer->NextFile(), std::string());
}

// Next and Previous still go round the list when it does not repeat.
TEST_F(MainFormModes, NextAndPreviousWrapInEveryMode)
{
    for (const RepeatMode mode : {RepeatMode::List, RepeatMode::Entry, RepeatMode::Off}) {
        SCOPED_TRACE(RepeatWord(mode));
        auto& f = StartOn({"a.wav", "b.wav"});
        f.RepeatClick(mode);
        f.PrevButtonClick();
        EXPECT_EQ(f.FileNumber, 1);
        f.NextButtonClick();
        EXPECT_EQ(f.FileNumber, 0);
        form.reset();
        ResetSettings();
    }
}

// Each menu item has its Ctrl shortcut on the window, so it works with the menu closed; the
// eight global keys stay the only global ones.
TEST_F(MainFormModes, TheItemsSitInThePlaybackMenuWithCtrlShortcuts)
{
    auto& f = StartOn({"a.wav"});
    EXPECT_EQ(f.StopAfterItem->text(), MsgQ(kMsgStopAfterCurrent));
    EXPECT_TRUE(f.StopAfterItem->isCheckable());
    EXPECT_TRUE(f.PlaybackMenu->actions().contains(f.StopAfterItem));
    const std::pair<QAction*, const char*> shortcuts[] = {{f.StopAfterItem, "Ctrl+T"},
                                                          {f.RepeatItems[0], "Ctrl+1"},
                                                          {f.RepeatItems[1], "Ctrl+2"},
                                                          {f.RepeatItems[2], "Ctrl+3"}};
    for (const auto& [item, keys] : shortcuts) {
        SCOPED_TRACE(keys);
        EXPECT_EQ(item->shortcut(), QKeySequence(QString::fromLatin1(keys)));
        EXPECT_TRUE(f.actions().contains(item));
    }
    const size_t texts[] = {kMsgRepeatList, kMsgRepeatEntry, kMsgRepeatOff};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(f.RepeatItems[k]->text(), MsgQ(texts[k]));
    EXPECT_EQ(RepeatChecked(), 0);

    // Pressed while the window is active, with the menu closed.
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(&f, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(f.StopAfterCurrent);
    EXPECT_TRUE(f.StopAfterItem->isChecked());
    QTest::keyClick(&f, Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(f.StopAfterCurrent);
    const std::pair<Qt::Key, RepeatMode> keys[] = {
        {Qt::Key_2, RepeatMode::Entry}, {Qt::Key_3, RepeatMode::Off}, {Qt::Key_1, RepeatMode::List}};
    for (const auto& [key, mode] : keys) {
        SCOPED_TRACE(RepeatWord(mode));
        QTest::keyClick(&f, key, Qt::ControlModifier);
        EXPECT_EQ(Repeat, mode);
    }
}

// The repeat mode and the skip setting live in a section of their own; the Settings section
// keeps its six values; the stop after the current entry is not kept.
TEST_F(MainFormModes, TheModesAreStoredInASectionOfTheirOwn)
{
    const struct {
        const char* stored;  // nothing: a store written before the modes
        int checked;
        RepeatMode mode;
    } cases[] = {{nullptr, 0, RepeatMode::List},
                 {"list", 0, RepeatMode::List},
                 {"entry", 1, RepeatMode::Entry},
                 {"off", 2, RepeatMode::Off},
                 {"sometimes", 0, RepeatMode::List}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        StoreText(c.stored ? ModesSection + "\"Repeat\"=\"" + c.stored + "\"\n\"SkipUnplayable\"=\"1\"\n"
                           : std::string());
        Start();
        EXPECT_EQ(Repeat, c.mode);
        EXPECT_EQ(RepeatChecked(), c.checked);
        EXPECT_EQ(SkipUnplayable, c.stored != nullptr);
        Exit();
        ResetSettings();
    }
    // Chosen from the menu, written at exit.
    StoreText(std::string());
    const std::pair<int, const char*> choices[] = {{1, "entry"}, {2, "off"}, {0, "list"}};
    for (const auto& [item, word] : choices) {
        SCOPED_TRACE(word);
        auto& f = Start();
        f.StopAfterItem->trigger();
        f.RepeatItems[item]->trigger();
        Exit();
        EXPECT_EQ(Stored("Modes", "Repeat"), word);
        EXPECT_EQ(Stored("Modes", "SkipUnplayable"), "0");
        EXPECT_EQ(Stored("Settings", "Repeat"), "(none)");
        auto& g = Start();
        EXPECT_FALSE(g.StopAfterItem->isChecked());
        EXPECT_EQ(RepeatChecked(), item);
        Exit();
        ResetSettings();
    }
}

// The media controls read the mode and set it as the menu does.
TEST_F(MainFormModes, TheMediaControlsSetTheRepeatModeAsTheMenuDoes)
{
    media.Gapless = true;
    auto& f = StartOn({"a.flac", "b.flac"});
    f.PlayButtonClick();
    MediaControls* controls = f.Controls();
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->State().repeat, RepeatMode::List);
    for (const auto& [mode, item, queued] : {std::tuple{RepeatMode::Entry, 1, 0},
                                             std::tuple{RepeatMode::Off, 2, 1},
                                             std::tuple{RepeatMode::List, 0, 1}}) {
        SCOPED_TRACE(RepeatWord(mode));
        controls->SetRepeat(mode);
        EXPECT_EQ(Repeat, mode);
        EXPECT_EQ(RepeatChecked(), item);
        EXPECT_EQ(controls->State().repeat, mode);
        EXPECT_EQ(f.MediaPlayer->NextFile(), f.FileList[size_t(queued)]);
    }
}

// With the setting on, an entry that cannot play, reached by the end of the one before,
// gives way to the next one; missing files and files that do not open alike.
TEST_F(MainFormModes, TheSkipSettingPlaysThroughEntriesThatCannotPlay)
{
    auto& f = StartOn({"a.wav", "", "bad.mid", "d.wav"});
    SkipUnplayable = true;  // after the start, which reads it from the store
    media.FailOpen(f.FileList[2]);
    f.PlayButtonClick();
    // A file that is there is handed on: only opening it tells that it does not play.
    EXPECT_EQ(f.MediaPlayer->NextFile(), f.FileList[2]);
    media.Advance(1000);  // the end arrives as an event
    Turns();
    EXPECT_EQ(f.FileNumber, 3);
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(media.state(), FakeMedia::State::Playing);
    EXPECT_TRUE(f.ErrorLabel->isHidden());
    EXPECT_EQ(media.OpenPath(), f.FileList[3]);

    // Chosen by hand, an entry that cannot play shows its message and stays.
    f.FileNumber = 0;
    f.NextButtonClick();
    EXPECT_EQ(f.FileNumber, 1);
    EXPECT_EQ(f.ErrorLabel->text(), MsgQ(kMsgFileNotFound));
    f.NextButtonClick();
    Turns();
    EXPECT_EQ(f.FileNumber, 2);
    EXPECT_EQ(f.ErrorLabel->text(), MsgQ(kMsgCannotPlay));
}

// Gapless, the entry queued is the first after the missing ones.
TEST_F(MainFormModes, TheSkipSettingQueuesTheFirstEntryThatIsThere)
{
    media.Gapless = true;
    auto& f = StartOn({"a.flac", "", "", "d.flac"});
    f.PlayButtonClick();
    EXPECT_EQ(f.MediaPlayer->NextFile(), std::string());
    SkipUnplayable = true;
    f.SetNextEntry();
    EXPECT_EQ(f.MediaPlayer->NextFile(), f.FileList[3]);
    PlayFor(1000);
    EXPECT_EQ(f.FileNumber, 3);
    EXPECT_EQ(f.NumberText->text(), QStringLiteral("4 of 4"));
    EXPECT_EQ(f.MediaPlayer->NextFile(), f.FileList[0]);
    // Stop at the end: nothing follows the last entry.
    f.RepeatClick(RepeatMode::Off);
    EXPECT_EQ(f.MediaPlayer->NextFile(), std::string());
}

// Where nothing else plays, one round and no more: the list stops on the entry where the
// skipping began, with its message.
TEST_F(MainFormModes, TheSkipStopsAfterOneRoundOnTheEntryWhereItBegan)
{
    const struct {
        const char* name;
        bool bad;  // the files are there but do not open
        size_t message;
    } cases[] = {{"missing", false, kMsgFileNotFound}, {"broken", true, kMsgCannotPlay}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Names of its own: the fake keeps the files it fails.
        const std::string n = c.name;
        auto& f = StartOn({n + "a.wav", c.bad ? n + "b.mid" : "", c.bad ? n + "c.mid" : "", c.bad ? n + "d.mid" : ""});
        SkipUnplayable = true;
        f.PlayButtonClick();
        // A is gone by the time the round comes back to it.
        media.FailOpen(f.FileList[0]);
        for (size_t i = 1; i < f.FileList.size(); ++i)
            media.FailOpen(f.FileList[i]);
        std::filesystem::remove(f.FileList[0]);
        media.Advance(1000);  // the end arrives as an event
        Turns();
        EXPECT_EQ(f.FileNumber, 1);
        EXPECT_EQ(f.ErrorLabel->text(), MsgQ(c.message));
        EXPECT_FALSE(f.ErrorLabel->isHidden());
        EXPECT_NE(media.state(), FakeMedia::State::Playing);
        const size_t logged = media.Log.size();
        Turns();
        EXPECT_EQ(media.Log.size(), logged) << "the skipping goes on";
        form.reset();
        ResetSettings();
    }
}

// A stop meanwhile ends a skip that waits for the event loop.
TEST_F(MainFormModes, AStopBeforeTheSkipEndsIt)
{
    auto& f = StartOn({"a.wav", "b.mid", "c.wav"});
    SkipUnplayable = true;
    media.FailOpen(f.FileList[1]);
    f.PlayButtonClick();
    media.Advance(1000);  // the end arrives as an event
    EXPECT_EQ(f.FileNumber, 1);
    f.StopButtonClick();
    Turns();
    EXPECT_EQ(f.FileNumber, 1);
    EXPECT_EQ(f.PlayState, psStopped);
}

// The skip setting is written with the modes (the Options dialog's box: OptionsFormTest).
TEST_F(MainFormModes, TheSkipSettingIsStoredWithTheModes)
{
    Start();
    SkipUnplayable = true;
    Exit();
    EXPECT_EQ(Stored("Modes", "SkipUnplayable"), "1");
    EXPECT_EQ(Stored("Settings", "SkipUnplayable"), "(none)");
}

// The current entry's point is kept for the next start, which stands stopped there, as a
// rewind or fast-forward while stopped leaves it; Play begins there.
TEST_F(MainFormModes, TheStoredPointIsTheStartPointOfTheStoredEntry)
{
    const struct {
        const char* stored;  // nothing: a store written before the point was kept
        int32_t point;
    } cases[] = {{nullptr, 0}, {"25000", 25000}, {"0", 0}, {"-5", 0}, {"90000", 59999}, {"soon", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        StoreList(1, c.stored ? ResumeSection + "\"Position\"=\"" + c.stored + "\"\n" : std::string());
        auto& f = Start();
        EXPECT_EQ(f.FileNumber, 1);
        EXPECT_EQ(f.PlayState, psStopped);
        EXPECT_EQ(f.SavedPosition, c.point);
        EXPECT_EQ(f.TrackBar->value(), c.point);
        EXPECT_EQ(f.CurrentTimeLabel->text(), QString::fromStdString(TimeText(c.point)));
        EXPECT_EQ(media.state() == FakeMedia::State::Playing, false);
        f.PlayButtonClick();
        EXPECT_EQ(media.Log.back(), "start " + std::to_string(c.point));
        form.reset();
    }
}

// Quit while playing, paused, or stopped after a fast-forward: the point is written.
TEST_F(MainFormModes, ExitWritesThePointOfTheCurrentEntry)
{
    const struct {
        const char* state;
        const char* point;
    } cases[] = {{"playing", "30000"}, {"paused", "30000"}, {"stopped", "0"}, {"missing", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        StartIn(c.state);
        Exit();
        EXPECT_EQ(Stored("Resume", "Position"), c.point);
        EXPECT_EQ(Stored("Settings", "Position"), "(none)");
    }
    auto& f = StartIn("stopped");
    f.StepButtonClick();
    f.StepButtonClick();
    Exit();
    EXPECT_EQ(Stored("Resume", "Position"), "12000");
}

// A list from the command line starts at 0 whatever the store says.
TEST_F(MainFormModes, AListFromTheCommandLineStartsAtZero)
{
    StoreList(0, ResumeSection + "\"Position\"=\"25000\"\n");
    auto& f = Start({PlaylistFile({{Media("x.wav", 60000), "X"}})});
    EXPECT_EQ(f.SavedPosition, 0);
    f.PlayButtonClick();
    EXPECT_EQ(media.Log.back(), "start 0");
}

}  // namespace
