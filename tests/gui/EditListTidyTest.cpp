/*
 * Drives the list editor's two tidying buttons by clicks and shortcuts, then checks the paths,
 * captions, rows, count label and button states they leave. The first tests fill the editor
 * through ShowWith, which sets two parallel vectors before the form is shown. The last test goes
 * through the main form, whose editor pointer is set to a local editor for one run, to compare
 * what a cancelled edit leaves in the playlist with what an accepted one hands over.
 */
#include "core/InitUnit.h"
#include "editor/EditListForm.h"
#include "support/EditorFixture.h"
#include "support/FolderDrives.h"
#include "support/MainFormFixture.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class EditListTidyTest : public EditorFixture {
protected:
    // Hands (path, caption) entries to the editor and shows it, as the main window does.
    void ShowWith(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        // Both vectors are cleared and filled in step, because index i of one belongs to index i
        // of the other. This comes before show(), since the list box itself is not touched here.
        form.PlayFiles.clear();
        form.PlayCaptions.clear();
        for (const auto& [path, caption] : entries) {
            form.PlayFiles.push_back(path);
            form.PlayCaptions.push_back(caption);
        }
        form.show();
        // Qt delivers shortcuts only in the active window, and the Ctrl+M and Ctrl+D presses
        // depend on that.
        QApplication::setActiveWindow(&form);
    }

    QStringList Rows() const
    {
        QStringList rows;
        for (int row = 0; row < form.PlayListBox->count(); ++row)
            rows << form.PlayListBox->item(row)->text();
        return rows;
    }
};

TEST_F(EditListTidyTest, RemoveMissingKeepsExistingFilesAndStreams)
{
    const std::string a = dir.Write("m/a.wav", "x");
    const std::string b = dir.Write("m/b.wav", "x");
    // Rows 1, 4 and 5 must go: a file never written, an empty path, and a folder, which exists but
    // is no file. The two streams stay although no such files are on disk, so 4 of 7 remain.
    ShowWith({{a, "A"},
              {dir.File("m/gone.wav"), "Gone"},
              {"http://radio.example/live", "Radio"},
              {"HTTPS://radio.example/other", ""},
              {"", "a line without a path"},
              {dir.File("m"), "a folder"},
              {b, ""}});
    // Selects a row that is about to go, so the checks below show that no other row inherits the
    // selection.
    form.PlayListBox->item(1)->setSelected(true);
    form.RemoveMissingButton->click();

    EXPECT_EQ(form.PlayFiles,
              (StringList{a, "http://radio.example/live", "HTTPS://radio.example/other", b}));
    // Like Delete, the rows' texts become the captions.
    EXPECT_EQ(form.PlayCaptions, (StringList{"A", "Radio", "other", "b"}));
    // Entries given without a caption show the last part of their path without its extension, so
    // m/b.wav reads b.
    EXPECT_EQ(Rows(), QStringList({"A", "Radio", "other", "b"}));
    EXPECT_EQ(form.PlayListLabel->text(), QString::number(4) + MsgQ(kMsgFiles));
    EXPECT_TRUE(form.PlayListBox->selectedItems().isEmpty());
    EXPECT_FALSE(form.DelButton->isEnabled());
    EXPECT_FALSE(form.EditNameButton->isEnabled());
}

TEST_F(EditListTidyTest, RemoveDuplicatesKeepsTheFirstOfEqualPaths)
{
    // Paths equal only byte for byte: case and a trailing slash make other paths.
    ShowWith({{"/m/a.wav", "First"},
              {"/m/b.wav", "B"},
              {"/m/a.wav", "Second"},
              {"/m/A.wav", ""},
              {"/m/b.wav", "B again"},
              {"/m/a.wav", "Third"},
              {"", "x"},
              {"", "y"}});
    // Rows 2, 4, 5 and 7 repeat an earlier path, which leaves 8 - 4 = 4. Empty paths count as
    // equal too, so x stays and y goes.
    form.RemoveDuplicatesButton->click();

    EXPECT_EQ(form.PlayFiles, (StringList{"/m/a.wav", "/m/b.wav", "/m/A.wav", ""}));
    EXPECT_EQ(form.PlayCaptions, (StringList{"First", "B", "A", "x"}));
    EXPECT_EQ(form.PlayListLabel->text(), QString::number(4) + MsgQ(kMsgFiles));

    // A list without repeats stays as it is.
    const StringList files = form.PlayFiles;
    form.RemoveDuplicatesButton->click();
    EXPECT_EQ(form.PlayFiles, files);
}

