#include "core/Registry.h"
#include "core/WaveOut.h"
#include "dialogs/AboutBox.h"
#include "dialogs/OptionsForm.h"
#include "support/EditorFixture.h"
#include "dirtree/DirectoryTree.h"
#include "support/MainFormFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Shows the window active, as a user at the keyboard has it.
void Activate(QWidget& window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// The widgets that Tab gives the focus to, one after another, from first until it comes back.
std::vector<QWidget*> TabWalk(QWidget* first)
{
    first->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> seen{QApplication::focusWidget()};
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == first || now == nullptr)
            break;
        seen.push_back(now);
    }
    return seen;
}

QAccessible::Role RoleOf(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->role(); }

// The role a screen reader must hear for each kind of control.
QAccessible::Role ExpectedRole(QWidget* w)
{
    if (qobject_cast<QSlider*>(w))
        return QAccessible::Slider;
    if (qobject_cast<QComboBox*>(w))
        return QAccessible::ComboBox;
    if (qobject_cast<QTreeWidget*>(w))
        return QAccessible::Tree;
    if (qobject_cast<QListWidget*>(w))
        return QAccessible::List;
    return QAccessible::Button;
}

// Every control that Tab reaches is named (by its hint where it has one) with its role. A
// combo box is read by its current text on Linux: its name goes in the description too.
void ExpectNamed(const std::vector<QWidget*>& walk, const std::string& where)
{
    for (QWidget* w : walk) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(w);
        const bool combo = qobject_cast<QComboBox*>(w);
        const QString name = combo ? reader->text(QAccessible::Description)
                                   : reader->text(QAccessible::Name);
        const std::string what = where + " " + w->metaObject()->className() + " " +
                                 name.toStdString();
        EXPECT_FALSE(name.isEmpty()) << what;
        if (!w->toolTip().isEmpty()) {
            EXPECT_EQ(w->accessibleName(), w->toolTip()) << what;
            EXPECT_EQ(name, w->toolTip()) << what;
        }
        EXPECT_EQ(RoleOf(w), ExpectedRole(w)) << what;
    }
}

class FakeWaveOut : public WaveOut {
public:
    uint32_t GetVolume() override { return word; }
    int SetVolume(uint32_t w) override
    {
        word = w;
        ++sets;
        return 0;
    }
    uint32_t word = 0x40004000;
    int sets = 0;
};

class MainFormKeyboard : public MainFormFixture {
protected:
    void AddServices(Platform& platform) override { platform.waveOut = &waveOut; }
    TVelmorinQuinletMainForm& StartActive()
    {
        auto& f = StartIn("stopped");
        Activate(f);
        // Tab passes disabled buttons by, as it should; the walk is about the order.
        for (QToolButton* b : {f.PlayButton, f.PauseButton, f.StopButton, f.PrevButton,
                               f.NextButton, f.BackButton, f.StepButton, f.ResortButton})
            b->setEnabled(true);
        return f;
    }
    FakeWaveOut waveOut;
};

class EditorKeyboard : public EditorFixture {};

} // namespace

