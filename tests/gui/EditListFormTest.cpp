/*
 * Drives the playlist editor with clicks, keys and direct calls, then checks its rows, stored
 * lists, labels and button states. A typical test fills PlayFiles and PlayCaptions, shows the
 * form, selects rows, runs one command and compares. Rows and stored captions are compared
 * separately, because an empty caption is shown as a name derived from the path, and commands
 * differ in whether they store that name. Modal forms are answered by zero timers, which must be
 * queued before the action that opens the form. File dialogs take their answers from the fixture's
 * dialogs object, and error messages are collected in errors.texts.
 */
#include "core/InitUnit.h"
#include "dirtree/DirectoryTree.h"
#include "editor/EditListForm.h"
#include "editor/EditNameForm.h"
#include "editor/MakeListForm.h"
#include "support/EditorFixture.h"
#include "support/EditorTestSupport.h"
#include "support/FakeListFileDialogs.h"
#include "support/FolderDrives.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class EditListFormTest : public EditorFixture {
protected:
    // Hands a playlist to the editor and shows it, as the main window does.
    void ShowWith(const StringList& files, const StringList& captions = {})
    {
        form.PlayFiles = files;
        // Without captions each file gets an empty one, which keeps both lists the same length and
        // makes every row show its derived name.
        form.PlayCaptions = captions.empty() ? StringList(files.size()) : captions;
        form.show();
        form.activateWindow();
    }

    // A playlist of /m/a.wav ... whose rows show a, b, ... as derived captions.
    static StringList Paths(const std::string& letters)
    {
        StringList paths;
        for (char letter : letters)
            paths.push_back(std::string("/m/") + letter + ".wav");
        return paths;
    }

    // Fills the file list from the test folder's root.
    void ShowFolder() { form.DirectoryListBox->setCurrentItem(DriveNode(form.DirectoryListBox)); }

    // Takes the wording from the message catalogue, so that a changed text does not break the
    // tests that check the counter.
    QString Count(int n) const { return QString::number(n) + MsgQ(14); }

};

TEST_F(EditListFormTest, CreateSetsCatalogueTextsAndAnEmptyPlaylist)
{
    EXPECT_EQ(form.windowTitle(), UITextQ(59));
    // Number 69 is missing here because it belongs to ListLabel, checked below.
    const std::vector<std::pair<QToolButton*, int>> hints = {
        {form.LoadListButton, 60}, {form.SaveListButton, 61}, {form.AddButton, 62},
        {form.AddAllButton, 63},   {form.DelButton, 64},      {form.DelAllButton, 65},
        {form.MoveUpButton, 66},   {form.MoveDownButton, 67}, {form.EditNameButton, 68},
        {form.MakeListButton, 70}};
    for (const auto& [button, text] : hints)
        EXPECT_EQ(button->toolTip(), UITextQ(text)) << "UI text " << text;
    EXPECT_EQ(form.ListLabel->text(), UITextQ(69));
    EXPECT_EQ(form.OkButton->text(), UITextQ(29));
    EXPECT_EQ(form.CancelButton->text(), UITextQ(30));
    EXPECT_EQ(form.PlayListLabel->text(), Count(0));
    EXPECT_EQ(form.size(), QSize(500, 304));
    // Equal minimum and maximum sizes mean that the user cannot resize the form.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());

    ASSERT_EQ(form.FilterComboBox->count(), 8);
    EXPECT_EQ(form.FilterComboBox->currentIndex(), 0);
    EXPECT_EQ(form.FilterComboBox->itemText(1), "Sounds");
    // FilterMasks uses the same index as the combo box; one entry may hold several patterns,
    // parted by semicolons.
    EXPECT_EQ(form.FilterMasks[2], "*.mid;*.rmi");
    EXPECT_EQ(form.FilterComboBox->itemText(6), "Compressed audio");
    EXPECT_EQ(form.FilterComboBox->itemText(7), "All files");

    // With no entries there is nothing to delete, clear or save.
    EXPECT_FALSE(form.DelButton->isEnabled());
    EXPECT_FALSE(form.DelAllButton->isEnabled());
    EXPECT_FALSE(form.SaveListButton->isEnabled());
}

