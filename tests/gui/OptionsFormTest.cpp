/*
 * Tests the options dialog by itself, then the main window's command that runs it, then its
 * layout. The dialog works on global settings: a new showing copies them into the boxes and an
 * accepted OK copies the boxes back, so the tests set the globals, show the form, work the boxes
 * and compare the globals again. For the command, fake services write into one journal, which is
 * cleared after the start and read once the dialog has closed. The globals outlive a test, so the
 * first fixture puts them back and the second resets them.
 */
#include "core/InitUnit.h"
#include "dialogs/OptionsForm.h"
#include "core/FileTypes.h"
#include "core/HotKeys.h"
#include "core/TrayIcon.h"
#include "player/MainForm.h"
#include "support/EditorTestSupport.h"
#include "support/MainFormFixture.h"
#include "support/SpontaneousShows.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A snapshot of the globals that the dialog edits. hotKeys is a sum of bits: Alt 1, Ctrl 2, Shift
// 4, Win 8, so Shift with Ctrl is 6 and Alt with Win is 9.
struct Settings {
    int32_t hotKeys;
    bool checkExt, calcTime, hideWindow, showIcon;
    // Comparing whole snapshots also catches a change to a setting that the test did not mean to
    // touch.
    bool operator==(const Settings&) const = default;
};

Settings Current()
{
    // The values go in by position, so their order must follow the declaration of Settings.
    return {HotKeyModifiers, CheckExt, CalcTime, HideWindow, ShowIcon};
}

void Set(const Settings& s)
{
    HotKeyModifiers = s.hotKeys;
    CheckExt = s.checkExt;
    CalcTime = s.calcTime;
    HideWindow = s.hideWindow;
    ShowIcon = s.showIcon;
}

class OptionsForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Current();
        // Caption and text are joined into one line, so a single comparison checks both and also
        // the number of boxes shown.
        boxes.onShow = [this](const QString& caption, const QString& text) {
            warnings << caption + QStringLiteral(": ") + text;
        };
    }
    void TearDown() override { Set(saved_); }

    // Which of Shift, Alt, Ctrl and Win are checked, as "SACW" with "-" for unchecked.
    QString Modifiers() const
    {
        QString s;
        s += form.ShiftBox->isChecked() ? 'S' : '-';
        s += form.AltBox->isChecked() ? 'A' : '-';
        s += form.ControlBox->isChecked() ? 'C' : '-';
        s += form.WinBox->isChecked() ? 'W' : '-';
        return s;
    }
    // Takes the form that Modifiers() returns, all four characters in that order; anything but the
    // expected letter unchecks the box.
    void CheckModifiers(const QString& sacw)
    {
        form.ShiftBox->setChecked(sacw[0] == 'S');
        form.AltBox->setChecked(sacw[1] == 'A');
        form.ControlBox->setChecked(sacw[2] == 'C');
        form.WinBox->setChecked(sacw[3] == 'W');
    }

    // The dialog takes its texts when it is made, so the catalogue comes first.
    const bool catalogue_ = (LoadSourceCatalogue(), true);
    ScriptedBoxes boxes;
    TOptionsForm form;
    QStringList warnings;

private:
    Settings saved_{};
};

TEST_F(OptionsForm, ShowingLoadsTheBoxesFromTheSettings)
{
    const struct {
        Settings settings;
        const char* modifiers;
    } cases[] = {
        {{6, true, false, true, true}, "S-C-"},
        {{9, false, true, false, false}, "-A-W"},
        {{15, true, true, false, true}, "SACW"},
        {{0x13, false, false, true, false}, "-AC-"},  // a stray bit shows nothing
        {{0, false, false, false, false}, "----"},
    };
    for (const auto& c : cases) {
        Set(c.settings);
        form.show();
        EXPECT_EQ(Modifiers(), QString::fromLatin1(c.modifiers)) << c.settings.hotKeys;
        EXPECT_EQ(form.CheckExtBox->isChecked(), c.settings.checkExt);
        EXPECT_EQ(form.TimeCheckBox->isChecked(), c.settings.calcTime);
        EXPECT_EQ(form.HideWindowBox->isChecked(), c.settings.hideWindow);
        EXPECT_EQ(form.ShowIconBox->isChecked(), c.settings.showIcon);
        // The boxes are loaded at a new showing, so the form has to be hidden before the next row.
        form.hide();
    }
}