TEST_F(MainFormKeyboard, TabWalksTheWindowAndThePanelWithNamesAndRoles)
{
    auto& f = StartActive();
    const std::vector<QWidget*> toolbar = {
        f.FileBox,    f.PlayButton, f.PauseButton,  f.StopButton,     f.PrevButton,
        f.NextButton, f.BackButton, f.StepButton, f.ResortButton, f.EditListButton,
        f.TrackBar};
    auto with = [&](std::vector<QWidget*> tail) {
        std::vector<QWidget*> all = toolbar;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const struct {
        const char* panel;
        bool open;
        std::vector<QWidget*> order;
    } cases[] = {
        {"closed", false, with({f.MoreButton})},
        {"open", true, with({f.UnmoreButton, f.LeftBar, f.RightBar})},
        {"closed again", false, with({f.MoreButton})},
    };
    for (const auto& c : cases) {
        if (f.VolumeShown != c.open)
            f.MoreButtonClick();
        const std::vector<QWidget*> walk = TabWalk(f.FileBox);
        EXPECT_EQ(walk, c.order) << c.panel;
        ExpectNamed(walk, c.panel);
    }
    // Not reached by Tab, still named: the strip between the bars.
    EXPECT_FALSE(f.BothLabel->accessibleName().isEmpty());
    // The window reads as a window, the buttons' row as a toolbar.
    EXPECT_EQ(RoleOf(&f), QAccessible::Window);
    EXPECT_EQ(RoleOf(f.Buttons), QAccessible::ToolBar);
}

TEST_F(MainFormKeyboard, ThePanelOpensSetsTheVolumeAndClosesByKeys)
{
    auto& f = StartActive();
    f.MoreButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.MoreButton, Qt::Key_Space);
    ASSERT_TRUE(f.VolumeShown);
    EXPECT_EQ(QApplication::focusWidget(), f.UnmoreButton);

    QTest::keyClick(f.UnmoreButton, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f.LeftBar);
    const uint32_t before = waveOut.word;
    QTest::keyClick(f.LeftBar, Qt::Key_Up);
    EXPECT_EQ(waveOut.sets, 1);
    EXPECT_GT(waveOut.word & 0xFFFF, before & 0xFFFF) << "Up raises the left channel";
    EXPECT_EQ(waveOut.word >> 16, before >> 16);

    // Closing with the focus on a bar, which goes out of view, leaves it on the button.
    f.MoreButtonClick();
    EXPECT_FALSE(f.VolumeShown);
    EXPECT_EQ(QApplication::focusWidget(), f.MoreButton);
    EXPECT_EQ(f.LeftBar->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(f.RightBar->focusPolicy(), Qt::NoFocus);
}

// The menu key (a context menu event from the focused control) and Shift+F10 open the
// window's menu, and with it every dialog of the player.
TEST_F(MainFormKeyboard, TheMenuOpensByKeysFromAnyControl)
{
    auto& f = StartActive();
    const struct {
        const char* key;
        QWidget* control;
    } cases[] = {{"menu key", f.PlayButton},  {"menu key", f.FileBox},
                 {"menu key", f.TrackBar},    {"Shift+F10", f.FileBox},
                 {"Shift+F10", f.StopButton}, {"Shift+F10", f.TrackBar}};
    for (const auto& c : cases) {
        c.control->setFocus(Qt::TabFocusReason);
        if (std::string(c.key) == "menu key") {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                    c.control->mapToGlobal(QPoint(2, 2)));
            QCoreApplication::sendEvent(c.control, &event);
        } else {
            QTest::keyClick(c.control, Qt::Key_F10, Qt::ShiftModifier);
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.PopupMenu->isVisible()) << c.key << " " << c.control->metaObject()->className();
        EXPECT_EQ(QApplication::activePopupWidget(), f.PopupMenu) << c.key << ": the keys go to it";
        f.PopupMenu->close();
    }
}

TEST_F(EditorKeyboard, TabWalksTheEditorWithNamesAndRoles)
{
    Activate(form);
    for (QToolButton* b : {form.LoadListButton, form.SaveListButton, form.MakeListButton})
        b->setEnabled(true);
    const std::vector<QWidget*> walk = TabWalk(form.DirectoryListBox);
    const std::vector<QWidget*> expected = {
        form.DirectoryListBox, form.FileListBox,    form.PlayListBox,
        form.FilterComboBox,   form.LoadListButton, form.SaveListButton,
        form.MakeListButton,   form.OkButton,       form.CancelButton};
    EXPECT_EQ(walk, expected);
    ExpectNamed(walk, "editor");
    // The buttons that Tab passes by have keys of their own in the lists; they are named too.
    for (QToolButton* b : {form.AddButton, form.AddAllButton, form.DelButton, form.DelAllButton,
                           form.MoveUpButton, form.MoveDownButton, form.EditNameButton})
        EXPECT_EQ(b->accessibleName(), b->toolTip());
}

