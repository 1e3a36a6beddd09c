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

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The editor with x, y and z in its file list and a playlist whose rows show their captions.
class EditListDragTest : public EditorFixture {
protected:
    void SetUp() override
    {
        for (const char* name : {"x.wav", "y.wav", "z.wav"})
            dir.Write(name, "");
    }

    void TearDown() override
    {
        EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
        // Every drag has ended and given the cursor back.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }

    // Shows the editor with one entry per letter: path /m/<letter>.wav, caption <LETTER>.
    void ShowWith(const std::string& letters)
    {
        form.PlayFiles.clear();
        form.PlayCaptions.clear();
        for (char letter : letters) {
            form.PlayFiles.push_back(std::string("/m/") + letter + ".wav");
            form.PlayCaptions.push_back(std::string(1, char(std::toupper(letter))));
        }
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.DirectoryListBox->setCurrentItem(DriveNode(form.DirectoryListBox));
        ASSERT_EQ(Rows(form.FileListBox), QStringList({"x", "y", "z"}));
    }

    static StringList Files(const std::string& letters)
    {
        StringList files;
        for (char letter : letters)
            files.push_back(std::string("/m/") + letter + ".wav");
        return files;
    }

    static QPoint Center(const QListWidget* box, int row)
    {
        return box->visualItemRect(box->item(row)).center();
    }

    // A point of the playlist's viewport below its last row.
    QPoint BelowPlayRows() const
    {
        const int count = form.PlayListBox->count();
        const int y = count ? form.PlayListBox->visualItemRect(form.PlayListBox->item(count - 1))
                                      .bottom() + 8
                            : 8;
        return {20, y};
    }

    // Presses on a row of a list box and moves far enough to start a drag.
    static void StartDrag(QListWidget* from, int row)
    {
        const QPoint start = Center(from, row);
        QTest::mousePress(from->viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(from->viewport(), start + QPoint(0, 6));
    }

    // With the button held, moves to a point of a widget and releases there.
    static void DropAt(QWidget* on, QPoint point)
    {
        QTest::mouseMove(on, point);
        QTest::mouseRelease(on, Qt::LeftButton, Qt::NoModifier, point);
    }

    QString Count(int n) const { return QString::number(n) + MsgQ(14); }

    // After every drop the stored captions are the rows' texts.
    void ExpectCaptionsAreRows()
    {
        StringList rows;
        for (const QString& row : Rows(form.PlayListBox))
            rows.push_back(row.toStdString());
        EXPECT_EQ(form.PlayCaptions, rows);
        EXPECT_EQ(form.PlayListLabel->text(), Count(form.PlayListBox->count()));
    }

};

TEST_F(EditListDragTest, SelectedFilesArriveInFrontOfTheRowUnderTheDrop)
{
    ShowWith("abc");
    ClickRows(form.PlayListBox, {1});
    ClickRows(form.FileListBox, {0, 2});
    const std::string x = form.FoundPaths[0];
    const std::string z = form.FoundPaths[2];

    StartDrag(form.FileListBox, 2);
    DropAt(form.PlayListBox->viewport(), Center(form.PlayListBox, 1));

    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"A", "x", "z", "B", "C"}));
    EXPECT_EQ(form.PlayFiles, StringList({"/m/a.wav", x, z, "/m/b.wav", "/m/c.wav"}));
    ExpectCaptionsAreRows();
    // B stays selected, the new rows are not, and the file list keeps its selection.
    EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({3}));
    EXPECT_EQ(SelectedRows(form.FileListBox), std::vector<int>({0, 2}));
    EXPECT_TRUE(form.DelButton->isEnabled());
    EXPECT_FALSE(form.DragPending);
    EXPECT_FALSE(form.DropLine->isVisible());
}

// The same drag as input arrives from the window system: the window gets each event first, and
// the viewport that was pressed gets the moves and the release wherever the pointer is.
TEST_F(EditListDragTest, ADragThroughTheWindowDropsWhereThePointerIs)
{
    ShowWith("abc");
    ClickRows(form.FileListBox, {0, 2});
    QWindow* window = form.windowHandle();
    const auto at = [&](const QListWidget* box, QPoint point) {
        return window->mapFromGlobal(box->viewport()->mapToGlobal(point));
    };

    const QPoint start = at(form.FileListBox, Center(form.FileListBox, 0));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(window, start + QPoint(6, 0));
    QTest::mouseMove(window, at(form.PlayListBox, Center(form.PlayListBox, 1)));
    EXPECT_TRUE(form.DropLine->isVisible());
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier,
                        at(form.PlayListBox, Center(form.PlayListBox, 1)));

    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"A", "x", "z", "B", "C"}));
    EXPECT_EQ(SelectedRows(form.FileListBox), std::vector<int>({0, 2}));
    // Clicks reach the list boxes as before.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      at(form.PlayListBox, Center(form.PlayListBox, 3)));
    EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({3}));
    EXPECT_EQ(QApplication::focusWidget(), form.PlayListBox);
}