TEST_F(OptionsForm, OkNeedsTwoModifiersAndThenStoresEveryBox)
{
    const struct {
        const char* modifiers;
        int32_t stored;  // 0: refused
    } cases[] = {
        {"-AC-", 3}, {"SACW", 15}, {"S--W", 12}, {"S-C-", 6}, {"-A-W", 9},
        {"S---", 0}, {"---W", 0},  {"----", 0},
    };
    for (const auto& c : cases) {
        // 0x16 is Shift and Ctrl (6) plus a bit that has no box (16). A refused OK must leave it
        // whole, while an accepted one stores the boxes alone: "-AC-" gives 3, not 19.
        const Settings before{0x16, true, false, true, false};
        Set(before);
        warnings.clear();
        form.show();
        // -1 is neither Accepted nor Rejected, so it shows whether a refused OK left the result
        // alone.
        form.setResult(-1);
        CheckModifiers(QString::fromLatin1(c.modifiers));
        // Each of these four boxes gets the opposite of its setting in before, so a box that OK
        // fails to store shows up.
        form.CheckExtBox->setChecked(false);
        form.TimeCheckBox->setChecked(true);
        form.HideWindowBox->setChecked(false);
        form.ShowIconBox->setChecked(true);
        QTest::mouseClick(form.OkButton, Qt::LeftButton);
        if (c.stored) {
            EXPECT_TRUE(warnings.isEmpty()) << c.modifiers;
            EXPECT_EQ(form.result(), QDialog::Accepted) << c.modifiers;
            EXPECT_FALSE(form.isVisible()) << c.modifiers;
            // The outer parentheses keep the macro from taking the commas inside the braces as
            // separators of its arguments.
            EXPECT_EQ(Current(), (Settings{c.stored, false, true, false, true})) << c.modifiers;
        } else {
            EXPECT_EQ(warnings, QStringList{QStringLiteral("Quinlet: You must use minimum 2 modify keys")})
                << c.modifiers;
            EXPECT_TRUE(form.isVisible()) << c.modifiers;  // still open, as the user left it
            EXPECT_EQ(form.result(), -1) << c.modifiers;
            EXPECT_EQ(Modifiers(), QString::fromLatin1(c.modifiers));
            EXPECT_TRUE(form.TimeCheckBox->isChecked());
            EXPECT_EQ(Current(), before) << c.modifiers;
            // Leaving by Cancel after a refused OK must not store the edits either.
            form.CancelButton->click();
            EXPECT_EQ(form.result(), QDialog::Rejected);
            EXPECT_EQ(Current(), before) << c.modifiers;
        }
        form.hide();
    }
}

TEST_F(OptionsForm, CancelDiscardsTheChangesAndTheNextShowingHasTheStoredValues)
{
    Set({6, true, false, true, true});
    form.show();
    CheckModifiers(QStringLiteral("-A-W"));
    form.CheckExtBox->setChecked(false);
    form.ShowIconBox->setChecked(false);
    // QDialog treats Escape as a rejection, so this takes the same way out as Cancel.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(Current(), (Settings{6, true, false, true, true}));
    // The form object is the same as before and still held the discarded edits; only loading at
    // the showing brings "S-C-" back in place of "-A-W".
    form.show();
    EXPECT_EQ(Modifiers(), QStringLiteral("S-C-"));
    EXPECT_TRUE(form.CheckExtBox->isChecked());
    EXPECT_TRUE(form.ShowIconBox->isChecked());
}

// The skip box shows the setting at each showing; OK stores it, Cancel does not.
TEST_F(OptionsForm, TheSkipBoxEditsTheSkipSetting)
{
    // SkipUnplayable is not part of Settings, so TearDown() does not bring it back and the test
    // does so itself at its end.
    const bool saved = SkipUnplayable;
    EXPECT_EQ(form.SkipBox->text(), MsgQ(kMsgSkipUnplayable));
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before);
        SkipUnplayable = before;
        form.show();
        EXPECT_EQ(form.SkipBox->isChecked(), before);
        form.SkipBox->setChecked(!before);
        form.CancelButton->click();
        EXPECT_EQ(SkipUnplayable, before);
        form.show();
        EXPECT_EQ(form.SkipBox->isChecked(), before);
        form.SkipBox->setChecked(!before);
        QTest::mouseClick(form.OkButton, Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(SkipUnplayable, !before);
        form.hide();
    }
    SkipUnplayable = saved;
}

