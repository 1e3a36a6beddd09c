/*
 * Checks that the file pane follows the folder tree and the filter box. The tests write files into
 * a temporary folder, select a tree node and compare the rows with FoundPaths, where index i holds
 * the path of row i. A folder is read when its node is selected or the filter changes, so the
 * files have to be written before that. A playlist node lists the playlist's entries instead, and
 * the add buttons append what the pane shows to the editor's own list.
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
#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

// The editor over a generated folder, which is the only drive of its tree.
class FilePaneTest : public EditorFixture {
protected:
    // Call this after writing the files, as selecting the drive's node is what fills the pane.
    void ShowFolder()
    {
        form.show();
        form.DirectoryListBox->setCurrentItem(DriveNode(form.DirectoryListBox));
    }

    // Selects the filter item whose description is given.
    void UseFilterItem(const QString& description)
    {
        // findText gives -1 for an unknown description. The assertion then leaves only this
        // helper, and the calling test runs on with the old filter.
        const int index = form.FilterComboBox->findText(description);
        ASSERT_GE(index, 0) << description.toStdString();
        form.FilterComboBox->setCurrentIndex(index);
    }

    QString Label(int rows) const { return MsgQ(15) + QString::number(rows) + MsgQ(14); }

};

TEST_F(FilePaneTest, EqualCaptionsKeepTheirOwnPaths)
{
    dir.Write("song.wav", "");
    dir.Write("song.mid", "");
    ShowFolder();
    ASSERT_EQ(Rows(form.FileListBox), QStringList({"song", "song"}));
    ASSERT_EQ(form.FoundPaths.size(), 2u);
    EXPECT_NE(form.FoundPaths[0], form.FoundPaths[1]);
    EXPECT_EQ(form.FoundFiles->text(), Label(2));
    EXPECT_TRUE(form.AddAllButton->isEnabled());
    EXPECT_FALSE(form.AddButton->isEnabled());

    // Both rows read "song", so a lookup by caption would give the same path twice. Each click has
    // to add the path at its own row index.
    for (int row : {1, 0}) {
        ClickRows(form.FileListBox, {row});
        QTest::mouseClick(form.AddButton, Qt::LeftButton);
        EXPECT_EQ(form.PlayFiles.back(), form.FoundPaths[size_t(row)]);
    }
    // The order of the two equal captions is left open, so a sorted copy is compared.
    std::vector<std::string> added = form.PlayFiles;
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, StringList({dir.File("song.mid"), dir.File("song.wav")}));
}

TEST_F(FilePaneTest, RowsAreSortedByCaptionIgnoringCaseAndPathsFollow)
{
    for (const char* name : {"b.wav", "C.mid", "a.avi", "B2.mpg"})
        dir.Write(name, "");
    ShowFolder();
    // Plain byte order would put B2 and C before a and b.
    EXPECT_EQ(Rows(form.FileListBox), QStringList({"a", "b", "B2", "C"}));
    EXPECT_EQ(form.FoundPaths, StringList({dir.File("a.avi"), dir.File("b.wav"),
                                           dir.File("B2.mpg"), dir.File("C.mid")}));
}

// The description of a filter item and the rows it must give for the files written in the test.
struct MaskCase {
    const char* item;
    QStringList rows;
};

class FilePaneMaskTest : public FilePaneTest, public ::testing::WithParamInterface<MaskCase> {};

// Only "*.*" shows full names; every other part, a lone "*" too, cuts the extension.
TEST_P(FilePaneMaskTest, MaskDecidesRowsAndCaptions)
{
    // A colon in a name is part of the name, not a drive's.
    for (const char* name :
         {"Tune.WAV", "b.mid", "README", ".wav", "c.txt", ".hidden.wav", "Live: 1999.wav"})
        dir.Write(name, "");
    // A folder whose name fits *.wav must not show up among the files.
    std::filesystem::create_directory(dir.File("folder.wav"));
    // Descriptions and masks alternate between the bars, and semicolons split a mask into parts.
    // The last item has the parts *.wav and T* and then empty ones.
    form.SetFilter("All files|*.*|Star|*|Sounds|*.wav|Twice|*.wav;T*;;");
    ShowFolder();
    UseFilterItem(GetParam().item);
    EXPECT_EQ(Rows(form.FileListBox), GetParam().rows);
    EXPECT_EQ(form.FoundFiles->text(), Label(int(GetParam().rows.size())));
}

// Captions are cut at the last dot: .hidden.wav gives .hidden, and .wav gives an empty row, which
// sorts first. README has no dot and stays whole. Tune.WAV fits *.wav in spite of its case, and T*
// as well, hence its two rows.
INSTANTIATE_TEST_SUITE_P(
    Masks, FilePaneMaskTest,
    ::testing::Values(
        MaskCase{"All files",
                 {".hidden.wav", ".wav", "b.mid", "c.txt", "Live: 1999.wav", "README", "Tune.WAV"}},
        MaskCase{"Star", {"", ".hidden", "b", "c", "Live: 1999", "README", "Tune"}},
        MaskCase{"Sounds", {"", ".hidden", "Live: 1999", "Tune"}},
        // A file that matches two parts is listed twice; an empty part adds nothing.
        MaskCase{"Twice", {"", ".hidden", "Live: 1999", "Tune", "Tune"}}));

TEST_F(FilePaneTest, ChangingTheFilterRescansAtOnce)
{
    dir.Write("a.wav", "");
    dir.Write("b.mid", "");
    ShowFolder();
    ASSERT_EQ(form.FileListBox->count(), 2);
    UseFilterItem("MIDI");
    EXPECT_EQ(Rows(form.FileListBox), QStringList({"b"}));
    EXPECT_EQ(form.FoundPaths, StringList({dir.File("b.mid")}));
    dir.Write("c.rmi", "");
    // MIDI is already chosen, and choosing the current item again is no change to a combo box.
    // Going to Sounds and back forces the scan that finds c.rmi.
    UseFilterItem("Sounds");
    UseFilterItem("MIDI");
    EXPECT_EQ(Rows(form.FileListBox), QStringList({"b", "c"}));
}

TEST_F(FilePaneTest, RootNodeGivesAnEmptyList)
{
    dir.Write("a.wav", "");
    ShowFolder();
    // Turns the add button on first, so that finding it off later proves the root node disabled
    // it.
    ClickRows(form.FileListBox, {0});
    ASSERT_TRUE(form.AddButton->isEnabled());
    form.DirectoryListBox->setCurrentItem(form.DirectoryListBox->topLevelItem(0));

    EXPECT_EQ(form.FileListBox->count(), 0);
    EXPECT_TRUE(form.FoundPaths.empty());
    EXPECT_EQ(form.FoundFiles->text(), Label(0));
    EXPECT_FALSE(form.AddButton->isEnabled());
    EXPECT_FALSE(form.AddAllButton->isEnabled());
}

TEST_F(FilePaneTest, VanishedFolderGivesAnEmptyList)
{
    std::filesystem::create_directory(dir.File("sub"));
    dir.Write("sub/a.wav", "");
    form.show();
    QTreeWidgetItem* sub = DriveChild(form.DirectoryListBox, "sub");
    ASSERT_NE(sub, nullptr);
    form.DirectoryListBox->setCurrentItem(sub);
    ASSERT_EQ(Rows(form.FileListBox), QStringList({"a"}));
    // The tree still holds the node of the deleted folder, so the filter change below scans a path
    // that no longer exists.
    std::filesystem::remove_all(dir.File("sub"));
    UseFilterItem("Sounds");
    EXPECT_EQ(form.FileListBox->count(), 0);
    EXPECT_EQ(form.FoundFiles->text(), Label(0));
}

TEST_F(FilePaneTest, PlaylistFileIsPreviewedInFileOrderWithStoredCaptions)
{
    // A backspace parts path from caption. The four lines have both, a path with an empty caption,
    // no backspace at all, which makes the whole line a caption, and an empty path. Line ends are
    // mixed, and the last line has none.
    dir.Write("list.qnl", "/x/z.wav\bZed\r\n/x/a.wav\b\r\nno backspace\n\bOnly caption");
    form.show();
    QTreeWidgetItem* list = DriveChild(form.DirectoryListBox, "list.qnl");
    ASSERT_NE(list, nullptr);
    form.DirectoryListBox->setCurrentItem(list);

    EXPECT_EQ(Rows(form.FileListBox), QStringList({"Zed", "", "no backspace", "Only caption"}));
    EXPECT_EQ(form.FoundPaths, StringList({"/x/z.wav", "/x/a.wav", "", ""}));
    EXPECT_EQ(form.FoundFiles->text(), Label(4));
    EXPECT_TRUE(form.AddAllButton->isEnabled());

    QTest::mouseClick(form.AddAllButton, Qt::LeftButton);
    // Entries without a path are added too, which keeps paths and captions aligned.
    EXPECT_EQ(form.PlayFiles, form.FoundPaths);
    EXPECT_EQ(form.PlayCaptions, StringList({"Zed", "", "no backspace", "Only caption"}));
}

TEST_F(FilePaneTest, UnreadablePlaylistPreviewsAsEmpty)
{
    dir.Write("list.qnl", "/x/z.wav\bZed\r\n");
    std::filesystem::permissions(dir.File("list.qnl"), std::filesystem::perms::none);
    form.show();
    QTreeWidgetItem* list = DriveChild(form.DirectoryListBox, "list.qnl");
    ASSERT_NE(list, nullptr);
    // The superuser can read a file whatever its permissions, so the selection is made in a child
    // process under another user.
    const std::optional<bool> empty = InChildAsOtherUser(dir.Path(), [&] {
        // If the child can read the file after all, the test fails here instead of passing without
        // having met an unreadable playlist.
        if (std::ifstream(dir.File("list.qnl")).good())
            return false;
        form.DirectoryListBox->setCurrentItem(list);
        // The pane must be empty and no error message may have been reported.
        return form.FileListBox->count() == 0 && errors.texts.isEmpty();
    });
    ASSERT_TRUE(empty.has_value()) << "the child could not run as another user";
    EXPECT_TRUE(*empty);
}

}  // namespace