TEST_F(EditListDragTest, FileDropPlaces)
{
    enum Where { OnRow2, BelowLastRow };
    const struct {
        const char* name;
        std::string playlist;
        Where where;
        QStringList rows;
    } cases[] = {
        {"on a row", "abcd", OnRow2, {"A", "B", "x", "y", "z", "C", "D"}},
        {"below the last row", "ab", BelowLastRow, {"A", "B", "x", "y", "z"}},
        {"on an empty playlist", "", BelowLastRow, {"x", "y", "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowWith(c.playlist);
        EXPECT_EQ(form.DelAllButton->isEnabled(), !c.playlist.empty());
        ClickRows(form.FileListBox, {0, 1, 2});

        StartDrag(form.FileListBox, 0);
        DropAt(form.PlayListBox->viewport(),
               c.where == OnRow2 ? Center(form.PlayListBox, 2) : BelowPlayRows());

        EXPECT_EQ(Rows(form.PlayListBox), c.rows);
        ASSERT_EQ(form.PlayFiles.size(), size_t(c.rows.size()));
        for (int i = 0; i < c.rows.size(); ++i) {
            const std::string ending = "/" + c.rows[i].toLower().toStdString() + ".wav";
            EXPECT_TRUE(form.PlayFiles[size_t(i)].ends_with(ending)) << form.PlayFiles[size_t(i)];
        }
        ExpectCaptionsAreRows();
        EXPECT_TRUE(SelectedRows(form.PlayListBox).empty());
        EXPECT_FALSE(form.DelButton->isEnabled());
        EXPECT_TRUE(form.DelAllButton->isEnabled());
        EXPECT_TRUE(form.SaveListButton->isEnabled());
        form.hide();
    }
}

TEST_F(EditListDragTest, FilesDroppedOnTheScrollBarGoToTheTop)
{
    ShowWith("abcdefghijklmnopqrstuvwabcdefghijklmnopqrstuvw");
    QScrollBar* bar = form.PlayListBox->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ClickRows(form.FileListBox, {1});

    StartDrag(form.FileListBox, 1);
    DropAt(bar, bar->rect().center());

    EXPECT_EQ(Rows(form.PlayListBox).mid(0, 2), QStringList({"y", "A"}));
    EXPECT_TRUE(form.PlayFiles[0].ends_with("/y.wav"));
    ExpectCaptionsAreRows();
}

// B and D of A B C D E are dragged onto the row that showed a letter; the block lands at that
// row position of the list without B and D, where the drop line shows it before the drop.
TEST_F(EditListDragTest, SelectedPlaylistRowsMoveAsOneBlock)
{
    const struct {
        int dropRow;
        QStringList rows;
        std::string files;
        int lineRow;       // the line is on this row's top edge ...
        bool lineBelow;    // ... or on its bottom edge
    } cases[] = {
        {0, {"B", "D", "A", "C", "E"}, "bdace", 0, false},
        {2, {"A", "C", "B", "D", "E"}, "acbde", 4, false},
        {4, {"A", "C", "E", "B", "D"}, "acebd", 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropRow);
        ShowWith("abcde");
        ClickRows(form.PlayListBox, {1, 3});
        ASSERT_TRUE(form.MoveUpButton->isEnabled());
        const QRect lineRow = form.PlayListBox->visualItemRect(form.PlayListBox->item(c.lineRow));

        StartDrag(form.PlayListBox, 3);
        QTest::mouseMove(form.PlayListBox->viewport(), Center(form.PlayListBox, c.dropRow));
        EXPECT_TRUE(form.DropLine->isVisible());
        const int edge = c.lineBelow ? lineRow.bottom() + 1 : lineRow.top();
        EXPECT_LE(std::abs(form.DropLine->geometry().center().y() - edge), 1)
            << form.DropLine->geometry().y() << " against " << edge;
        // Drawn, in the text colour, right across the list.
        const QImage shot = form.PlayListBox->viewport()->grab().toImage();
        const QColor ink = form.PlayListBox->palette().color(QPalette::Text);
        for (const int x : {2, shot.width() / 2, shot.width() - 3})
            EXPECT_EQ(shot.pixelColor(x, form.DropLine->geometry().top()), ink) << x;
        DropAt(form.PlayListBox->viewport(), Center(form.PlayListBox, c.dropRow));

        EXPECT_EQ(Rows(form.PlayListBox), c.rows);
        EXPECT_EQ(form.PlayFiles, Files(c.files));
        ExpectCaptionsAreRows();
        EXPECT_TRUE(SelectedRows(form.PlayListBox).empty());
        EXPECT_FALSE(form.DelButton->isEnabled());
        // The drop leaves Move up, Move down and Edit caption as they were.
        EXPECT_TRUE(form.MoveUpButton->isEnabled());
        EXPECT_TRUE(form.MoveDownButton->isEnabled());
        EXPECT_FALSE(form.DropLine->isVisible());
        form.hide();
    }
}

// Taking the rows out scrolls a list that showed its end, so the drop point then shows an
// earlier row; the block goes in front of that one.
TEST_F(EditListDragTest, AMoveFindsItsPlaceInTheShortenedList)
{
    form.show();
    StringList files;
    for (int i = 0; i < 30; ++i)
        files.push_back("/m/" + std::to_string(100 + i) + ".wav");
    form.PlayFiles = files;
    form.PlayCaptions = StringList(files.size());
    form.RefreshPlayList();
    form.PlayListBox->scrollToBottom();
    for (int row : {0, 1, 2, 3, 29})
        form.PlayListBox->item(row)->setSelected(true);
    ASSERT_TRUE(form.PlayListBox->visualItemRect(form.PlayListBox->item(20)).top() >= 0);

    StartDrag(form.PlayListBox, 29);
    DropAt(form.PlayListBox->viewport(), Center(form.PlayListBox, 20));

    QStringList expected;
    for (int i : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 1, 2, 3, 29, 19, 20,
                  21, 22, 23, 24, 25, 26, 27, 28})
        expected << QString::number(100 + i);
    EXPECT_EQ(Rows(form.PlayListBox), expected);
    ExpectCaptionsAreRows();
}

TEST_F(EditListDragTest, PlaylistRowsDroppedOnTheFileListAreRemoved)
{
    ShowWith("abcde");
    ClickRows(form.PlayListBox, {1, 3});

    StartDrag(form.PlayListBox, 1);
    QTest::mouseMove(form.FileListBox->viewport(), Center(form.FileListBox, 0));
    EXPECT_FALSE(form.DropLine->isVisible());
    DropAt(form.FileListBox->viewport(), Center(form.FileListBox, 0));

    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"A", "C", "E"}));
    EXPECT_EQ(form.PlayFiles, Files("ace"));
    ExpectCaptionsAreRows();
    EXPECT_TRUE(SelectedRows(form.PlayListBox).empty());
    EXPECT_FALSE(form.DelButton->isEnabled());
    EXPECT_TRUE(form.DelAllButton->isEnabled());
    EXPECT_EQ(Rows(form.FileListBox), QStringList({"x", "y", "z"}));
}

