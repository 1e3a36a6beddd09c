/*
 * Checks how the main window and its tray icon act on each other when the window is minimized,
 * restored, started minimized or ended. A fake icon records what the window asks of it and sends
 * mouse messages back through onMouse. StartShown stores HideWindow and ShowIcon before the start,
 * because they decide whether an icon is there at once and whether minimizing hides the window.
 * The window posts some of its work to itself, so a test calls Settle before it looks at the
 * outcome. The last test runs the real message loop instead, to show what ends it.
 */
#include "core/TrayIcon.h"
#include "support/MainFormFixture.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QTimer>

namespace {

// Keeps the icon as the desktop would and records what the window asks of it. Tips are kept
// as given, so that the window's own cut shows.
class FakeTrayIcon : public TrayIcon {
public:
    void Add(const QIcon& icon, const QString& tip) override
    {
        // Counts the call even when the icon exists, so that a test can notice an Add that changes
        // nothing.
        ++adds;
        if (exists)
            return;
        exists = true;
        this->icon = icon;
        this->tip = tip;
    }
    void Remove() override { exists = false; }
    void SetTip(const QString& tip) override
    {
        // Without an icon the tip is dropped, not kept for a later Add.
        if (exists)
            this->tip = tip;
    }
    bool Exists() const override { return exists; }
    bool Available() const override { return available; }

    // What a mouse action over the icon hands the window.
    void Mouse(int message) { onMouse(message, QPoint(1200, 10)); }

    bool exists = false;
    bool available = true;
    int adds = 0;
    QIcon icon;
    QString tip;
};

const std::string SettingsSection =
    "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings]\n";

class MainFormTray : public MainFormFixture {
protected:
    void AddServices(Platform& platform) override { platform.trayIcon = &tray; }