TEST_F(EditListFormTest, TextsFitTheirControls)
{
    // Measures the text in the control's own font; margin is the width that must stay free beyond
    // the text.
    const auto fits = [](const QWidget* control, const QString& text, int margin) {
        return control->fontMetrics().horizontalAdvance(text) + margin <= control->width();
    };
    // A five-digit count stands for a long list, so the labels are tested with more than the short
    // numbers seen elsewhere.
    EXPECT_TRUE(fits(form.FoundFiles, MsgQ(15) + Count(99999), 0));
    EXPECT_TRUE(fits(form.PlayListLabel, Count(99999), 0));
    EXPECT_TRUE(fits(form.OkButton, form.OkButton->text(), 8));
    EXPECT_TRUE(fits(form.CancelButton, form.CancelButton->text(), 8));
    for (int i = 0; i < form.FilterComboBox->count(); ++i)
        EXPECT_TRUE(fits(form.FilterComboBox, form.FilterComboBox->itemText(i), 24))
            << form.FilterComboBox->itemText(i).toStdString();
    EXPECT_LE(form.ListLabel->geometry().right(), form.width());
}

// The expected result of one deletion: rows holds the texts shown afterwards, and files the
// letters that Paths turns into the remaining paths. Both must have the same length.
struct DeleteCase {
    std::vector<int> selected;
    QStringList rows;
    std::string files;
};

class PlayListDeleteTest : public EditListFormTest,
                           public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(PlayListDeleteTest, DeleteRemovesTheSelectedRowsAndStoresTheShownCaptions)
{
    // Stored and empty captions alternate, so the rows read A b C d E: upper case is stored, lower
    // case is derived.
    ShowWith(Paths("abcde"), {"A", "", "C", "", "E"});
    ClickRows(form.PlayListBox, GetParam().selected);
    QTest::mouseClick(form.DelButton, Qt::LeftButton);

    const QStringList& rows = GetParam().rows;
    EXPECT_EQ(Rows(form.PlayListBox), rows);
    EXPECT_EQ(form.PlayFiles, Paths(GetParam().files));
    StringList captions;
    // Deleting writes the shown texts into PlayCaptions. With row 0 deleted, the captions of b and
    // d, empty before, become "b" and "d".
    for (const QString& row : rows)
        captions.push_back(row.toStdString());
    EXPECT_EQ(form.PlayCaptions, captions);
    EXPECT_TRUE(SelectedRows(form.PlayListBox).empty());
    EXPECT_EQ(form.PlayListLabel->text(), Count(int(rows.size())));
    // Nothing is selected after a deletion, so Delete goes off, while Clear stays on because
    // entries remain in every case.
    EXPECT_FALSE(form.DelButton->isEnabled());
    EXPECT_TRUE(form.DelAllButton->isEnabled());
}

// Row 0 is the one a loop that stops short of the top would keep.
INSTANTIATE_TEST_SUITE_P(
    Selections, PlayListDeleteTest,
    ::testing::Values(DeleteCase{{1, 3}, {"A", "C", "E"}, "ace"},
                      DeleteCase{{0}, {"b", "C", "d", "E"}, "bcde"},
                      DeleteCase{{0, 2}, {"b", "d", "E"}, "bde"},
                      DeleteCase{{0, 4}, {"b", "C", "d"}, "bcd"}));

TEST_F(EditListFormTest, MoveUpMovesSelectedBlocksUntilRowZeroIsSelected)
{
    ShowWith(Paths("abcd"), {"", "B", "", "D"});
    // The rows read a B c D. Rows 1 and 2 move up as a block to 0 and 1, and a drops behind them
    // to row 2.
    ClickRows(form.PlayListBox, {1, 2});
    QTest::mouseClick(form.MoveUpButton, Qt::LeftButton);

    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"B", "c", "a", "D"}));
    EXPECT_EQ(form.PlayFiles, Paths("bcad"));
    // Captions move with their rows and are not replaced by the shown texts.
    EXPECT_EQ(form.PlayCaptions, StringList({"B", "", "", "D"}));
    // The selection travels with the rows, so it now includes row 0 and the button for moving up
    // goes off.
    EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({0, 1}));
    EXPECT_FALSE(form.MoveUpButton->isEnabled());
    EXPECT_TRUE(form.MoveDownButton->isEnabled());

    // A click on the disabled button would not reach the handler, so it is called directly: the
    // command itself has to stop at row 0.
    form.MoveUpButtonClick();
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"B", "c", "a", "D"}));
    EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({0, 1}));
}

TEST_F(EditListFormTest, MoveDownMovesEachSelectedRowDown)
{
    ShowWith(Paths("abcd"));
    // Each selected row changes places with the one below it: a with b and c with d. The selection
    // ends on rows 1 and 3, and as 3 is the last row, moving down is no longer possible.
    ClickRows(form.PlayListBox, {0, 2});
    QTest::mouseClick(form.MoveDownButton, Qt::LeftButton);

    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"b", "a", "d", "c"}));
    EXPECT_EQ(form.PlayFiles, Paths("badc"));
    EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({1, 3}));
    EXPECT_FALSE(form.MoveDownButton->isEnabled());
    EXPECT_TRUE(form.MoveUpButton->isEnabled());
}

