#include "core/InitUnit.h"
#include "player/JumpBox.h"
#include "support/FakeTags.h"
#include "support/MainFormFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class MainFormJump : public MainFormFixture {
protected:
    // Entry 0 shows its tags' title, 1 has a caption of its own and a telling file name,
    // 2 a caption in capitals, 3 matches nothing of what the tests type but its own name.
    TVelmorinQuinletMainForm& StartList(const std::string& store = "")
    {
        paths = {Media("01 track.mp3"), Media("hello.wav"), Media("other.wav"), Media("zzz.wav")};
        reader->tags = {{paths[0], {"Hello World", "The Band", "", 0}}};
        tagReader = reader;
        if (!store.empty())
            StoreText(store);
        auto& f = Start({PlaylistFile(
            {{paths[0], "01 track"}, {paths[1], "Greeting"}, {paths[2], "HELLO again"}, {paths[3], "Nothing"}})});
        if (store.empty()) {
            EXPECT_TRUE(LengthsKnown());
        }
        f.show();
        QApplication::setActiveWindow(&f);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        return f;
    }

    // Ctrl+J in the window, as a person opens the box.
    JumpBox& OpenBox()
    {
        QTest::keyClick(form.get(), Qt::Key_J, Qt::ControlModifier);
        EXPECT_NE(form->JumpSearchBox, nullptr);
        return *form->JumpSearchBox;
    }

    // The entries the box lists once it has looked at all of them.
    static std::vector<int> Found(JumpBox& box)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box.Searching(); }, 5000));
        EXPECT_EQ(box.MatchList->model()->rowCount(), int(box.Matches().size()));
        return box.Matches();
    }

    static QStringList Rows(JumpBox& box)
    {
        QStringList rows;
        for (int row = 0; row < box.MatchList->model()->rowCount(); ++row)
            rows << box.MatchList->model()->index(row, 0).data().toString();
        return rows;
    }

    std::shared_ptr<FakeTags> reader = std::make_shared<FakeTags>();
    std::vector<std::string> paths;
};

TEST_F(MainFormJump, CtrlJOpensAnEmptyBoxOverTheListThatShowsEveryEntry)
{
    auto& f = StartList();
    EXPECT_EQ(f.JumpItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+J")));
    EXPECT_TRUE(f.PopupMenu->actions().contains(f.JumpItem));
    EXPECT_EQ(f.JumpItem->text(), MsgQ(kMsgJumpItem));
    JumpBox& box = OpenBox();
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(box.SearchEdit->text().isEmpty());
    EXPECT_EQ(box.SearchEdit->placeholderText(), MsgQ(kMsgJumpPrompt));
    EXPECT_EQ(Found(box), (std::vector<int>{0, 1, 2, 3}));
    // The rows read as the playlist box's.
    EXPECT_EQ(Rows(box), QStringList({"The Band - Hello World", "Greeting", "HELLO again", "Nothing"}));
}

TEST_F(MainFormJump, TypingFindsCaptionsTitlesAndFileNamesAsItGoes)
{
    StartList();
    JumpBox& box = OpenBox();
    // Each text is reached from the one before as a person would: back to what they share,
    // then typed on, so that later texts narrow and widen what the earlier found.
    const std::vector<std::pair<QString, std::vector<int>>> cases = {
        {"hello", {0, 1, 2}},  // the tags' title, the file name, the caption in capitals
        {"hello w", {0}},      // the title only
        {"hel", {0, 1, 2}},
        {"help", {}},
        {".WAV", {1, 2, 3}},   // file names, whatever the case
        {"01 tr", {0}},        // the caption the title stands in for
        {"band", {0}},         // the artist of the tags
        {"nothing", {3}},
    };
    for (const auto& [text, expected] : cases) {
        QString shown = box.SearchEdit->text();
        while (!text.startsWith(shown)) {
            QTest::keyClick(box.SearchEdit, Qt::Key_Backspace);
            shown = box.SearchEdit->text();
        }
        for (QChar c : text.mid(shown.size()))
            QTest::keyClicks(box.SearchEdit, QString(c));
        ASSERT_EQ(box.SearchEdit->text(), text);
        EXPECT_EQ(Found(box), expected) << text.toStdString();
    }
}

TEST_F(MainFormJump, TitlesThatArriveOrGoWhileTheBoxIsOpenAreFound)
{
    // Titles from tags off: nothing reads the tags.
    auto& f = StartList(PlaybackStoreText + "\"TitlesFromTags\"=\"0\"\n");
    JumpBox& box = OpenBox();
    QTest::keyClicks(box.SearchEdit, QStringLiteral("band"));
    EXPECT_EQ(Found(box), std::vector<int>{});
    f.TitlesFromTagsItem->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.Searching() && box.Matches() == std::vector<int>{0}; }, 5000));
    EXPECT_EQ(Rows(box), QStringList({"The Band - Hello World"}));
    f.TitlesFromTagsItem->trigger();
    EXPECT_EQ(Found(box), std::vector<int>{});
}