TEST_F(EditListDragTest, FilesDroppedBackOnTheFileListOnlyStoreTheShownCaptions)
{
    ShowWith("ab");
    form.PlayCaptions = {"", ""};
    form.RefreshPlayList();
    ClickRows(form.PlayListBox, {1});
    ClickRows(form.FileListBox, {0});

    StartDrag(form.FileListBox, 0);
    DropAt(form.FileListBox->viewport(), Center(form.FileListBox, 2));

    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"a", "b"}));
    EXPECT_EQ(form.PlayFiles, Files("ab"));
    EXPECT_EQ(form.PlayCaptions, StringList({"a", "b"}));
    EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({1}));
    EXPECT_EQ(SelectedRows(form.FileListBox), std::vector<int>({0}));
}

TEST_F(EditListDragTest, ADragEndedOutsideTheListsChangesNothing)
{
    enum End { ReleaseBetweenTheLists, ReleaseOnOk, PressEsc };
    for (End end : {ReleaseBetweenTheLists, ReleaseOnOk, PressEsc}) {
        SCOPED_TRACE(int(end));
        ShowWith("abc");
        ClickRows(form.PlayListBox, {1});
        StartDrag(form.PlayListBox, 1);
        ASSERT_TRUE(form.DropLine->isVisible());

        const QPoint between(325, 135);
        ASSERT_EQ(form.childAt(between), nullptr);
        if (end == PressEsc) {
            QTest::keyClick(form.PlayListBox, Qt::Key_Escape);
            EXPECT_FALSE(form.DragPending);
            QTest::mouseRelease(form.PlayListBox->viewport(), Qt::LeftButton, Qt::NoModifier,
                                Center(form.PlayListBox, 0));
        } else if (end == ReleaseOnOk) {
            DropAt(form.OkButton, form.OkButton->rect().center());
        } else {
            QTest::mouseMove(&form, between);
            EXPECT_FALSE(form.DropLine->isVisible());
            QTest::mouseRelease(&form, Qt::LeftButton, Qt::NoModifier, between);
        }

        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(Rows(form.PlayListBox), QStringList({"A", "B", "C"}));
        EXPECT_EQ(form.PlayFiles, Files("abc"));
        EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({1}));
        EXPECT_FALSE(form.DragPending);
        EXPECT_FALSE(form.DropLine->isVisible());
        form.hide();
    }
}