TEST_F(EditorKeyboard, OpenSaveAndCreateWorkByKeys)
{
    const std::string list = dir.Write("in.qnl", dir.File("a.wav") + "\bA\r\n");
    dialogs.openAnswer = list;
    dialogs.saveAnswer = dir.File("out.qnl");
    Activate(form);

    form.LoadListButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.LoadListButton, Qt::Key_Space);
    ASSERT_EQ(form.PlayListBox->count(), 1);
    ASSERT_TRUE(form.SaveListButton->isEnabled());

    QTest::keyClick(form.LoadListButton, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.SaveListButton);
    QTest::keyClick(form.SaveListButton, Qt::Key_Space);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.File("out.qnl"))));

    QTest::keyClick(form.SaveListButton, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.MakeListButton);
    bool dialogShown = false;
    QTimer::singleShot(0, &makeForm, [&] {
        dialogShown = makeForm.isVisible();
        QTest::keyClick(&makeForm, Qt::Key_Escape);
    });
    QTest::keyClick(form.MakeListButton, Qt::Key_Space);
    EXPECT_TRUE(dialogShown);
    EXPECT_FALSE(makeForm.isVisible()) << "Esc closes the create-list dialog";
    EXPECT_EQ(form.PlayListBox->count(), 1) << "and leaves the list as it was";
}

// Every dialog, by keys alone: Tab reaches each control a user works with (the editor's
// list-side buttons aside: the lists' own keys run them), each with a name, and Enter takes
// the dialog's OK, Esc its Cancel.
TEST_F(EditorKeyboard, EveryDialogWorksByKeys)
{
    Registry machine{dir.File("etc/quinlet.reg"), true};
    TAboutBox about(&machine);
    TOptionsForm options;
    const std::vector<QWidget*> byListKeys = {
        form.AddButton,    form.AddAllButton,   form.DelButton,     form.DelAllButton,
        form.MoveUpButton, form.MoveDownButton, form.EditNameButton};
    const struct {
        const char* name;
        QDialog* dialog;
    } dialogs[] = {{"editor", &form},    {"caption", &nameForm}, {"create list", &makeForm},
                   {"options", &options}, {"about", &about}};
    for (const auto& d : dialogs) {
        for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
            Activate(*d.dialog);
            QWidget* first = QApplication::focusWidget();
            ASSERT_NE(first, nullptr) << d.name << ": a control has the focus when it opens";
            std::vector<QWidget*> walk = TabWalk(first);
            for (QWidget* control : d.dialog->findChildren<QWidget*>()) {
                const bool works = qobject_cast<QAbstractButton*>(control) ||
                                   qobject_cast<QLineEdit*>(control) ||
                                   qobject_cast<QPlainTextEdit*>(control) ||
                                   qobject_cast<QAbstractItemView*>(control) ||
                                   qobject_cast<QComboBox*>(control);
                if (!works || !control->isVisible() || !control->isEnabled() ||
                    control->window() != d.dialog ||
                    std::find(byListKeys.begin(), byListKeys.end(), control) != byListKeys.end() ||
                    // a view's own parts: the tree's header
                    qobject_cast<QAbstractItemView*>(control->parentWidget()))
                    continue;
                EXPECT_NE(std::find(walk.begin(), walk.end(), control), walk.end())
                    << d.name << ": Tab reaches " << control->metaObject()->className() << " "
                    << QAccessible::queryAccessibleInterface(control)
                           ->text(QAccessible::Name).toStdString();
            }
            for (QWidget* control : walk)
                EXPECT_FALSE(QAccessible::queryAccessibleInterface(control)
                                 ->text(QAccessible::Name).isEmpty())
                    << d.name << " " << control->metaObject()->className();
            // Enter from a control that does not take it for itself.
            QWidget* at = key == Qt::Key_Return ? static_cast<QWidget*>(
                              d.dialog->findChildren<QPushButton*>().first())
                                                : first;
            at->setFocus(Qt::TabFocusReason);
            QTest::keyClick(at, Qt::Key(key));
            EXPECT_FALSE(d.dialog->isVisible()) << d.name << " closes by key " << key;
        }
    }
}