TEST_F(EditListFormTest, CtrlUpMovesTheSelectionAndUpAloneOnlyTheCaret)
{
    ShowWith(Paths("abcd"));
    ClickRows(form.PlayListBox, {2});
    ASSERT_EQ(form.PlayListBox->currentRow(), 2);

    // The caret stays on row 2 while the selected entry c goes to row 1, so selection and caret
    // differ after this key.
    QTest::keyClick(form.PlayListBox, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"a", "c", "b", "d"}));
    EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({1}));
    EXPECT_EQ(form.PlayListBox->currentRow(), 2);

    // Without Ctrl the list handles the key in its usual way: the caret goes from 2 to 1 and the
    // order is left alone.
    QTest::keyClick(form.PlayListBox, Qt::Key_Up);
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"a", "c", "b", "d"}));
    EXPECT_EQ(form.PlayListBox->currentRow(), 1);
}

// One key press and the rows it must leave. The field selected comes last and has a default, so
// that cases working on row b can omit it.
struct PlayKeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QStringList rows;
    std::vector<int> selected = {1};
};

class PlayListKeyTest : public EditListFormTest,
                        public ::testing::WithParamInterface<PlayKeyCase> {};

// Row b of a b c is selected unless a case says otherwise; only the Ctrl state decides what
// a key does.
TEST_P(PlayListKeyTest, KeyRunsItsCommand)
{
    ShowWith(Paths("abc"));
    ClickRows(form.PlayListBox, GetParam().selected);
    QTest::keyClick(form.PlayListBox, GetParam().key, GetParam().modifiers);
    EXPECT_EQ(Rows(form.PlayListBox), GetParam().rows);
    // The stored paths have to shrink together with the rows, or later commands would act on the
    // wrong file.
    EXPECT_EQ(form.PlayFiles.size(), size_t(GetParam().rows.size()));
    EXPECT_TRUE(errors.texts.isEmpty());
}

// Plain and Shift+Delete remove the selected rows, while Ctrl+Delete clears the list although only
// b is selected. Alt or Shift held along with Ctrl does not stop a move, and Down without Ctrl
// moves no entry.
INSTANTIATE_TEST_SUITE_P(
    Keys, PlayListKeyTest,
    ::testing::Values(
        PlayKeyCase{Qt::Key_Delete, Qt::NoModifier, {"a", "c"}},
        PlayKeyCase{Qt::Key_Delete, Qt::ShiftModifier, {"a", "c"}},
        PlayKeyCase{Qt::Key_Delete, Qt::ControlModifier, {}},
        PlayKeyCase{Qt::Key_Delete, Qt::NoModifier, {"b", "c"}, {0}},
        PlayKeyCase{Qt::Key_Delete, Qt::NoModifier, {"b"}, {0, 2}},
        PlayKeyCase{Qt::Key_Up, Qt::ControlModifier, {"b", "a", "c"}},
        PlayKeyCase{Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier, {"b", "a", "c"}},
        PlayKeyCase{Qt::Key_Down, Qt::ControlModifier, {"a", "c", "b"}},
        PlayKeyCase{Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, {"a", "c", "b"}},
        PlayKeyCase{Qt::Key_Down, Qt::NoModifier, {"a", "b", "c"}}));