TEST_F(EditListDragTest, ADragStartsSixPixelsFromThePress)
{
    const struct {
        int dx, dy;
        bool drags;
    } cases[] = {
        {5, 5, false}, {-5, 5, false}, {6, 0, true}, {0, 6, true}, {-6, -5, true}, {5, -6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        ShowWith("abc");
        ClickRows(form.PlayListBox, {0, 2});
        const QPoint start = Center(form.PlayListBox, 0);
        QTest::mousePress(form.PlayListBox->viewport(), Qt::LeftButton, Qt::NoModifier, start);
        EXPECT_TRUE(form.DragPending);
        EXPECT_EQ(QPoint(form.DragStartX, form.DragStartY), start);

        QTest::mouseMove(form.PlayListBox->viewport(), start + QPoint(c.dx, c.dy));
        EXPECT_EQ(form.DropLine->isVisible(), c.drags);
        if (c.drags)
            QTest::keyClick(form.PlayListBox, Qt::Key_Escape);
        QTest::mouseRelease(form.PlayListBox->viewport(), Qt::LeftButton, Qt::NoModifier,
                            start + QPoint(c.dx, c.dy));
        // The list box sees neither the press nor the moves: left to it, moves with the button
        // held would select from row 2, where its last press was.
        EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({0, 2}));
        EXPECT_EQ(form.DragPending, !c.drags);
        form.hide();
    }
}

TEST_F(EditListDragTest, APressOnASelectedRowChangesNeitherSelectionNorFocus)
{
    ShowWith("abcde");
    ClickRows(form.PlayListBox, {1, 3});
    form.FileListBox->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), form.FileListBox);

    QTest::mouseClick(form.PlayListBox->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Center(form.PlayListBox, 3));
    QTest::mouseClick(form.PlayListBox->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      Center(form.PlayListBox, 1));
    EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({1, 3}));
    EXPECT_EQ(QApplication::focusWidget(), form.FileListBox);
    EXPECT_TRUE(form.DragPending);
    EXPECT_EQ(QPoint(form.DragStartX, form.DragStartY), Center(form.PlayListBox, 1));

    // A press elsewhere is the list box's own, and the drag stays armed.
    QTest::mouseClick(form.PlayListBox->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Center(form.PlayListBox, 2));
    EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({2}));
    EXPECT_EQ(QApplication::focusWidget(), form.PlayListBox);
    EXPECT_TRUE(form.DragPending);
    form.PlayListBoxEndDrag(form.PlayListBox);

    // Below the last row nothing is armed.
    QTest::mouseClick(form.PlayListBox->viewport(), Qt::LeftButton, Qt::NoModifier,
                      BelowPlayRows());
    EXPECT_FALSE(form.DragPending);
}

// Closes a dialog as soon as it shows, and counts how often that was.
class CloseOnShow : public QObject {
public:
    explicit CloseOnShow(QDialog* dialog) : dialog_(dialog) { dialog->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            ++shown;
            QTimer::singleShot(0, dialog_, [dialog = dialog_] { dialog->reject(); });
        }
        return false;
    }

private:
    QDialog* dialog_;
};

