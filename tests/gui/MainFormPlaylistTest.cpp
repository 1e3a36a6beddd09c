/*
 * Checks how playlist files, stored entries and command-line arguments become the main form's
 * lists, and how shuffling, resorting and the list editor change them. A typical test gets the
 * form from Start, calls its slots or widgets directly, then reads FileList, CaptionList, TimeList
 * and TagList, in which one index stands for one entry. Playback runs against the fixture's fake
 * media, which also reports the position and how often a file was opened. The editor blocks its
 * caller while open, so the code that closes it has to be queued beforehand. Further tests cover
 * tooltips, menu, shortcuts, tab order, text widths and the drop-down list's height.
 */
#include "core/InitUnit.h"
#include "editor/EditListForm.h"
#include "support/FolderDrives.h"
#include "support/MainFormFixture.h"

#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <set>

namespace {

class MainFormPlaylist : public MainFormFixture {
protected:
    // Shows the editor modally on the form's list and closes it with `result`, after
    // `edit` has changed its lists.
    void RunEditor(int result, std::function<void(TEditListForm&)> edit = {})
    {
        // Declared before the editor that is built on it, so it is destroyed after the editor.
        FolderDrives drives(dir.Path());
        TEditListForm editor(drives, nullptr, nullptr, nullptr, form.get());
        form->EditListForm = &editor;
        // Queued before the click because EditListButtonClick does not return until the editor is
        // closed; the timer fires inside the editor's own event loop. For the same reason the
        // captured references are still valid when it runs.
        QTimer::singleShot(0, &editor, [&] {
            if (edit)
                edit(editor);
            editor.done(result);
        });
        form->EditListButtonClick();
        // The editor is a local object, so the form must let go of its address before this
        // function ends.
        form->EditListForm = nullptr;
    }
};

TEST_F(MainFormPlaylist, PlaylistFileLinesKeepEqualsSignsAndLinesWithoutBackspace)
{
    // A line is cut at the backspace into path and caption, so the equals signs on both sides
    // stay. A line without a backspace becomes a caption with an empty path. The blank third line
    // counts as an entry too, while the line end after it does not begin a fourth.
    const std::string a = Media("x=y.wav");
    auto& f = Start({dir.Write("list.qnl", a + "\bA=B\r\n/only/a/line\r\n\r\n")});
    ASSERT_EQ(f.FileList.size(), 3u);
    EXPECT_EQ(f.FileList[0], a);
    EXPECT_EQ(f.CaptionList[0], "A=B");
    EXPECT_EQ(f.FileList[1], "");
    EXPECT_EQ(f.CaptionList[1], "/only/a/line");
    EXPECT_EQ(f.FileBox->count(), 3);
    EXPECT_EQ(f.FileBox->itemText(1), QStringLiteral("/only/a/line"));
    EXPECT_EQ(f.TimeList.size(), 3u);
    f.NextButtonClick();  // an empty path is a missing file
    EXPECT_EQ(f.ErrorLabel->text(), MsgQ(4));
}

TEST_F(MainFormPlaylist, StoredEntriesKeepEveryEqualsSignOfTheirValue)
{
    // The doubled backslash puts the two characters \b into the store text, which the store reads
    // as a backspace. Value 0 has an equals sign in its path and one in its caption, so name and
    // value may be parted only at the first one.
    StoreText("[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Files]\n"
              "\"0\"=\"/m/a=b.wav\\bX=Y\"\n\"1\"=\"/m/c.wav\"\n\"2\"=\"no equals\"\n");
    auto& f = Start();
    EXPECT_EQ(f.FileList, (StringList{"/m/a=b.wav", "", ""}));
    EXPECT_EQ(f.CaptionList, (StringList{"X=Y", "/m/c.wav", "no equals"}));
}

TEST_F(MainFormPlaylist, CommandLineRules)
{
    const std::string first = PlaylistFile({{Media("1.wav"), "One"}}, "first.qnl");
    const std::string second = PlaylistFile({{Media("2.wav"), "Two"}}, "with blank.qnl");
    {
        // The switch works in either case and between other arguments. Of two playlists the later
        // one replaces the earlier, so "One" is gone rather than put in front.
        auto& f = Start({first, "/m", second, "/M"});
        EXPECT_TRUE(f.StartMinimized);
        EXPECT_EQ(f.CaptionList, (StringList{"Two"}));
    }
    {
        auto& f = Start({"-M"});  // not the switch: a playlist path that does not exist
        EXPECT_FALSE(f.StartMinimized);
        EXPECT_TRUE(f.FileList.empty());
    }
    {
        // Beginning like the switch is not enough; the whole argument has to match.
        auto& f = Start({"/Mx"});
        EXPECT_FALSE(f.StartMinimized);
    }
}

TEST_F(MainFormPlaylist, StartMinimizedMinimizesOnceTheLoopRuns)
{
    auto& f = Start({"/M"});
    f.show();
    // Showing the window leaves it normal at first. QTRY_VERIFY then runs the event loop until the
    // window is minimized or its wait runs out.
    EXPECT_FALSE(f.isMinimized());
    QTRY_VERIFY(f.isMinimized());
}

TEST_F(MainFormPlaylist, ShuffleKeepsEveryEntryWithItsCaptionAndLength)
{
    std::vector<std::pair<std::string, std::string>> entries;
    // Entries 0, 7, 14, 21, 28 and 35 get an empty path, so entries without a file are shuffled
    // along with the rest.
    for (int i = 0; i < 40; ++i)
        entries.emplace_back(i % 7 ? Media(std::to_string(i) + ".wav") : "", "C" + std::to_string(i));
    auto& f = Start({PlaylistFile(entries)});
    ASSERT_TRUE(LengthsKnown());
    // Gives each entry marks derived from its caption: "C12" gets length "T12" and album "G12". A
    // list that did not move in step with the captions would then show a mismatch below.
    for (size_t i = 0; i < f.TimeList.size(); ++i) {
        f.TimeList[i] = "T" + f.CaptionList[i].substr(1);
        MediaTags tags;
        tags.album = "G" + f.CaptionList[i].substr(1);
        f.TagList[i] = tags;
    }
    // Any number but 0 will do here; it makes the 0 expected after the shuffle the shuffle's own
    // doing.
    f.FileNumber = 5;
    f.ShufflePlaylist();
    EXPECT_EQ(f.FileNumber, 0);
    std::set<std::string> seen;
    for (size_t i = 0; i < f.FileList.size(); ++i) {
        const std::string n = f.CaptionList[i].substr(1);
        seen.insert(n);
        EXPECT_EQ(f.TimeList[i], "T" + n);
        EXPECT_EQ(f.TagList[i].get().album, "G" + n);
        // The caption's number is the entry's index before the shuffle, which leads back to the
        // path it started with.
        const int k = std::stoi(n);
        EXPECT_EQ(f.FileList[i], entries[k].first);
        EXPECT_EQ(f.FileBox->itemText(int(i)), DisplayText(f.CaptionList[i]));
    }
    // Forty different numbers mean that no entry was lost in favour of a second copy of another.
    EXPECT_EQ(seen.size(), 40u);
}

TEST_F(MainFormPlaylist, ShuffleIsUniformEnough)
{
    // Each of the 6 orders of three entries comes up; none dominates.
    auto& f = Start({PlaylistFile({{Media("a"), "A"}, {Media("b"), "B"}, {Media("c"), "C"}})});
    std::map<std::string, int> orders;
    for (int i = 0; i < 6000; ++i) {
        // Each round shuffles the order left by the last one. That does not disturb the count,
        // since a uniform shuffle gives every order the same chance from any starting order.
        f.ShufflePlaylist();
        orders[f.CaptionList[0] + f.CaptionList[1] + f.CaptionList[2]]++;
    }
    ASSERT_EQ(orders.size(), 6u);
    // 6000 rounds over 6 orders give 1000 each. The standard deviation is the root of 6000 * 1/6 *
    // 5/6, about 29, so a margin of 150 is some five deviations and a fair shuffle very rarely
    // fails.
    for (const auto& [order, count] : orders)
        EXPECT_NEAR(count, 1000, 150) << order;
}

TEST_F(MainFormPlaylist, ResortPlaysTheNewFirstEntryFromTheStart)
{
    // With a single entry the new first entry is the old one. The list cannot show that anything
    // happened, so the test relies on the position going from 30000 back to 0.
    auto& f = Start({PlaylistFile({{Media("one.wav", 90000), "One"}})});
    f.PlayButtonClick();
    media.Advance(30000);
    f.TimerTimer();
    f.ResortButton->click();
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(media.position(), 0);
    EXPECT_EQ(f.CaptionList, (StringList{"One"}));
}

TEST_F(MainFormPlaylist, TheOtherWindowsAreMadeOnceWhenTheFirstOfThemIsOpened)
{
    auto& f = Start({PlaylistFile({{Media("a.wav"), "A"}})});
    FolderDrives drives(dir.Path());
    std::unique_ptr<TEditListForm> editor;
    int made = 0;
    // The form calls this when it first needs another window, and expects EditListForm to be set
    // by it. The counter shows how often that happens.
    f.MakeOtherWindows = [&] {
        ++made;
        editor = std::make_unique<TEditListForm>(drives, nullptr, nullptr, nullptr, &f);
        f.EditListForm = editor.get();
    };
    RunStartTurns();
    EXPECT_EQ(made, 0) << "made by the start, not on first use";
    for (int open = 0; open < 2; ++open) {
        // In the first round the editor does not exist yet when this is queued. Capturing the
        // pointer by reference lets the lambda find the editor that MakeOtherWindows creates
        // during the click below.
        QTimer::singleShot(0, &f, [&] { editor->done(QDialog::Rejected); });
        f.EditListButtonClick();
    }
    f.AboutItemClick();  // the about box is not made by this stand-in: nothing opens
    EXPECT_EQ(made, 1);
    // The editor dies with this test's locals while the form belongs to the fixture and outlives
    // them, so the pointer is cleared first.
    f.EditListForm = nullptr;
}

TEST_F(MainFormPlaylist, EditorCancelLeavesPlaybackAlone)
{
    auto& f = Start({PlaylistFile({{Media("a.wav"), "A"}, {Media("b.wav"), "B"}})});
    f.NextButtonClick();
    // Taken after the step to the second entry, so that any reopening caused by the editor shows
    // up as a difference.
    const int opens = media.Calls.open;
    RunEditor(QDialog::Rejected, [](TEditListForm& e) {
        // The editor has been filled from the form's lists by the time it is shown. Emptying its
        // lists and then cancelling must leave the form's two entries as they were.
        EXPECT_EQ(e.PlayCaptions, (StringList{"A", "B"}));
        e.PlayFiles.clear();
        e.PlayCaptions.clear();
    });
    EXPECT_EQ(f.FileNumber, 1);
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(media.Calls.open, opens);
    EXPECT_EQ(f.FileList.size(), 2u);
}

TEST_F(MainFormPlaylist, EditorOkReplacesTheListAndPlaysItsFirstEntry)
{
    auto& f = Start({PlaylistFile({{Media("a.wav"), "A"}, {Media("b.wav"), "B"}})});
    f.NextButtonClick();
    const std::string c = Media("c.wav");
    RunEditor(QDialog::Accepted, [&](TEditListForm& e) {
        e.PlayFiles = {c};
        e.PlayCaptions = {""};
    });
    EXPECT_EQ(f.FileList, (StringList{c}));
    EXPECT_EQ(f.FileNumber, 0);
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(media.OpenPath(), c);
    EXPECT_EQ(f.TimeList.size(), 1u);

    // Accepting an empty list is the edge case: there is no first entry to play. The form has to
    // stop, close the media, leave no control enabled and show message 3 in place of the entry
    // number.
    RunEditor(QDialog::Accepted, [](TEditListForm& e) {
        e.PlayFiles.clear();
        e.PlayCaptions.clear();
    });
    EXPECT_TRUE(f.FileList.empty());
    EXPECT_EQ(f.PlayState, psStopped);
    EXPECT_EQ(Enabled(), 0u);
    EXPECT_EQ(f.NumberText->text(), MsgQ(3));
    EXPECT_EQ(media.state(), FakeMedia::State::Closed);
}

TEST_F(MainFormPlaylist, TranslatedTextsReachHintsAndMenuButNotTheCaption)
{
    // Each text is replaced by its own index, so a wrong tooltip or menu item names the text it
    // took by mistake. This comes before Start so that the form is built with the changed texts.
    for (size_t n = 2; n <= 28; ++n)
        UITexts[n] = "T" + std::to_string(n);
    auto& f = Start();
    // Texts 2 to 16 serve as tooltips; 17 to 28 are the menu items checked further down.
    const std::pair<QWidget*, int> hints[] = {
        {f.CurrentTimeLabel, 2}, {f.TotalTimeLabel, 3}, {f.MoreButton, 4}, {f.UnmoreButton, 5},
        {f.NumberText, 6}, {f.FileBox, 7}, {f.PlayButton, 8}, {f.PauseButton, 9},
        {f.StopButton, 10}, {f.PrevButton, 11}, {f.NextButton, 12}, {f.BackButton, 13},
        {f.StepButton, 14}, {f.ResortButton, 15}, {f.EditListButton, 16}};
    for (const auto& [control, n] : hints)
        EXPECT_EQ(control->toolTip(), QStringLiteral("T%1").arg(n));
    QStringList captions;
    for (QAction* action : f.PopupMenu->actions())
        if (!action->isSeparator())
            captions << action->text();
    // The playback menu is one of the new messages, not of the UI texts.
    EXPECT_EQ(captions, QStringList({"T17", "T18", "T19", MsgQ(kMsgJumpItem), "T20", "T21", "T22",
                                     "T23", "T24", "T25", "T26", MsgQ(kMsgPlaybackMenu), "T27",
                                     "T28"}));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Quinlet"));
}

TEST_F(MainFormPlaylist, MenuHasBoldDefaultAboutAndShortcutsFollowTheEnabledSet)
{
    auto& f = Start({PlaylistFile({{Media("a.wav"), "A"}})});
    EXPECT_EQ(f.PopupMenu->defaultAction(), f.AboutItem);
    EXPECT_EQ(f.PopupMenu->actions().first(), f.AboutItem);
    EXPECT_TRUE(f.AboutItem->font().bold());
    EXPECT_EQ(f.PlayItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_EQ(f.StepItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    f.show();
    QApplication::setActiveWindow(&f);
    // Shortcuts reach a window only while it is active, so the keys have to wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);  // Pause is disabled when stopped
    EXPECT_EQ(f.PlayState, psStopped);
    QTest::keyClick(&f, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(f.PlayState, psPlaying);
    // The key that did nothing a moment ago now pauses, because playing has enabled its action.
    QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(f.PlayState, psPaused);
}

TEST_F(MainFormPlaylist, RightClickOnAControlOpensTheMenu)
{
    auto& f = Start({PlaylistFile({{Media("a.wav"), "A"}})});
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QTest::mouseClick(f.FileBox, Qt::RightButton);
    QTRY_VERIFY(f.PopupMenu->isVisible());
    f.PopupMenu->hide();
    // The right click must open the menu alone and not drop down the box's list as well.
    EXPECT_FALSE(f.FileBox->view()->isVisible());
}

// The volume bars lie beyond the closed panel's edge: the chain ends at the button that
// opens it (KeyboardAccessTest.cpp walks it with the panel open).
TEST_F(MainFormPlaylist, TabRunsFromThePlaylistBoxThroughTheToolbarToTheVolumeButton)
{
    auto& f = Start();
    std::vector<QWidget*> order;
    QWidget* w = f.FileBox;
    // The focus chain is a ring, so the walk ends on coming back to the box; the limit of 50 stops
    // it if the ring grows far beyond what is expected. isVisibleTo asks whether a control would
    // be visible if the form were, which is why the form need not be shown.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&f))
            order.push_back(w);
        w = w->nextInFocusChain();
    } while (w != f.FileBox && order.size() < 50);
    const std::vector<QWidget*> expected = {
        f.FileBox,    f.PlayButton,   f.PauseButton,  f.StopButton,  f.PrevButton,
        f.NextButton, f.BackButton,   f.StepButton,   f.ResortButton, f.EditListButton,
        f.TrackBar,   f.MoreButton};
    EXPECT_EQ(order, expected);
}

TEST_F(MainFormPlaylist, ShippedTextsFitTheirControlsInTheProgramFont)
{
    // The application font is shared by the whole test program, so it is put back as soon as the
    // form is built.
    const QFont saved = QApplication::font();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    QApplication::setFont(font);
    auto& f = Start();
    QApplication::setFont(saved);
    const auto fits = [](QLabel* label, const QString& text) {
        return label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width();
    };
    EXPECT_TRUE(fits(f.NumberText, MsgQ(3)));
    // Three digits on both sides stand for a long playlist, the widest number text tried here.
    EXPECT_TRUE(fits(f.NumberText, QStringLiteral("123") + MsgQ(5) + QStringLiteral("456")));
    EXPECT_TRUE(fits(f.CurrentTimeLabel, QStringLiteral("59:59.9")));
    EXPECT_TRUE(fits(f.TotalTimeLabel, QStringLiteral("59:59.9")));
    EXPECT_TRUE(fits(f.ErrorLabel, MsgQ(4)));
    EXPECT_TRUE(fits(f.ErrorLabel, MsgQ(6)));
    EXPECT_LE(f.NumberText->fontMetrics().height(), f.NumberText->height());
}

TEST_F(MainFormPlaylist, ExitClosesTheWindow)
{
    auto& f = Start();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.ExitItem->trigger();
    EXPECT_FALSE(f.isVisible());
}

} // namespace

// The box's list shows twenty rows and scrolls, whatever the style would do with a list
// (Fusion, the offscreen platform's style, opens it as a menu of every row).
TEST_F(MainFormPlaylist, TheBoxsListShowsTwentyRowsAndScrolls)
{
    for (const size_t count : {30, 200}) {
        SCOPED_TRACE(count);
        std::vector<std::pair<std::string, std::string>> entries;
        for (size_t i = 0; i < count; ++i)
            entries.emplace_back(Media("m" + std::to_string(i) + ".wav", 1000), "Entry " + std::to_string(i));
        auto& f = Start({PlaylistFile(entries)});
        f.FileBox->showPopup();
        QAbstractItemView* list = f.FileBox->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        // The row height turns the limits below into pixels: with rows of 16 pixels the list must
        // be between 304 and 336 high. The row of slack on either side of twenty leaves room for
        // margins.
        const int row = list->sizeHintForRow(0);
        ASSERT_GT(row, 0);
        EXPECT_LE(list->viewport()->height(), 21 * row) << "more than twenty rows are shown";
        EXPECT_GE(list->viewport()->height(), 19 * row);
        EXPECT_TRUE(list->verticalScrollBar()->isVisible());
        f.FileBox->hidePopup();
        // Destroys this round's form before the next round starts another with the longer list.
        form.reset();
    }
}