TEST_F(OptionsForm, RestoringFromMinimizedKeepsTheEditsAndThePlace)
{
    Set({6, true, false, true, true});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    CheckModifiers(QStringLiteral("-A-W"));
    form.CheckExtBox->setChecked(false);
    form.TimeCheckBox->setChecked(true);
    // Moved away from where the showing put it, so that placing the window afresh on restore would
    // be noticed.
    const QPoint place = form.pos() + QPoint(40, 30);
    form.move(place);

    SpontaneousShows shows(&form);
    form.setWindowState(form.windowState() | Qt::WindowMinimized);
    form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
    // The restore has to reach the form as a show event, or the checks below would pass without
    // having tested anything.
    ASSERT_EQ(shows.count, 1);

    EXPECT_EQ(Modifiers(), QStringLiteral("-A-W"));
    EXPECT_FALSE(form.CheckExtBox->isChecked());
    EXPECT_TRUE(form.TimeCheckBox->isChecked());
    EXPECT_EQ(form.pos(), place);
    EXPECT_EQ(Current(), (Settings{6, true, false, true, true}));
    // A new showing still starts from the settings.
    form.hide();
    form.show();
    EXPECT_EQ(Modifiers(), QStringLiteral("S-C-"));
    EXPECT_TRUE(form.CheckExtBox->isChecked());
}