TEST_F(MainFormJump, EnterPlaysTheChosenEntryAndClosesTheBox)
{
    auto& f = StartList();
    ASSERT_EQ(f.PlayState, psStopped);
    JumpBox& box = OpenBox();
    QTest::keyClicks(box.SearchEdit, QStringLiteral(".wav"));
    ASSERT_EQ(Found(box), (std::vector<int>{1, 2, 3}));
    QTest::keyClick(box.SearchEdit, Qt::Key_Down);  // from the first found to the second
    QTest::keyClick(box.SearchEdit, Qt::Key_Return);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(f.FileNumber, 2);
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(media.OpenPath(), paths[2]);
    EXPECT_EQ(media.state(), FakeMedia::State::Playing);
    EXPECT_EQ(f.FileBox->currentIndex(), 2);

    // The entry that is current and stopped starts, as Play would start it.
    f.StopButtonClick();
    OpenBox();
    QTest::keyClicks(box.SearchEdit, QStringLiteral("again"));
    ASSERT_EQ(Found(box), std::vector<int>{2});
    QTest::keyClick(box.SearchEdit, Qt::Key_Enter);
    EXPECT_EQ(f.FileNumber, 2);
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(media.state(), FakeMedia::State::Playing);

    // Found nothing: Enter does nothing, and the box stays.
    OpenBox();
    QTest::keyClicks(box.SearchEdit, QStringLiteral("xyz"));
    ASSERT_EQ(Found(box), std::vector<int>{});
    const size_t mark = media.Log.size();
    QTest::keyClick(box.SearchEdit, Qt::Key_Return);
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(media.Log.size(), mark);
}

TEST_F(MainFormJump, EscapeClosesTheBoxAndLeavesPlaybackAlone)
{
    auto& f = StartList();
    f.PlayButtonClick();
    const size_t mark = media.Log.size();
    JumpBox& box = OpenBox();
    QTest::keyClicks(box.SearchEdit, QStringLiteral("zzz"));
    ASSERT_EQ(Found(box), std::vector<int>{3});
    QTest::keyClick(box.SearchEdit, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(f.FileNumber, 0);
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(media.Log.size(), mark);
    // Opened again, the box starts empty.
    OpenBox();
    EXPECT_TRUE(box.SearchEdit->text().isEmpty());
    EXPECT_EQ(Found(box), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(MainFormJump, AListReplacedWhileTheBoxIsOpenIsSearchedAnew)
{
    auto& f = StartList();
    JumpBox& box = OpenBox();
    QTest::keyClicks(box.SearchEdit, QStringLiteral("hello"));
    ASSERT_EQ(Found(box), (std::vector<int>{0, 1, 2}));
    f.ResortButtonClick();
    std::vector<int> expected;
    for (size_t i = 0; i < f.FileList.size(); ++i)
        if (f.FileList[i] != paths[3])
            expected.push_back(int(i));
    EXPECT_EQ(Found(box), expected);
}

}  // namespace