TEST_F(EditListFormTest, MoveKeysOnAnEmptyPlaylistDoNothing)
{
    // There is no row to select or move here, so the keys must neither change anything nor raise
    // an error.
    ShowWith({});
    QTest::keyClick(form.PlayListBox, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(form.PlayListBox, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(form.PlayListBox->count(), 0);
    EXPECT_TRUE(form.PlayFiles.empty());
    EXPECT_TRUE(errors.texts.isEmpty());
    EXPECT_FALSE(form.MoveUpButton->isEnabled());
    EXPECT_FALSE(form.MoveDownButton->isEnabled());
}

// The rows to select in a list of three, and which of the three buttons must then be enabled.
struct SelectionCase {
    std::vector<int> rows;
    bool moveUp, moveDown, editName;
};

class PlayListSelectionTest : public EditListFormTest,
                              public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(PlayListSelectionTest, SelectionEnablesTheRowButtons)
{
    ShowWith(Paths("abc"));
    // Right after showing, no row is selected, so the buttons that need one start disabled.
    EXPECT_FALSE(form.MoveUpButton->isEnabled());
    EXPECT_FALSE(form.EditNameButton->isEnabled());
    ClickRows(form.PlayListBox, GetParam().rows);
    EXPECT_EQ(form.MoveUpButton->isEnabled(), GetParam().moveUp);
    EXPECT_EQ(form.MoveDownButton->isEnabled(), GetParam().moveDown);
    EXPECT_EQ(form.EditNameButton->isEnabled(), GetParam().editName);
    EXPECT_TRUE(form.DelButton->isEnabled());
}

// Moving up needs a selection without row 0, moving down one without the last row, 2, and editing
// exactly one row. Rows 0 and 2 together therefore turn all three off.
INSTANTIATE_TEST_SUITE_P(Selections, PlayListSelectionTest,
                         ::testing::Values(SelectionCase{{0}, false, true, true},
                                           SelectionCase{{1}, true, true, true},
                                           SelectionCase{{2}, true, false, true},
                                           SelectionCase{{0, 2}, false, false, false},
                                           SelectionCase{{1, 2}, true, false, false}));

TEST_F(EditListFormTest, ClearEmptiesThePlaylistAndDisablesItsButtons)
{
    ShowWith(Paths("abc"));
    ClickRows(form.PlayListBox, {0});
    // Only row 0 is selected, yet all three entries go: clearing does not depend on the selection.
    QTest::mouseClick(form.DelAllButton, Qt::LeftButton);

    EXPECT_EQ(form.PlayListBox->count(), 0);
    EXPECT_TRUE(form.PlayFiles.empty());
    EXPECT_TRUE(form.PlayCaptions.empty());
    EXPECT_EQ(form.PlayListLabel->text(), Count(0));
    EXPECT_FALSE(form.DelButton->isEnabled());
    EXPECT_FALSE(form.DelAllButton->isEnabled());
    EXPECT_FALSE(form.SaveListButton->isEnabled());
}

TEST_F(EditListFormTest, ShowDisplaysDerivedCaptionsWithoutStoringThem)
{
    // The first caption is empty and is shown as song, taken from /m/song.wav; the second is shown
    // as stored.
    ShowWith({"/m/song.wav", "/m/other.mid"}, {"", "Other"});
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"song", "Other"}));
    EXPECT_EQ(form.PlayListLabel->text(), Count(2));
    EXPECT_TRUE(form.DelAllButton->isEnabled());
    EXPECT_TRUE(form.SaveListButton->isEnabled());
    EXPECT_FALSE(form.DelButton->isEnabled());

    QTest::mouseClick(form.OkButton, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Closing with OK must not turn the shown name into a stored one, so the first caption is
    // still empty.
    EXPECT_EQ(form.PlayCaptions, StringList({"", "Other"}));
}

TEST_F(EditListFormTest, AddStoresTheShownCaptionsAndKeepsSelections)
{
    // The files must exist before ShowFolder runs, since that is when the file list is filled.
    dir.Write("new.wav", "");
    dir.Write("two.wav", "");
    ShowWith({"/m/song.wav", "/m/x.wav"});
    ShowFolder();
    ASSERT_EQ(Rows(form.FileListBox), QStringList({"new", "two"}));
    ClickRows(form.PlayListBox, {1});
    ClickRows(form.FileListBox, {1});
    EXPECT_TRUE(form.AddButton->isEnabled());

    // The second click adds the same file once more: the playlist accepts duplicates.
    QTest::mouseClick(form.AddButton, Qt::LeftButton);
    QTest::mouseClick(form.AddButton, Qt::LeftButton);

    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"song", "x", "two", "two"}));
    EXPECT_EQ(form.PlayFiles, StringList({"/m/song.wav", "/m/x.wav", dir.File("two.wav"),
                                          dir.File("two.wav")}));
    // Adding stores the shown texts for the old entries too: song and x had empty captions before.
    EXPECT_EQ(form.PlayCaptions, StringList({"song", "x", "two", "two"}));
    // Both selections survive, which is what lets the second click add the same row without
    // selecting it again.
    EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({1}));
    EXPECT_EQ(SelectedRows(form.FileListBox), std::vector<int>({1}));
    EXPECT_EQ(form.PlayListLabel->text(), Count(4));
}

struct FileKeyCase {
    Qt::KeyboardModifiers modifiers;
    QStringList rows;
};

class FileListKeyTest : public EditListFormTest,
                        public ::testing::WithParamInterface<FileKeyCase> {};

