/*
 * Tests the dialog that edits a list of paths and a list of names as two text boxes with one entry
 * per line. ShowWith sets both lists and shows the form, which fills the boxes; a test then types,
 * loads or clears text and presses OK, and reads the lists back. OK pairs the lines by position,
 * so it needs equal counts and otherwise warns and stays open. The lists hold raw bytes while the
 * boxes hold Unicode text, so a line that was not edited must come back with its old bytes.
 */
#include "core/InitUnit.h"
#include "editor/MakeListForm.h"
#include "support/EditorTestSupport.h"
#include "support/FakeListFileDialogs.h"
#include "support/SpontaneousShows.h"
#include "support/TempDir.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

class MakeListFormTest : public ::testing::Test {
protected:
    // The form takes its texts when it is constructed, so the catalogue must be loaded before the
    // first fixture exists.
    static void SetUpTestSuite() { LoadSourceCatalogue(); }

    void SetUp() override
    {
        errors.onShow = [this](const QString& title, const QString& text) {
            warnings << title + u'|' + text;
        };
    }

    void ShowWith(const StringList& files, const StringList& names)
    {
        form.FilesList = files;
        form.NamesList = names;
        // The form is shown more than once in one test; without this an old result could pass for
        // the new one.
        form.setResult(0);
        form.show();
    }

    TempDir dir;
    FakeListFileDialogs dialogs;
    HandlerErrors errors;
    TMakeListForm form{&dialogs};
    QStringList warnings;
};