// Only the left button selects: clicks and double clicks of the right and the middle button,
// on a selected row or not, leave the selection, the caret and the focus alone and run no
// command.
TEST_F(EditListDragTest, OtherButtonsLeaveSelectionAndFocusAlone)
{
    enum Action { Click, DoubleClick };
    const struct {
        Qt::MouseButton button;
        Action action;
        int row;  // row 1 is selected
    } cases[] = {
        {Qt::RightButton, Click, 0},       {Qt::RightButton, Click, 1},
        {Qt::RightButton, DoubleClick, 2}, {Qt::RightButton, DoubleClick, 1},
        {Qt::MiddleButton, Click, 2},      {Qt::MiddleButton, DoubleClick, 1},
    };
    CloseOnShow captionEditor(&nameForm);
    for (const auto& c : cases) {
        for (const bool onPlaylist : {false, true}) {
            SCOPED_TRACE(testing::Message() << "button " << int(c.button) << ", action "
                                            << int(c.action) << ", row " << c.row
                                            << (onPlaylist ? " of the playlist" : " of the files"));
            ShowWith("abc");
            ClickRows(form.FileListBox, {1});
            ClickRows(form.PlayListBox, {1});
            QListWidget* box = onPlaylist ? form.PlayListBox : form.FileListBox;
            QListWidget* other = onPlaylist ? form.FileListBox : form.PlayListBox;
            // The window's own focus child: a window shown again is not active at once here.
            other->setFocus();
            ASSERT_EQ(form.focusWidget(), other);

            // As the window system delivers it, so that the window does its part as well.
            QWindow* window = form.windowHandle();
            const QPoint at = window->mapFromGlobal(box->viewport()->mapToGlobal(Center(box, c.row)));
            if (c.action == Click)
                QTest::mouseClick(window, c.button, Qt::NoModifier, at);
            else
                QTest::mouseDClick(window, c.button, Qt::NoModifier, at);

            EXPECT_EQ(SelectedRows(form.FileListBox), std::vector<int>({1}));
            EXPECT_EQ(SelectedRows(form.PlayListBox), std::vector<int>({1}));
            EXPECT_EQ(box->currentRow(), 1);
            EXPECT_EQ(form.focusWidget(), other);
            EXPECT_FALSE(form.DragPending);
            EXPECT_EQ(Rows(form.PlayListBox), QStringList({"A", "B", "C"}));
            EXPECT_EQ(captionEditor.shown, 0);
            captionEditor.shown = 0;
            form.hide();
        }
    }
}

// A click on a selected row leaves the drag armed; a later move with no button held begins
// it and ends it at once, so that a stray click afterwards drops nothing anywhere.
TEST_F(EditListDragTest, AnArmedDragMovedWithoutAButtonEndsAtOnce)
{
    ShowWith("abcde");
    ClickRows(form.PlayListBox, {3});
    const QPoint start = Center(form.PlayListBox, 3);
    QTest::mouseClick(form.PlayListBox->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_TRUE(form.DragPending);
    QTest::mouseMove(form.PlayListBox->viewport(), Center(form.PlayListBox, 0));
    EXPECT_FALSE(form.DropLine->isVisible());
    EXPECT_FALSE(form.DragPending);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The next click is an ordinary click: on the file list it selects, and no row is deleted.
    QTest::mouseClick(form.FileListBox->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Center(form.FileListBox, 1));
    EXPECT_EQ(SelectedRows(form.FileListBox), std::vector<int>({1}));
    EXPECT_EQ(Rows(form.PlayListBox), QStringList({"A", "B", "C", "D", "E"}));
    EXPECT_EQ(form.PlayFiles, Files("abcde"));
}

TEST_F(EditListDragTest, ClosingTheWindowEndsADrag)
{
    ShowWith("abc");
    ClickRows(form.PlayListBox, {0});
    StartDrag(form.PlayListBox, 0);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    form.reject();
    EXPECT_FALSE(form.DragPending);
    QTest::mouseRelease(form.PlayListBox->viewport(), Qt::LeftButton);

    auto other = std::make_unique<TEditListForm>(drives, &nameForm, &makeForm, &dialogs);
    other->PlayFiles = Files("ab");
    other->PlayCaptions = StringList(2);
    other->show();
    ClickRows(other->PlayListBox, {1});
    StartDrag(other->PlayListBox, 1);
    other.reset();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QTest::mouseRelease(form.PlayListBox->viewport(), Qt::LeftButton);
}

}  // namespace
