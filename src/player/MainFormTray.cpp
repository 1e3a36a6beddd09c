// The tray icon, minimizing and hiding: where the main window is, and the icon that leads back.
#include "player/MainForm.h"
#include "player/ProgramIcon.h"

#include "core/Guard.h"
#include "core/TrayIcon.h"
#include "core/Log.h"
#include "core/Turns.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>

void TVelmorinQuinletMainForm::AddTrayIcon()
{
    TrayIcon* tray = platform_.trayIcon;
    if (!tray)
        return;
    if (!tray->Exists()) {
        QPointer<TVelmorinQuinletMainForm> form(this);
        tray->onMouse = [form](int mouseMessage, QPoint) {
            if (form)
                Guard([&] { form->WMTrayIcon(mouseMessage); });
        };
    }
    // Asking whether there is a tray waits for the desktop's answer: done only for the log.
    if (lcTray().isWarningEnabled() && !tray->Available())
        qCWarning(lcTray) << "the desktop has no tray; the icon waits for one";
    tray->SetMenu(PopupMenu);
    tray->Add(ProgramIcon(), QStringLiteral("Quinlet"));
}

void TVelmorinQuinletMainForm::RemoveTrayIcon()
{
    if (platform_.trayIcon)
        platform_.trayIcon->Remove();
}

// Minimizing and restoring arrive as window state changes; each handler runs once the change
// is complete, so that a minimize that also shows the window (showMinimized) hides it after.
void TVelmorinQuinletMainForm::WindowStateChanged(Qt::WindowStates oldState)
{
    const bool wasMinimized = oldState & Qt::WindowMinimized;
    if (wasMinimized == isMinimized())
        return;
    Later(this, [this, minimized = !wasMinimized] {
        if (isMinimized() != minimized)
            return;  // undone before it was handled
        Guard([&] { minimized ? AppMinimize() : AppRestore(); });
    });
}

// Hidden without a tray to lead back, the window could not be reached again.
bool TVelmorinQuinletMainForm::HidesInTray() const
{
    return HideWindow && platform_.trayIcon && platform_.trayIcon->Available();
}

void TVelmorinQuinletMainForm::AppMinimize()
{
    if (HidesInTray()) {
        AddTrayIcon();
        hide();  // with no window left on screen, the taskbar entry goes too
        HideState = hsHidden;
    } else {
        HideState = hsMinimized;
    }
}

void TVelmorinQuinletMainForm::AppRestore()
{
    HideState = hsNormal;
    StartPositionTimer();
}

void TVelmorinQuinletMainForm::WMTrayIcon(int mouseMessage)
{
    if (mouseMessage == 515) {
        show();
        setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
        HideState = hsNormal;
        StartPositionTimer();
        if (!ShowIcon)
            RemoveTrayIcon();
    } else if (mouseMessage == 517) {
        PopupMenu->popup(QCursor::pos());
    }
}

// A window hidden in the tray is not one Qt sees close as the last, so closing the main window
// ends the message loop here, hidden or not.
void TVelmorinQuinletMainForm::closeEvent(QCloseEvent* event)
{
    // A close while the save's box asks (a second Exit) waits for the answer.
    if (savingAtExit_) {
        event->ignore();
        return;
    }
    // Saved while the window is still there to own a box about a failure.
    SaveAtExit();
    QWidget::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::quit();
}
