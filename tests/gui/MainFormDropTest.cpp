/*
 * Drops files, folders, a playlist and plain text on the main window through DropUrls and checks
 * the list, the file box and the media device afterwards. Entries may arrive after the drop has
 * returned, so the tests wait for the list to reach its size before they read the rest.
 */
#include "core/InitUnit.h"
#include "support/MainFormFixture.h"
#include "support/UrlDrop.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

namespace {

class MainFormDrop : public MainFormFixture {
protected:
    QString Number(int n, int of) const
    {
        // MsgQ(5) is the text between the two numbers, so the expected label follows the program's
        // own message.
        return QString::number(n) + MsgQ(5) + QString::number(of);
    }
};

TEST_F(MainFormDrop, DroppedFilesFoldersAndListsAppendAndPlaybackGoesOn)
{
    auto& f = Start({PlaylistFile({{Media("a.wav"), "A"}, {Media("b.wav"), "B"}})});
    f.NextButtonClick();
    ASSERT_EQ(f.PlayState, psPlaying);
    media.Advance(5000);
    const std::string b = f.FileList[1];

    const std::string folder = dir.Path() + "/drop";
    const std::string two = dir.Write("drop/2.ogg", "media");
    const std::string one = dir.Write("drop/1.wav", "media");
    dir.Write("drop/cover.jpg", "x");
    const std::string three = dir.Write("drop/sub/3.wav", "media");
    const std::string listed = Media("listed.wav");
    const std::string list = dir.Write("l.m3u", "#EXTM3U\n#EXTINF:1,Listed\n" + listed + "\n");
    const std::string loose = Media("loose.mid");

    EXPECT_TRUE(DropUrls(&f, {40, 40}, FileUrls({folder, list, loose})));
    // Two entries plus five dropped: three from the folder without cover.jpg, one from the M3U and
    // the loose file. 1.wav comes before 2.ogg although it was written later.
    QTRY_COMPARE(f.FileList.size(), 7u);
    EXPECT_EQ(f.FileList, (StringList{f.FileList[0], b, one, two, three, listed, loose}));
    EXPECT_EQ(f.CaptionList, (StringList{"A", "B", "1", "2", "3", "Listed", "loose"}));
    // The same entry goes on playing where it was.
    EXPECT_EQ(f.FileNumber, 1);
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(media.OpenPath(), b);
    EXPECT_EQ(f.FileBox->count(), 7);
    EXPECT_EQ(f.FileBox->currentIndex(), 1);
    // The capital letter shows that the caption comes from the EXTINF line and not from
    // listed.wav.
    EXPECT_EQ(f.FileBox->itemText(5), QStringLiteral("Listed"));
    EXPECT_EQ(f.NumberText->text(), Number(2, 7));
    EXPECT_EQ(f.TimeList.size(), 7u);
}

TEST_F(MainFormDrop, OnAnEmptyListTheFirstDroppedEntryPlaysAsAfterTheEditor)
{
    auto& f = Start();
    ASSERT_TRUE(f.FileList.empty());
    const std::string x = Media("x.wav");
    const std::string y = Media("y.wav");
    EXPECT_TRUE(DropUrls(&f, {40, 40}, FileUrls({x, y})));
    QTRY_COMPARE(f.FileList.size(), 2u);
    EXPECT_EQ(f.FileNumber, 0);
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(media.OpenPath(), x);
    EXPECT_EQ(f.NumberText->text(), Number(1, 2));
}

TEST_F(MainFormDrop, TextWithoutUrlsAndAnEmptyFolderChangeNothing)
{
    auto& f = Start({PlaylistFile({{Media("a.wav"), "A"}})});
    EXPECT_FALSE(DropUrls(&f, {40, 40}, {}, QStringLiteral("/m/a.wav")));
    dir.Write("nothing/readme.txt", "x");
    EXPECT_TRUE(DropUrls(&f, {40, 40}, FileUrls({dir.Path() + "/nothing"})));
    // No change is expected, so there is no condition to wait for; the pause gives a late append
    // time to show up.
    QTest::qWait(20);
    EXPECT_EQ(f.FileList.size(), 1u);
    EXPECT_EQ(f.FileBox->count(), 1);
}

}  // namespace