TEST_F(MakeListFormTest, CreateSetsTheCatalogueTexts)
{
    EXPECT_EQ(form.windowTitle(), UITextQ(37));
    EXPECT_EQ(form.LoadFilesButton->text(), UITextQ(40));
    EXPECT_EQ(form.ClearNamesButton->text(), UITextQ(43));
    EXPECT_EQ(form.OkButton->text(), UITextQ(29));
    EXPECT_EQ(form.size(), QSize(455, 363));
    EXPECT_EQ(form.FilesMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(MakeListFormTest, ShowPutsOneLinePerEntryIntoTheBoxes)
{
    ShowWith({"/m/a.wav", "/m/b.wav"}, {"", "Bee"});
    EXPECT_EQ(form.FilesMemo->toPlainText(), "/m/a.wav\n/m/b.wav\n");
    // The empty name still gives a line, which keeps Bee beside the second file.
    EXPECT_EQ(form.NamesMemo->toPlainText(), "\nBee\n");
}

// The two lists are what the form must hold after the click, also when OK refuses: then both are
// empty.
struct OkCase {
    QString files;
    QString names;
    bool accepted;
    StringList filesList;
    StringList namesList;
};

class MakeListOkTest : public MakeListFormTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(MakeListOkTest, OkPairsTheLinesOrWarnsAndStaysOpen)
{
    ShowWith({"old"}, {"old"});
    form.FilesMemo->setPlainText(GetParam().files);
    form.NamesMemo->setPlainText(GetParam().names);
    QTest::mouseClick(form.OkButton, Qt::LeftButton);

    EXPECT_EQ(form.result() == QDialog::Accepted, GetParam().accepted);
    EXPECT_EQ(form.isVisible(), !GetParam().accepted);
    EXPECT_EQ(form.FilesList, GetParam().filesList);
    EXPECT_EQ(form.NamesList, GetParam().namesList);
    if (GetParam().accepted) {
        EXPECT_TRUE(warnings.isEmpty());
    } else {
        EXPECT_EQ(warnings, QStringList(UITextQ(37) + u'|' + MsgQ(13)));
        EXPECT_EQ(form.FilesMemo->toPlainText(), GetParam().files);
        EXPECT_EQ(form.NamesMemo->toPlainText(), GetParam().names);
    }
}

// Each case sets lines against lines: three paths with c1, c2 and an empty name pass, three with
// two are refused, and one path against an empty box is refused as one against none.
INSTANTIATE_TEST_SUITE_P(
    Counts, MakeListOkTest,
    ::testing::Values(
        OkCase{"", "", true, {}, {}},
        // A last empty line is no entry, but an empty line before it is one.
        OkCase{"p1\np2\np3\n", "c1\nc2\n\n", true, {"p1", "p2", "p3"}, {"c1", "c2", ""}},
        OkCase{"p1\np2\np3\n", "c1\nc2\n", false, {}, {}},
        OkCase{"p1\np2\np3\n", "c1\nc2\nc3", true, {"p1", "p2", "p3"}, {"c1", "c2", "c3"}},
        // Lines are taken as they stand: blanks stay, an empty path is an entry.
        OkCase{" p1 \n\n", "c1\nc2", true, {" p1 ", ""}, {"c1", "c2"}},
        OkCase{"p1", "", false, {}, {}}));

TEST_F(MakeListFormTest, UntouchedLinesKeepTheirBytes)
{
    // The lone byte e9 is not valid UTF-8; written back from the text it would become the two
    // bytes c3 a9.
    ShowWith({"/m/caf\xe9.wav"}, {"Caf\xe9"});
    QTest::mouseClick(form.OkButton, Qt::LeftButton);
    EXPECT_EQ(form.FilesList, StringList({"/m/caf\xe9.wav"}));
    EXPECT_EQ(form.NamesList, StringList({"Caf\xe9"}));
}

// Latin-1 and UTF-8 bytes that show the same text: each line gets back the bytes of its
// place, and a line edited there is its text in UTF-8.
TEST_F(MakeListFormTest, EachLineKeepsTheBytesOfItsPlace)
{
    const std::string latin = "caf\xe9";
    const std::string utf8 = "caf\xc3\xa9";
    // All three lines look alike, so finding the bytes by the text would mix them up; only the
    // place tells them apart.
    ShowWith({latin, utf8, latin}, {"", "", ""});
    dialogs.namesAnswer = dir.Write("names.txt", utf8 + "\r\n" + latin + "\rx\n");
    QTest::mouseClick(form.LoadNamesButton, Qt::LeftButton);
    // Blocks count from 0, so this is the third line, x. It is replaced by the text that the
    // Latin-1 name shows, and being edited it comes back as UTF-8.
    QTextCursor third(form.NamesMemo->document()->findBlockByNumber(2));
    third.select(QTextCursor::LineUnderCursor);
    third.insertText(DisplayText(latin));

    QTest::mouseClick(form.OkButton, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.FilesList, StringList({latin, utf8, latin}));
    EXPECT_EQ(form.NamesList, StringList({utf8, latin, utf8}));
}

// Typed text stays, and so does a text refused by OK for its counts, left for the user to mend.
TEST_F(MakeListFormTest, RestoringFromMinimizedKeepsWhatTheBoxesHold)
{
    for (const bool refusedFirst : {false, true}) {
        SCOPED_TRACE(refusedFirst ? "refused by OK" : "typed");
        ShowWith({"a", "b"}, {"A", "B"});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.NamesMemo->setFocus();
        // The end is the empty line after B, so C becomes a third name against two files and OK
        // refuses.
        form.NamesMemo->moveCursor(QTextCursor::End);
        QTest::keyClicks(form.NamesMemo, "C");
        if (refusedFirst) {
            QTest::mouseClick(form.OkButton, Qt::LeftButton);
            ASSERT_EQ(warnings.size(), 1);
        }

        SpontaneousShows shows(&form);
        form.setWindowState(form.windowState() | Qt::WindowMinimized);
        form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
        // Without a show from the window system the checks below would prove nothing.
        ASSERT_EQ(shows.count, 1);
        EXPECT_EQ(form.FilesMemo->toPlainText(), "a\nb\n");
        EXPECT_EQ(form.NamesMemo->toPlainText(), "A\nB\nC");
        EXPECT_TRUE(form.isVisible());
        form.hide();
        warnings.clear();
    }
}

TEST_F(MakeListFormTest, LoadReplacesOneBoxWithTheFilesLines)
{
    ShowWith({"keep"}, {"old"});
    dialogs.namesAnswer = dir.Write("names.txt", "one\rtwo\nthree\r\nfour");
    QTest::mouseClick(form.LoadNamesButton, Qt::LeftButton);
    // No line end is added after the last line, unlike when the form is shown.
    EXPECT_EQ(form.NamesMemo->toPlainText(), "one\ntwo\nthree\nfour");
    EXPECT_EQ(form.FilesMemo->toPlainText(), "keep\n");

    dialogs.filesAnswer = dir.Write("files.txt", "a\r\nb\r\n");
    QTest::mouseClick(form.LoadFilesButton, Qt::LeftButton);
    EXPECT_EQ(form.FilesMemo->toPlainText(), "a\nb\n");
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST_F(MakeListFormTest, LoadOfAMissingFileReportsItAndKeepsTheText)
{
    ShowWith({"keep"}, {"old"});
    dialogs.filesAnswer = dir.File("missing.txt");
    QTest::mouseClick(form.LoadFilesButton, Qt::LeftButton);
    EXPECT_EQ(errors.texts,
              QStringList("Cannot open file " + QString::fromStdString(dir.File("missing.txt"))));
    EXPECT_EQ(form.FilesMemo->toPlainText(), "keep\n");
}

TEST_F(MakeListFormTest, LoadCancelledAndClearButtons)
{
    ShowWith({"a"}, {"b"});
    // No answer was set in the fake, which counts as a cancelled dialog.
    QTest::mouseClick(form.LoadFilesButton, Qt::LeftButton);
    EXPECT_EQ(form.FilesMemo->toPlainText(), "a\n");
    QTest::mouseClick(form.ClearFilesButton, Qt::LeftButton);
    EXPECT_EQ(form.FilesMemo->toPlainText(), "");
    EXPECT_EQ(form.NamesMemo->toPlainText(), "b\n");
    QTest::mouseClick(form.ClearNamesButton, Qt::LeftButton);
    EXPECT_EQ(form.NamesMemo->toPlainText(), "");
}

TEST_F(MakeListFormTest, EnterInABoxStartsANewLineAndEscCancels)
{
    ShowWith({"a"}, {"b"});
    form.NamesMemo->setFocus();
    form.NamesMemo->moveCursor(QTextCursor::End);
    QTest::keyClick(form.NamesMemo, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.NamesMemo->toPlainText(), "b\n\n");
    QTest::keyClick(form.NamesMemo, Qt::Key_Escape);
    // Rejected is 0, the value ShowWith already set, so it is the closed window that shows Esc
    // worked.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
