// The editor with lists of other programs and drops from other programs.
#include "core/InitUnit.h"
#include "dirtree/DirectoryTree.h"
#include "support/EditorFixture.h"
#include "support/EditorTestSupport.h"
#include "support/UrlDrop.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// TearDown ends each of these tests with a check that the editor reported no error, so the tests
// need not look at errors.texts themselves.
class EditListForeignTest : public EditorFixture {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
    }

    // The wait for exposure comes last, so that row rectangles, drops and visibility checks work
    // on a window that is really on screen.
    void ShowWith(const StringList& files, const StringList& captions)
    {
        form.PlayFiles = files;
        form.PlayCaptions = captions;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // visualItemRect answers in viewport coordinates, which is why the events that use this point
    // go to the viewport and not to the list itself.
    QPoint Center(int row) const
    {
        return form.PlayListBox->visualItemRect(form.PlayListBox->item(row)).center();
    }
};

TEST_F(EditListForeignTest, FilesDroppedOnThePlaylistArriveInFrontOfTheRowUnderTheDrop)
{
    ShowWith({"/m/a.wav", "/m/b.wav"}, {"A", "B"});
    // The dropped folder holds one sound at its top, one a level deeper and a text file that must
    // be left out.
    const std::string one = dir.Write("in/one.wav", "x");
    dir.Write("in/skip.txt", "x");
    const std::string two = dir.Write("in/deeper/two.mid", "x");
    const std::string list =
        dir.Write("l.pls", "[playlist]\nFile1=/m/p.wav\nTitle1=From PLS\nFile2=/m/q.wav\n");

    // The drop hits row 1, so everything goes in at index 1, between A and B. The folder gives two
    // entries and the list file two, which makes 1 + 2 + 2 + 1 = 6.
    EXPECT_TRUE(DropUrls(form.PlayListBox->viewport(), Center(1),
                         FileUrls({dir.Path() + "/in", list})));
    // File2 has no title in the list, so its caption comes from the path: /m/q.wav gives q.
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"A", "one", "two", "From PLS", "q", "B"}));
    EXPECT_EQ(form.PlayFiles, StringList({"/m/a.wav", one, two, "/m/p.wav", "/m/q.wav", "/m/b.wav"}));
    EXPECT_EQ(form.PlayCaptions, StringList({"A", "one", "two", "From PLS", "q", "B"}));
    EXPECT_EQ(form.PlayListLabel->text(), QString::number(6) + MsgQ(14));
    EXPECT_TRUE(form.SaveListButton->isEnabled());
    EXPECT_FALSE(form.DropLine->isVisible());

    // Below the last row they go to the end.
    const std::string three = dir.Write("three.wav", "x");
    // Item 5 is the last of the six rows, and 6 pixels below its bottom edge no row is hit.
    const QRect last = form.PlayListBox->visualItemRect(form.PlayListBox->item(5));
    EXPECT_TRUE(DropUrls(form.PlayListBox->viewport(), {10, last.bottom() + 6}, FileUrls({three})));
    EXPECT_EQ(form.PlayFiles.back(), three);
}

TEST_F(EditListForeignTest, TheDropLineShowsWhileADragFromOutsideIsOverThePlaylist)
{
    ShowWith({"/m/a.wav", "/m/b.wav"}, {"A", "B"});
    QMimeData data;
    data.setUrls(FileUrls({"/m/c.wav"}));
    // The events are sent by hand and no drop follows, so the list must still have its two entries
    // at the end.
    QDragEnterEvent enter(Center(1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.PlayListBox->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(form.DropLine->isVisible());
    QDragLeaveEvent leave;
    QApplication::sendEvent(form.PlayListBox->viewport(), &leave);
    EXPECT_FALSE(form.DropLine->isVisible());
    EXPECT_EQ(form.PlayFiles.size(), 2u);
}

TEST_F(EditListForeignTest, DropsOnTheFileListDoNothing)
{
    ShowWith({"/m/a.wav"}, {"A"});
    const std::string x = dir.Write("x.wav", "x");
    // Both widgets are checked, because in a scroll area the viewport is the one that receives the
    // drag events.
    EXPECT_FALSE(form.FileListBox->acceptDrops());
    EXPECT_FALSE(form.FileListBox->viewport()->acceptDrops());
    DropUrls(form.FileListBox->viewport(), {10, 10}, FileUrls({x}));
    EXPECT_EQ(form.PlayFiles, StringList({"/m/a.wav"}));
    EXPECT_EQ(form.PlayListBox->count(), 1);
}

TEST_F(EditListForeignTest, OpenReadsM3uPlsAndXspfAndSaveWritesM3u8ByTheName)
{
    ShowWith({"/m/z.wav"}, {"Z"});
    // The list lies in sub, so ../three.wav resolves to three.wav in the test folder, while the
    // address stays as it is. The entry without an EXTINF line is captioned by the last part of
    // its address, s.
    dialogs.openAnswer = dir.Write("sub/list.m3u", "#EXTM3U\n#EXTINF:3,Three\n../three.wav\nhttp://h/s\n");
    QTest::mouseClick(form.LoadListButton, Qt::LeftButton);
    EXPECT_EQ(form.PlayFiles, StringList({dir.Path() + "/three.wav", "http://h/s"}));
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"Three", "s"}));

    // The ending of the chosen name selects the format. The length 3 read above is not carried
    // over: both entries are written with -1.
    dialogs.saveAnswer = dir.File("out.m3u8");
    QTest::mouseClick(form.SaveListButton, Qt::LeftButton);
    // A file beside the list is written relative to it.
    EXPECT_EQ(ReadAll(dir.File("out.m3u8")),
              "#EXTM3U\n#EXTINF:-1,Three\nthree.wav\n#EXTINF:-1,s\nhttp://h/s\n");

    dialogs.openAnswer = dir.Write("l.xspf",
        "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>"
        "<track><location>file:///m/x%20y.ogg</location><title>XY</title></track>"
        "</trackList></playlist>");
    // Opening replaces the former entries, and the file URL is turned into a plain path, with %20
    // read as a space.
    QTest::mouseClick(form.LoadListButton, Qt::LeftButton);
    EXPECT_EQ(form.PlayFiles, StringList({"/m/x y.ogg"}));
    EXPECT_EQ(form.PlayCaptions, StringList({"XY"}));
}

TEST_F(EditListForeignTest, TheTreeShowsListsOfOtherProgramsAndPreviewsThem)
{
    dir.Write("radio.pls", "[playlist]\nFile1=http://radio.example/live\nTitle1=Live\n");
    // The upper-case ending checks that list files are recognised whatever the case of their
    // extension.
    dir.Write("mix.M3U8", "#EXTM3U\n/m/a.wav\n");
    dir.Write("notes.txt", "x");
    form.show();
    EXPECT_EQ(DriveChild(form.DirectoryListBox, "notes.txt"), nullptr);
    ASSERT_NE(DriveChild(form.DirectoryListBox, "mix.M3U8"), nullptr);
    QTreeWidgetItem* radio = DriveChild(form.DirectoryListBox, "radio.pls");
    ASSERT_NE(radio, nullptr);
    // Making the node current is enough to fill the file list; FoundPaths holds the matching
    // addresses behind the shown titles.
    form.DirectoryListBox->setCurrentItem(radio);
    EXPECT_EQ(Rows(form.FileListBox), QStringList({"Live"}));
    EXPECT_EQ(form.FoundPaths, StringList({"http://radio.example/live"}));
}

}  // namespace
