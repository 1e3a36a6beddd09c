// The Options command: the dialog, and the settings it changed put to work at once.
#include "player/MainForm.h"

#include "dialogs/OptionsForm.h"

void TVelmorinQuinletMainForm::OptionsItemClick()
{
    if (!OptionsForm)
        EnsureOtherWindows();
    if (!OptionsForm || OptionsForm->exec() != QDialog::Accepted)
        return;
    UnregisterHotKeys();
    RegisterHotKeys();
    if (CheckExt)
        RegisterFileType();
    // Switched off, the lengths stay as they are and are only no longer drawn.
    if (CalcTime)
        FillTimeList();

    if (!HideWindow && HideState == hsHidden) {
        // Out of the tray, into an ordinary minimized window.
        HideState = hsMinimized;
        show();
        setWindowState(windowState() | Qt::WindowMinimized);
    }
    if (HidesInTray() && HideState == hsMinimized) {
        // The icon leads back, even with ShowIcon off, as after a minimize that hides.
        AddTrayIcon();
        HideState = hsHidden;
        hide();
    }
    if (ShowIcon)
        AddTrayIcon();
    else if (HideState != hsHidden)
        RemoveTrayIcon();

    // The skip setting may change what follows the current entry.
    SetNextEntry();
    RepaintFileBox();
}