TEST_F(OptionsForm, RunsModallyAndEnterMeansOk)
{
    Set({6, true, false, true, true});
    // exec() does not return until the dialog closes, so the input is queued beforehand and runs
    // inside its event loop.
    QTimer::singleShot(0, &form, [this] {
        form.AltBox->setChecked(true);
        // Sent to the widget with the focus, as a real key press would be; the form itself stands
        // in when no widget has it.
        QTest::keyClick(form.focusWidget() ? form.focusWidget() : &form, Qt::Key_Return);
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    // Shift and Ctrl (6) were loaded from the settings, and Alt adds 1.
    EXPECT_EQ(HotKeyModifiers, 7);
    EXPECT_EQ(form.windowTitle(), UITextQ(48));
    EXPECT_EQ(form.size(), QSize(292, 273));
}

// The services that the Options command's steps touch, all writing into one journal, so
// that the order of the steps shows.
using Journal = std::vector<std::string>;

// Notes the modifiers of each registration but neither the id nor the key, so registrations with
// the same modifiers give equal lines that Steps() can join.
class JournalHotKeys : public HotKeys {
public:
    explicit JournalHotKeys(Journal& journal) : journal_(journal) {}
    bool Register(int id, int modifiers, int) override
    {
        journal_.push_back("register " + std::to_string(modifiers));
        return id > 0;
    }
    void Unregister(int) override { journal_.push_back("unregister"); }

private:
    Journal& journal_;
};

// Open() always succeeds and Read() gives an empty string; only the opening goes into the journal,
// as the sign that the file type was looked at.
class JournalFileTypes : public FileTypes {
public:
    explicit JournalFileTypes(Journal& journal) : journal_(journal) {}
    bool Open(FileTypeItem) override
    {
        journal_.push_back("file type");
        return true;
    }
    std::string Read(FileTypeItem) override { return {}; }
    void Write(FileTypeItem, const std::string&) override {}
    void Release() override {}

private:
    Journal& journal_;
};

// Keeps track of whether the icon is there, so that code asking Exists() sees the effect of
// earlier Add() and Remove() calls.
class JournalTray : public TrayIcon {
public:
    explicit JournalTray(Journal& journal) : journal_(journal) {}
    void Add(const QIcon&, const QString&) override
    {
        journal_.push_back("tray add");
        exists_ = true;
    }
    void Remove() override
    {
        journal_.push_back("tray remove");
        exists_ = false;
    }
    void SetTip(const QString&) override {}
    bool Exists() const override { return exists_; }

private:
    Journal& journal_;
    bool exists_ = false;
};

// Runs the real main window with the journalling services. A test calls StartOnTwoFiles(), then
// RunOptions(), and compares Steps() with the lines it expects.
class OptionsCommand : public MainFormFixture {
protected:
    // Start() calls this before it makes the window, so the steps of the start are journalled too;
    // StartOnTwoFiles() drops them.
    void AddServices(Platform& platform) override
    {
        platform.hotKeys = &hotKeys;
        platform.fileTypes = &fileTypes;
        platform.trayIcon = &tray;
        // The device's opens show among the steps: measuring the lengths must not open it.
        media.OnOpen = [this](const std::string&) { journal.push_back("media open"); };
        platform.makeMedia = media.Factory();
    }

    TVelmorinQuinletMainForm& StartOnTwoFiles()
    {
        auto& f = Start({PlaylistFile({{Media("a.wav", 1000), "A"}, {Media("b.wav", 2000), "B"}})});
        RunStartTurns();  // the start's own file-type check
        // The titles from the tags are read at start; their answers are in before a test
        // sets the lengths of its own.
        EXPECT_TRUE(LengthsKnown());
        // From here on the journal holds only what the command under test does.
        journal.clear();
        return f;
    }

    // Runs the Options command; `user` works the dialog while it is shown and returns
    // whether to press OK (else Cancel).
    void RunOptions(std::function<bool(TOptionsForm&)> user)
    {
        // The dialog lives on this stack frame, so the main window is given its address only for
        // the length of the command and loses it again below.
        TOptionsForm dialog(form.get());
        form->OptionsForm = &dialog;
        // Queued before the command starts, because OptionsItemClick() blocks while the dialog is
        // up. The captured references stay good, since the dialog has closed before this function
        // returns.
        QTimer::singleShot(0, &dialog, [&] {
            if (user(dialog))
                dialog.OkButton->click();
            else
                dialog.CancelButton->click();
        });
        form->OptionsItemClick();
        form->OptionsForm = nullptr;
    }

    // The journal with runs of the same line taken as one.
    Journal Steps() const
    {
        // Only neighbouring equal lines are joined: eight "unregister" lines become one, but the
        // same step coming back later would show again.
        Journal steps;
        for (const std::string& line : journal)
            if (steps.empty() || steps.back() != line)
                steps.push_back(line);
        return steps;
    }

    // Declared before the fakes, which hold references to it, so it is made first and destroyed
    // last.
    Journal journal;
    JournalHotKeys hotKeys{journal};
    JournalFileTypes fileTypes{journal};
    JournalTray tray{journal};
};

TEST_F(OptionsCommand, OkPutsTheSettingsToWorkInTheirOrder)
{
    const struct {
        const char* what;
        std::function<void(TOptionsForm&)> change;
        Journal steps;
    } cases[] = {
        {"lengths on, Alt and Win",
         [](TOptionsForm& d) {
             // From the default Shift and Ctrl (6) to Alt and Win: 1 + 8 = 9, the number in the
             // expected "register 9".
             d.ShiftBox->setChecked(false);
             d.ControlBox->setChecked(false);
             d.AltBox->setChecked(true);
             d.WinBox->setChecked(true);
             d.TimeCheckBox->setChecked(true);
         },
         {"unregister", "register 9", "file type", "tray add"}},
        {"no changes", [](TOptionsForm&) {}, {"unregister", "register 6", "file type", "tray add"}},
        {"file type, lengths and icon off",
         [](TOptionsForm& d) {
             // With the file-type check off its line drops out of the steps, and with the icon off
             // the tray step turns from add to remove.
             d.CheckExtBox->setChecked(false);
             d.ShowIconBox->setChecked(false);
         },
         {"unregister", "register 6", "tray remove"}},
    };
    for (const auto& c : cases) {
        // GoogleTest calls SetUp() once for the whole test, so it is called here again to give
        // each row the default settings rather than those the last row stored.
        SetUp();
        auto& f = StartOnTwoFiles();
        f.TimeList = {"old", "old"};
        RunOptions([&](TOptionsForm& d) {
            c.change(d);
            return true;
        });
        EXPECT_EQ(Steps(), c.steps) << c.what;
        ASSERT_TRUE(LengthsKnown()) << c.what;
        // CalcTime is read after OK has stored it. The files are 1000 ms and 2000 ms long, hence
        // one and two seconds.
        const StringList times =
            CalcTime ? StringList{"<00:01.0>", "<00:02.0>"} : StringList{"old", "old"};
        EXPECT_EQ(f.TimeList, times) << c.what;  // switched off, the old texts stay
        // Counted in the raw journal, because Steps() hides the repeats and would not show a hot
        // key left out.
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "unregister"), 8) << c.what;
        EXPECT_TRUE(errors.texts.isEmpty()) << c.what;
    }
}