// Only b is selected in the file list. Insert takes that row, with Shift as well, and Ctrl+Insert
// takes all three files whatever is selected.
TEST_P(FileListKeyTest, InsertAddsTheSelectionOrEverything)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        dir.Write(name, "");
    ShowWith({});
    ShowFolder();
    ClickRows(form.FileListBox, {1});
    QTest::keyClick(form.FileListBox, Qt::Key_Insert, GetParam().modifiers);
    EXPECT_EQ(Rows(form.PlayListBox), GetParam().rows);
    EXPECT_EQ(form.PlayFiles.size(), size_t(GetParam().rows.size()));
}

INSTANTIATE_TEST_SUITE_P(Keys, FileListKeyTest,
                         ::testing::Values(FileKeyCase{Qt::NoModifier, {"b"}},
                                           FileKeyCase{Qt::ShiftModifier, {"b"}},
                                           FileKeyCase{Qt::ControlModifier, {"a", "b", "c"}}));

TEST_F(EditListFormTest, DoubleClickInTheFileListAdds)
{
    dir.Write("a.wav", "");
    ShowWith({});
    ShowFolder();
    const QPoint row = form.FileListBox->visualItemRect(form.FileListBox->item(0)).center();
    QTest::mouseClick(form.FileListBox->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    QTest::mouseDClick(form.FileListBox->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    // The click and the double click together must add the file once, not twice.
    EXPECT_EQ(form.PlayFiles, StringList({dir.File("a.wav")}));
}

// What the caption editor saw when it opened, and how it is to be answered.
struct NameAnswer {
    // The constructor takes only how to answer; the fields from shows on are filled in while the
    // caption editor is open.
    NameAnswer(bool ok = true, QString text = {}) : ok(ok), text(std::move(text)) {}
    bool ok;
    QString text;
    int shows = 0;
    QString seen;
    bool allSelected = false;
};

class EditCaptionTest : public EditListFormTest {
protected:
    // Call this before the action that opens the caption editor. That action blocks until the
    // editor closes, and the zero timer fires inside its loop. The answer is held by reference, so
    // it has to live until the timer has run.
    void Answer(NameAnswer& answer)
    {
        QTimer::singleShot(0, &nameForm, [this, &answer] {
            ++answer.shows;
            answer.seen = nameForm.NameEdit->text();
            // Compares the selection with the whole text; for an empty field this is true as well.
            answer.allSelected = nameForm.NameEdit->selectedText() == answer.seen;
            nameForm.NameEdit->setText(answer.text);
            QTest::mouseClick(answer.ok ? nameForm.OkButton : nameForm.CancelButton,
                              Qt::LeftButton);
        });
    }
};

TEST_F(EditCaptionTest, F2EditsTheLowestSelectedRowAndShowsStoredCaptions)
{
    ShowWith(Paths("abcd"), {"", "Bee", "", "Dee"});
    // With two rows selected the button is off, but F2 still works and takes the lower index, row
    // 1.
    ClickRows(form.PlayListBox, {1, 3});
    EXPECT_FALSE(form.EditNameButton->isEnabled());
    // The blanks around the text must be stored as typed, without trimming.
    NameAnswer answer{true, " New "};
    Answer(answer);
    QTest::keyClick(form.PlayListBox, Qt::Key_F2);

    EXPECT_EQ(answer.shows, 1);
    EXPECT_EQ(answer.seen, "Bee");
    EXPECT_TRUE(answer.allSelected);
    EXPECT_EQ(form.PlayCaptions, StringList({"", " New ", "", "Dee"}));
    // The rows are the stored captions now: the derived ones are gone.
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"", " New ", "", "Dee"}));
    // The selection shrinks from rows 1 and 3 to the edited row.
    EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({1}));
    EXPECT_EQ(form.PlayFiles, Paths("abcd"));
}

TEST_F(EditCaptionTest, EmptyTextOrCancelChangesNothing)
{
    // An empty text confirmed with OK counts as no change, just like a new text that is cancelled.
    // ShowWith sets up the same list again for the second round.
    for (const NameAnswer& preset : {NameAnswer{true, ""}, NameAnswer{false, "Changed"}}) {
        ShowWith(Paths("abc"), {"", "Bee", ""});
        ClickRows(form.PlayListBox, {1});
        NameAnswer answer = preset;
        Answer(answer);
        QTest::mouseClick(form.EditNameButton, Qt::LeftButton);

        EXPECT_EQ(answer.shows, 1);
        EXPECT_EQ(form.PlayCaptions, StringList({"", "Bee", ""}));
        // Rows a and c still show derived names, unlike after an accepted edit, which redraws the
        // rows from the stored captions.
        EXPECT_EQ(Rows(form.PlayListBox), QStringList({"a", "Bee", "c"}));
        EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({1}));
    }
}