    // Stores the two settings, starts on two entries and shows the window as the program does.
    TVelmorinQuinletMainForm& StartShown(bool hideWindow, bool showIcon, StringList extra = {},
                                         const std::string& firstCaption = "A")
    {
        StoreText(SettingsSection + "\"HideWindow\"=\"" + (hideWindow ? "1" : "0") +
                  "\"\n\"ShowIcon\"=\"" + (showIcon ? "1" : "0") + "\"\n");
        StringList arguments = {PlaylistFile({{Media("a.wav"), firstCaption},
                                              {Media("b.wav"), "B"}})};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto& f = Start(arguments);
        f.show();
        Settle();
        return f;
    }
    void Minimize()
    {
        form->setWindowState(form->windowState() | Qt::WindowMinimized);
        Settle();
    }
    // Runs what the window posted to itself.
    static void Settle()
    {
        // Handling one event can post another, so a few rounds are run.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    FakeTrayIcon tray;
};

TEST_F(MainFormTray, MinimizeAndDoubleClickFollowTheTwoSettings)
{
    // Second row: with no icon at the start, minimizing hides the window and adds an icon as the
    // way back, and the double click removes it again. In the third row nothing is hidden, so no
    // icon is ever needed.
    const struct {
        bool hideWindow, showIcon;
        bool iconAtStart;
        THideState minimized;
        bool iconWhenMinimized;
        bool iconAfterDoubleClick;
    } cases[] = {
        {true, true, true, hsHidden, true, true},
        {true, false, false, hsHidden, true, false},
        {false, false, false, hsMinimized, false, false},
        {false, true, true, hsMinimized, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "HideWindow " << c.hideWindow << ", ShowIcon "
                                        << c.showIcon);
        // Clears what the last case left, above all the mouse handler, which decides the branch
        // below.
        tray = FakeTrayIcon();
        auto& f = StartShown(c.hideWindow, c.showIcon);
        EXPECT_EQ(tray.exists, c.iconAtStart);
        EXPECT_EQ(f.HideState, hsNormal);

        Minimize();
        EXPECT_EQ(f.HideState, c.minimized);
        EXPECT_EQ(f.isHidden(), c.minimized == hsHidden);
        // A hidden window still carries the minimized state, so this holds in every case.
        EXPECT_TRUE(f.isMinimized());
        EXPECT_EQ(tray.exists, c.iconWhenMinimized);

        if (tray.onMouse) {
            tray.Mouse(515);
            Settle();
            EXPECT_EQ(f.HideState, hsNormal);
            EXPECT_TRUE(f.isVisible());
            EXPECT_FALSE(f.isMinimized());
            EXPECT_EQ(tray.exists, c.iconAfterDoubleClick);
        } else {
            // Without an icon the taskbar restores the window.
            f.setWindowState(f.windowState() & ~Qt::WindowMinimized);
            Settle();
            EXPECT_EQ(f.HideState, hsNormal);
        }
        Exit();
        EXPECT_FALSE(tray.exists) << "the icon outlives the window";
    }
}

TEST_F(MainFormTray, WithoutATrayMinimizingNeverHidesTheWindow)
{
    // Set before the start, so that the window finds no tray from its first moment on.
    tray.available = false;
    auto& f = StartShown(true, false);
    Minimize();
    EXPECT_EQ(f.HideState, hsMinimized);
    EXPECT_FALSE(f.isHidden()) << "hidden with nothing to lead back";
    EXPECT_TRUE(f.isMinimized());
    EXPECT_FALSE(tray.exists);
    f.setWindowState(f.windowState() & ~Qt::WindowMinimized);
    Settle();
    EXPECT_EQ(f.HideState, hsNormal);
}

TEST_F(MainFormTray, AddedIconShowsTheWindowIconAndQuinletUntilTheNextEntry)
{
    const std::string longCaption(80, 'x');
    auto& f = StartShown(true, true, {}, longCaption);
    EXPECT_FALSE(tray.icon.isNull());
    // QIcon has no comparison of its own; equal cache keys mean the same icon.
    EXPECT_EQ(tray.icon.cacheKey(), f.windowIcon().cacheKey());
    EXPECT_EQ(tray.tip, QStringLiteral("Quinlet"));  // the first entry's tip came before the icon

    f.NextButtonClick();
    EXPECT_EQ(tray.tip, QStringLiteral("Quinlet - B"));
    f.PrevButtonClick();
    const QString full = QStringLiteral("Quinlet - ") + QString::fromStdString(longCaption);
    EXPECT_EQ(f.TrayTip(), full);
    // The prefix takes 10 characters and the caption 80; the cut at 62 leaves the prefix and 52 of
    // the caption, while TrayTip keeps all 90.
    EXPECT_EQ(tray.tip, full.left(62));

    // Adding the icon again keeps the tip it has.
    f.AddTrayIcon();
    EXPECT_EQ(tray.tip, full.left(62));
}

TEST_F(MainFormTray, TipWithoutAnIconIsLostAndTheAddedIconSaysQuinlet)
{
    auto& f = StartShown(true, false);
    f.NextButtonClick();
    EXPECT_FALSE(tray.exists);
    Minimize();
    ASSERT_TRUE(tray.exists);
    // Minimizing adds the icon with the program's name, although TrayTip already knows the second
    // entry.
    EXPECT_EQ(tray.tip, QStringLiteral("Quinlet"));
    EXPECT_EQ(f.TrayTip(), QStringLiteral("Quinlet - B"));
}

TEST_F(MainFormTray, StartMinimizedWithDefaultsEndsHiddenInTheTray)
{
    for (const char* option : {"/M", "/m"}) {
        SCOPED_TRACE(option);
        tray = FakeTrayIcon();
        auto& f = StartShown(true, true, {option});
        EXPECT_TRUE(f.StartMinimized);
        EXPECT_TRUE(f.isHidden());
        EXPECT_EQ(f.HideState, hsHidden);
        EXPECT_TRUE(tray.exists);

        // A second minimize of a minimized program changes nothing.
        f.WMStartMinimized();
        Settle();
        EXPECT_TRUE(f.isHidden());
        EXPECT_EQ(f.HideState, hsHidden);
        Exit();
    }
}

TEST_F(MainFormTray, RightClickOpensTheMenuAlsoWhileHidden)
{
    auto& f = StartShown(true, true);
    Minimize();
    ASSERT_TRUE(f.isHidden());
    tray.Mouse(517);
    EXPECT_TRUE(f.PopupMenu->isVisible());
    EXPECT_TRUE(f.isHidden());
    // Closed by hand, so that the loop below can tell whether a message opens it again.
    f.PopupMenu->hide();

    // Other mouse messages do nothing.
    for (int message : {513, 514, 516, 519}) {
        tray.Mouse(message);
        Settle();
        EXPECT_TRUE(f.isHidden()) << message;
        EXPECT_FALSE(f.PopupMenu->isVisible()) << message;
        EXPECT_EQ(f.HideState, hsHidden) << message;
    }
}

TEST_F(MainFormTray, DoubleClickWhileShownOnlyBringsTheWindowToTheFront)
{
    auto& f = StartShown(true, true);
    // An extra Add would leave exists as it is; only the count taken here shows it.
    const int adds = tray.adds;
    tray.Mouse(515);
    Settle();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());
    EXPECT_EQ(f.HideState, hsNormal);
    EXPECT_TRUE(tray.exists);
    EXPECT_EQ(tray.adds, adds);
}

// In the message loop: hiding in the tray keeps the program running, and Exit from the menu of
// the hidden window ends it.
TEST_F(MainFormTray, ExitWhileHiddenEndsTheMessageLoop)
{
    auto& f = StartShown(true, true);
    // If this were off, hiding the window could never end the loop and the test would prove
    // nothing.
    ASSERT_TRUE(QApplication::quitOnLastWindowClosed());
    bool hiddenWhileRunning = false;
    bool timedOut = false;
    QTimer minimize, exit, limit;
    minimize.setSingleShot(true);
    exit.setSingleShot(true);
    limit.setSingleShot(true);
    QObject::connect(&minimize, &QTimer::timeout, [&] { f.WMStartMinimized(); });
    // The delay gives the loop time to end by mistake after the hiding; in that case this never
    // runs and hiddenWhileRunning stays false.
    QObject::connect(&exit, &QTimer::timeout, [&] {
        hiddenWhileRunning = f.isHidden();
        tray.Mouse(517);
        f.ExitItem->trigger();
    });
    // Ends a loop that Exit did not end, so the test fails instead of hanging.
    QObject::connect(&limit, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    minimize.start(0);
    exit.start(300);
    limit.start(5000);
    QApplication::exec();
    EXPECT_TRUE(hiddenWhileRunning) << "the loop ended before the hidden window's Exit";
    EXPECT_FALSE(timedOut) << "Exit of the hidden window did not end the loop";
    EXPECT_EQ(f.HideState, hsHidden);
}

}  // namespace