TEST_F(EditListTidyTest, CommandsHaveHintsAndCtrlShortcutsAndNeedAList)
{
    const std::string a = dir.Write("m/a.wav", "x");
    ShowWith({});
    const std::pair<QToolButton*, size_t> buttons[] = {{form.RemoveMissingButton, kMsgRemoveMissing},
                                                       {form.RemoveDuplicatesButton, kMsgRemoveDuplicates}};
    for (const auto& [button, text] : buttons) {
        EXPECT_TRUE(button->toolTip().startsWith(MsgQ(text))) << button->toolTip().toStdString();
        EXPECT_FALSE(button->isEnabled());
    }
    EXPECT_EQ(form.RemoveMissingButton->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
    EXPECT_EQ(form.RemoveDuplicatesButton->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));

    // Calling show() on a visible widget does nothing, so the form is hidden first to make the
    // next ShowWith a real showing.
    form.hide();
    ShowWith({{a, "A"}, {dir.File("gone.wav"), "Gone"}, {a, "A twice"}});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const auto& [button, text] : buttons)
        EXPECT_TRUE(button->isEnabled());
    // A button's shortcut clicks it as a press shown for a moment.
    QTest::keyClick(form.PlayListBox, Qt::Key_M, Qt::ControlModifier);
    // The click ends later in the event loop, so the result is polled for. Both copies of a exist
    // and survive this step; only Ctrl+D drops the second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.PlayFiles == StringList{a, a}; }, 2000));
    QTest::keyClick(form.PlayListBox, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.PlayFiles == StringList{a}; }, 2000));
    EXPECT_EQ(form.PlayCaptions, StringList{"A"});

    // Clear leaves nothing to tidy.
    form.DelAllButton->click();
    for (const auto& [button, text] : buttons)
        EXPECT_FALSE(button->isEnabled());
}

class MainFormTidy : public MainFormFixture {
protected:
    // Runs the editor on the form's list, tidies it both ways and closes with result.
    void TidyInEditor(int result)
    {
        FolderDrives drives(dir.Path());
        TEditListForm editor(drives, nullptr, nullptr, nullptr, form.get());
        form->EditListForm = &editor;
        // Queued before the editor opens, because EditListButtonClick returns only once the editor
        // is closed; the timer fires in between and done() ends the wait.
        QTimer::singleShot(0, &editor, [&] {
            editor.RemoveMissingButton->click();
            editor.RemoveDuplicatesButton->click();
            tidied = editor.PlayFiles;
            editor.done(result);
        });
        form->EditListButtonClick();
        // The editor dies with this scope, so the form must not keep its address.
        form->EditListForm = nullptr;
    }
    // The editor's paths just before it closed, kept to prove that the tidying took place even
    // when the result is Rejected.
    StringList tidied;
};

TEST_F(MainFormTidy, CancelDiscardsTheTidyingAndOkTakesIt)
{
    const std::string a = Media("a.wav");
    const std::string b = Media("b.wav");
    const std::string gone = dir.File("media/gone.wav");
    auto& f = Start({PlaylistFile({{a, "A"}, {gone, "Gone"}, {b, "B"}, {a, "A again"}})});
    f.NextButtonClick();  // the missing entry is current
    const StringList list = f.FileList;

    TidyInEditor(QDialog::Rejected);
    EXPECT_EQ(tidied, (StringList{a, b}));
    EXPECT_EQ(f.FileList, list);
    EXPECT_EQ(f.CaptionList, (StringList{"A", "Gone", "B", "A again"}));
    EXPECT_EQ(f.FileNumber, 1);

    TidyInEditor(QDialog::Accepted);
    EXPECT_EQ(f.FileList, (StringList{a, b}));
    EXPECT_EQ(f.CaptionList, (StringList{"A", "B"}));
    // Entry 1 was current and is not in the accepted list, so the first entry becomes current.
    EXPECT_EQ(f.FileNumber, 0);
    EXPECT_EQ(f.PlayState, psPlaying);
}

}  // namespace