TEST_F(EditCaptionTest, DoubleClickOnADerivedCaptionOpensAnEmptyField)
{
    ShowWith(Paths("ab"));
    const QPoint row = form.PlayListBox->visualItemRect(form.PlayListBox->item(1)).center();
    QTest::mouseClick(form.PlayListBox->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    NameAnswer answer{true, "Bee"};
    Answer(answer);
    QTest::mouseDClick(form.PlayListBox->viewport(), Qt::LeftButton, Qt::NoModifier, row);

    EXPECT_EQ(answer.shows, 1);
    // The row shows b, but that name is only derived; the field offers the stored caption, which
    // is empty.
    EXPECT_EQ(answer.seen, "");
    EXPECT_EQ(form.PlayCaptions, StringList({"", "Bee"}));
    // Row 0 loses its shown name a, because after the edit the rows repeat the stored captions,
    // and that one is empty.
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"", "Bee"}));
}

TEST_F(EditCaptionTest, WithoutSelectionTheEditorDoesNotOpen)
{
    ShowWith(Paths("ab"));
    NameAnswer answer;
    Answer(answer);
    QTest::keyClick(form.PlayListBox, Qt::Key_F2);
    // The answer only runs inside the caption editor's own loop.
    EXPECT_EQ(answer.shows, 0);
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"a", "b"}));
}

TEST_F(EditCaptionTest, UnchangedCaptionKeepsBytesThatAreNotUtf8)
{
    // The single byte E9 is not valid UTF-8 and is shown as the Latin-1 letter. Confirming the
    // same text must leave that byte alone; encoding the field's text as UTF-8 would store C3 A9
    // instead.
    ShowWith({"/m/a.wav"}, {"Caf\xe9"});
    ClickRows(form.PlayListBox, {0});
    NameAnswer answer{true, QString::fromLatin1("Caf\xe9")};
    Answer(answer);
    QTest::keyClick(form.PlayListBox, Qt::Key_F2);
    EXPECT_EQ(answer.seen, QString::fromLatin1("Caf\xe9"));
    EXPECT_EQ(form.PlayCaptions, StringList({"Caf\xe9"}));
}

// The parameter says whether the playlist has entries: true gives two files, false an empty list.
class OpenCancelledTest : public EditListFormTest,
                          public ::testing::WithParamInterface<bool> {};

TEST_P(OpenCancelledTest, KeepsThePlaylistAndEnablesClearAndSaveWhenItHasEntries)
{
    const StringList files = GetParam() ? Paths("ab") : StringList();
    ShowWith(files);
    // An answer without a value plays the user cancelling the file dialog.
    dialogs.openAnswer.reset();
    QTest::mouseClick(form.LoadListButton, Qt::LeftButton);
    EXPECT_EQ(form.PlayFiles, files);
    EXPECT_EQ(form.PlayListBox->count(), int(files.size()));
    EXPECT_EQ(form.DelAllButton->isEnabled(), GetParam());
    EXPECT_EQ(form.SaveListButton->isEnabled(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Playlists, OpenCancelledTest, ::testing::Bool());

TEST_F(EditListFormTest, OpenOfAnUnreadableFileReportsItAndChangesNothing)
{
    ShowWith(Paths("ab"), {"A", ""});
    ClickRows(form.PlayListBox, {1});
    // This file is never written, so reading it fails. The message must hold the full path, and
    // the old list must survive the failure, down to its selection.
    dialogs.openAnswer = dir.File("missing.qnl");
    QTest::mouseClick(form.LoadListButton, Qt::LeftButton);

    EXPECT_EQ(errors.texts, QStringList("Cannot open file " + QString::fromStdString(
                                                                  dir.File("missing.qnl"))));
    EXPECT_EQ(form.PlayFiles, Paths("ab"));
    EXPECT_EQ(form.PlayCaptions, StringList({"A", ""}));
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"A", "b"}));
    EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({1}));
}