TEST_F(OptionsCommand, CancelTouchesNothing)
{
    auto& f = StartOnTwoFiles();
    f.TimeList = {"old", "old"};
    // These edits would change the hot keys, the lengths and the tray if they were stored, so an
    // empty journal shows that Cancel runs none of those steps.
    RunOptions([](TOptionsForm& d) {
        d.AltBox->setChecked(true);
        d.TimeCheckBox->setChecked(true);
        d.ShowIconBox->setChecked(false);
        return false;
    });
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(HotKeyModifiers, 6);
    EXPECT_FALSE(CalcTime);
    EXPECT_EQ(f.TimeList, (StringList{"old", "old"}));
}

TEST_F(OptionsCommand, TheTrayStepsFollowTheNewSettings)
{
    const struct {
        THideState before;
        bool hideWindow, showIcon;
        THideState after;
        bool visible;
        const char* tray;
    } cases[] = {
        // Out of the tray into an ordinary minimized window; the icon goes with it.
        {hsHidden, false, false, hsMinimized, true, "tray remove"},
        {hsHidden, false, true, hsMinimized, true, "tray add"},
        // Minimized to the taskbar: now into the tray, with the icon that leads back even
        // with ShowIcon off, and the icon stays while hidden.
        {hsMinimized, true, false, hsHidden, false, "tray add"},
        {hsMinimized, true, true, hsHidden, false, "tray add"},
        {hsHidden, true, false, hsHidden, false, ""},
        {hsNormal, true, false, hsNormal, true, "tray remove"},
    };
    for (const auto& c : cases) {
        SetUp();
        auto& f = StartOnTwoFiles();
        f.show();
        if (c.before == hsHidden)
            f.hide();
        // Set by hand, so that a row's starting state does not depend on how the window itself
        // gets there.
        f.HideState = c.before;
        RunOptions([&](TOptionsForm& d) {
            // Turns the file-type step off, so that only the hot keys and the tray write into the
            // journal.
            d.CheckExtBox->setChecked(false);
            d.HideWindowBox->setChecked(c.hideWindow);
            d.ShowIconBox->setChecked(c.showIcon);
            return true;
        });
        const std::string tray = c.tray;
        Journal expected{"unregister", "register 6"};
        // A row without a tray line expects the icon to be left as it is: the window was hidden
        // and stays hidden.
        if (!tray.empty())
            expected.push_back(tray);
        EXPECT_EQ(Steps(), expected) << int(c.before) << c.hideWindow << c.showIcon;
        EXPECT_EQ(f.HideState, c.after) << int(c.before) << c.hideWindow << c.showIcon;
        EXPECT_EQ(f.isVisible(), c.visible) << int(c.before) << c.hideWindow << c.showIcon;
        // Qt counts a minimized window as visible, so isVisible() alone would not tell it from one
        // brought back to full size.
        if (c.before == hsHidden && c.after == hsMinimized) {
            EXPECT_TRUE(f.isMinimized());
        }
    }
}

}  // namespace

namespace {

// Checks real geometry, so the dialog has to be shown and exposed before anything is measured.
TEST(OptionsFormLook, EveryCheckBoxOfAGroupLiesInsideItsFrame)
{
    LoadSourceCatalogue();
    TOptionsForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (QGroupBox* group : {form.HotKeyBox, form.IconBox}) {
        SCOPED_TRACE(group->title().toStdString());
        // Below the title and the frame's top line, above its bottom line.
        const QRect inside = group->contentsRect();
        for (QCheckBox* box : group->findChildren<QCheckBox*>()) {
            SCOPED_TRACE(box->text().toStdString());
            EXPECT_TRUE(inside.contains(box->geometry()))
                << "box " << box->geometry().top() << ".." << box->geometry().bottom()
                << ", inside " << inside.top() << ".." << inside.bottom();
        }
    }
    // The groups and the rest still fit the dialog, one below the other.
    const QList<QWidget*> column = {form.HotKeyBox, form.IconBox, form.CheckExtBox,
                                    form.TimeCheckBox, form.OkButton, form.SkipBox};
    // QRect::bottom() is the last row inside a rectangle, so a strictly greater top means that the
    // two do not share even one row of pixels.
    for (qsizetype i = 1; i < column.size(); ++i)
        EXPECT_GT(column[i]->geometry().top(), column[i - 1]->geometry().bottom()) << i;
    // Rows count from 0: in a form 273 high the last one is 272.
    EXPECT_LE(form.SkipBox->geometry().bottom(), form.height() - 1);
    // Cancel stands beside OK, which is why the column above lists only OK.
    EXPECT_EQ(form.CancelButton->geometry().top(), form.OkButton->geometry().top());
}

}  // namespace