TEST_F(EditListFormTest, OpenReplacesThePlaylistWithTheFilesEntries)
{
    ShowWith(Paths("z"));
    ClickRows(form.PlayListBox, {0});
    // A line is a path, a backspace and a caption. A line without a backspace is taken as a
    // caption with an empty path, and the last line counts although it has no line end.
    dialogs.openAnswer = dir.Write("list.txt", "/m/one.wav\bFirst\r\n/m/two.mid\b\r\nbare line");
    QTest::mouseClick(form.LoadListButton, Qt::LeftButton);

    EXPECT_TRUE(errors.texts.isEmpty());
    EXPECT_EQ(form.PlayFiles, StringList({"/m/one.wav", "/m/two.mid", ""}));
    EXPECT_EQ(form.PlayCaptions, StringList({"First", "", "bare line"}));
    // The second entry has an empty caption in the file, so it is stored empty and shown as two,
    // from /m/two.mid.
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"First", "two", "bare line"}));
    EXPECT_TRUE(SelectedRows(form.PlayListBox).empty());
    EXPECT_EQ(form.PlayListLabel->text(), Count(3));
    EXPECT_TRUE(form.SaveListButton->isEnabled());
}

TEST_F(EditListFormTest, SaveWritesOneLinePerEntry)
{
    ShowWith({"/m/a.wav", "/m/b.mid"}, {"Ay", ""});
    dialogs.saveAnswer = dir.File("out.qnl");
    QTest::mouseClick(form.SaveListButton, Qt::LeftButton);
    EXPECT_TRUE(errors.texts.isEmpty());
    // The backspace is written even when no caption follows, and lines end in CR LF. The second
    // caption goes out empty, as stored, not as the shown name b.
    EXPECT_EQ(ReadAll(dir.File("out.qnl")), "/m/a.wav\bAy\r\n/m/b.mid\b\r\n");
    EXPECT_EQ(form.PlayCaptions, StringList({"Ay", ""}));
}

TEST_F(EditListFormTest, SaveIntoAMissingFolderReportsIt)
{
    ShowWith(Paths("a"));
    // Saving does not create missing folders; it has to report the failure and leave the playlist
    // as it was.
    dialogs.saveAnswer = dir.File("no/such/out.qnl");
    QTest::mouseClick(form.SaveListButton, Qt::LeftButton);
    EXPECT_EQ(errors.texts, QStringList("Cannot create file " + QString::fromStdString(
                                                                    dir.File("no/such/out.qnl"))));
    EXPECT_EQ(form.PlayFiles, Paths("a"));
}

TEST_F(EditListFormTest, SaveRefusesAnEntryWithALineEndAndKeepsItInTheList)
{
    // The format keeps one entry per line, so a line end inside a caption would be read back as
    // two entries.
    ShowWith({"/m/a.wav", "/m/b.wav"}, {"Ay", "two\nlines"});
    dialogs.saveAnswer = dir.File("out.qnl");
    QTest::mouseClick(form.SaveListButton, Qt::LeftButton);
    // The message counts entries from 1, so the caption at index 1 is named as entry 2.
    EXPECT_EQ(errors.texts, QStringList("Stream write error: entry 2 (/m/b.wav) holds a line end "
                                        "or a backspace, which a playlist file cannot hold"));
    // Not even the first, valid entry may be written: a refused save leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.File("out.qnl"))));
    EXPECT_EQ(form.PlayFiles, StringList({"/m/a.wav", "/m/b.wav"}));
    EXPECT_EQ(form.PlayCaptions, StringList({"Ay", "two\nlines"}));
}

TEST_F(EditListFormTest, CreatePlaylistCancelLeavesThePlaylistAndShowsTheEditorAgain)
{
    ShowWith(Paths("ab"), {"", "Bee"});
    ShowFolder();
    ClickRows(form.PlayListBox, {0});
    ASSERT_TRUE(form.MoveDownButton->isEnabled());
    // Written after the folder was listed, so this file can only appear in the rows below if the
    // editor reads the folder again when it returns.
    dir.Write("later.wav", "");
    bool editorHidden = false;
    QString filesText, namesText;
    // Runs inside the other form's loop. It only copies what it sees, and the checks follow once
    // the click below has returned.
    QTimer::singleShot(0, &makeForm, [&] {
        editorHidden = !form.isVisible();
        filesText = makeForm.FilesMemo->toPlainText();
        namesText = makeForm.NamesMemo->toPlainText();
        // The text is changed before cancelling, to show that such edits are thrown away.
        makeForm.FilesMemo->setPlainText("changed\n");
        QTest::mouseClick(makeForm.CancelButton, Qt::LeftButton);
    });
    QTest::mouseClick(form.MakeListButton, Qt::LeftButton);

    EXPECT_TRUE(editorHidden);
    EXPECT_EQ(filesText, "/m/a.wav\n/m/b.wav\n");
    // The names are the stored captions, one per line, so the derived name a appears as an empty
    // first line.
    EXPECT_EQ(namesText, "\nBee\n");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.PlayFiles, Paths("ab"));
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"a", "Bee"}));
    EXPECT_EQ(Rows(form.FileListBox), QStringList({"later"}));
    // The rows are filled anew on return, which drops the selection, and the buttons that depend
    // on it must follow.
    EXPECT_TRUE(SelectedRows(form.PlayListBox).empty());
    EXPECT_FALSE(form.MoveUpButton->isEnabled());
    EXPECT_FALSE(form.MoveDownButton->isEnabled());
    EXPECT_FALSE(form.EditNameButton->isEnabled());
}

TEST_F(EditListFormTest, CreatePlaylistOkReplacesThePlaylistInsideTheEditorsOwnLoop)
{
    form.PlayFiles = Paths("a");
    form.PlayCaptions = {""};
    bool stillOpen = false;
    // Three timers run one inside the other. This one fires in the editor's exec, the next in the
    // form opened by the click, and the last in the editor's loop again after that form has
    // closed.
    QTimer::singleShot(0, &form, [&] {
        QTimer::singleShot(0, &makeForm, [&] {
            makeForm.FilesMemo->setPlainText("/m/x.wav\n/m/y.wav");
            // The second line is empty, so y.wav gets an empty caption and its row shows the
            // derived name y.
            makeForm.NamesMemo->setPlainText("Ex\n\n");
            QTest::mouseClick(makeForm.OkButton, Qt::LeftButton);
        });
        QTest::mouseClick(form.MakeListButton, Qt::LeftButton);
        // Hiding for the dialog must not end the editor's own modal loop.
        QTimer::singleShot(0, &form, [&] {
            stillOpen = form.isVisible();
            QTest::mouseClick(form.OkButton, Qt::LeftButton);
        });
    });
    // If hiding the editor ended its loop, exec would return before the last timer had run, and
    // stillOpen would stay false.
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(form.PlayFiles, StringList({"/m/x.wav", "/m/y.wav"}));
    EXPECT_EQ(form.PlayCaptions, StringList({"Ex", ""}));
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"Ex", "y"}));
}

// One way to close the editor and the result exec must return; the name only marks the case in a
// failure message.
struct CloseCase {
    const char* name;
    std::function<void(TEditListForm&)> close;
    int result;
};

TEST_F(EditListFormTest, OkEnterCancelEscAndTheCloseBoxEndTheEditor)
{
    const std::vector<CloseCase> cases = {
        {"OK button", [](TEditListForm& f) { QTest::mouseClick(f.OkButton, Qt::LeftButton); },
         QDialog::Accepted},
        {"Enter in the playlist",
         [](TEditListForm& f) { QTest::keyClick(f.PlayListBox, Qt::Key_Return); },
         QDialog::Accepted},
        {"Cancel button",
         [](TEditListForm& f) { QTest::mouseClick(f.CancelButton, Qt::LeftButton); },
         QDialog::Rejected},
        {"Esc in the playlist",
         [](TEditListForm& f) { QTest::keyClick(f.PlayListBox, Qt::Key_Escape); },
         QDialog::Rejected},
        {"close box", [](TEditListForm& f) { f.close(); }, QDialog::Rejected}};
    for (const CloseCase& c : cases) {
        // The same form is used for all cases, so both lists are set again before each exec.
        form.PlayFiles = Paths("a");
        form.PlayCaptions = {""};
        // Capturing by reference works here because exec returns only after the timer has closed
        // the form, within the same round of the loop.
        QTimer::singleShot(0, &form, [&] {
            // The focus is in the playlist, so Enter and Esc have to get from the list to the form
            // to end it.
            form.PlayListBox->setFocus();
            c.close(form);
        });
        EXPECT_EQ(form.exec(), c.result) << c.name;
        EXPECT_FALSE(form.isVisible()) << c.name;
    }
}

TEST_F(EditListFormTest, RowsKeepTheirBytesWhenTheyAreNotUtf8)
{
    // The caption ends in the lone byte E9, which the file list shows as the Latin-1 letter.
    dir.Write("list.qnl", "/m/a.wav\bCaf\xe9\r\n");
    ShowWith({});
    form.DirectoryListBox->setCurrentItem(DriveChild(form.DirectoryListBox, "list.qnl"));
    ASSERT_EQ(Rows(form.FileListBox), QStringList(QString::fromLatin1("Caf\xe9")));
    // Adding must carry the caption's original bytes into PlayCaptions; taking the shown text and
    // encoding it as UTF-8 would turn E9 into C3 A9.
    QTest::keyClick(form.FileListBox, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(form.PlayCaptions, StringList({"Caf\xe9"}));
}

}  // namespace
