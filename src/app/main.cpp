// The main sequence: the catalogue, the six windows in their order, the message loop.
#include "core/CommandLine.h"
#include "core/InitUnit.h"
#include "core/Turns.h"
#include "dialogs/AboutBox.h"
#include "dialogs/OptionsForm.h"
#include "editor/EditListForm.h"
#include "editor/EditNameForm.h"
#include "editor/ListFileDialogs.h"
#include "editor/MakeListForm.h"
#include "platform/ExitSignals.h"
#include "platform/LinuxPlatform.h"
#include "platform/MediaLoader.h"
#include "platform/PosixFileSystem.h"
#include "platform/QtMessageBoxes.h"
#include "platform/X11Window.h"
#include "player/MainForm.h"
#include "player/ProgramIcon.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    // Every argument is the player's: Qt sees only the program name, so a playlist named
    // like one of Qt's options ("-reverse", "-style") is neither taken out nor obeyed.
    const StringList arguments(argv + 1, argv + argc);
    PosixFileSystem files;
    SetFileSystem(&files);
    // Answered before anything else: no display, no hand-off to a running instance.
    if (const std::optional<std::string> answer = CommandLineAnswer(arguments)) {
        std::fwrite(answer->data(), 1, answer->size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // With shared-memory images every repaint, such as the position shown ten times a second,
    // brings a completion event that wakes the X event thread and then the GUI thread; our
    // windows are small, and plain image requests cost no wake-up.
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    Q_INIT_RESOURCE(quinlet);
    QtMessageBoxes boxes;
    SetMessageBoxes(&boxes);

    LoadCatalogue();
    if (CatalogueFailed)
        return 0;

    QApplication::setApplicationName(QStringLiteral("quinlet"));
    QApplication::setApplicationVersion(QStringLiteral(QUINLET_VERSION));
    // The desktop entry's name: a Wayland compositor or a task bar matches windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("quinlet"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    QApplication::setFont(font);

    LinuxPlatform system;
    const Platform platform = system.Services();
    QtListFileDialogs listDialogs;

    auto* mainForm = new TVelmorinQuinletMainForm(platform, arguments);
    InstallExitSignals([mainForm] { mainForm->EndUnasked(); });

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        mainForm->move(screen->availableGeometry().center() - mainForm->rect().center());
    mainForm->winId();
    SetWindowClass(mainForm, "quinlet", "TVelmorinQuinletMainForm");
    mainForm->show();
    // Sent now, the map request does not wait for the pictures and the other windows.
    FlushWindowSystem();
    mainForm->SetIcons();
    QApplication::setWindowIcon(ProgramIcon());
    // The other five windows are made in their order when the first of them is opened; none
    // is seen before that, and a player that only plays never holds them.
    if (!mainForm->InstanceFound) {
        mainForm->MakeOtherWindows = [&platform, &listDialogs, mainForm] {
            auto* editListForm =
                new TEditListForm(*platform.drives, nullptr, nullptr, &listDialogs, mainForm);
            mainForm->AboutBox = new TAboutBox(platform.machineStore, mainForm);
            auto* editNameForm = new TEditNameForm(mainForm);
            auto* makeListForm = new TMakeListForm(&listDialogs, mainForm);
            mainForm->OptionsForm = new TOptionsForm(mainForm);
            editListForm->SetDialogs(editNameForm, makeListForm);
            mainForm->EditListForm = editListForm;
        };
        // The sound module loads and connects for playing once the start's steps are done, so
        // that it does not compete with them; GStreamer comes only when a file needs it.
        InTurn(&app, [] { WarmUpPulse(); });
    }
    const int result = app.exec();
    mainForm->FormDestroy();
    // A list that could not be saved at a signal's end fails the run for whoever sent it.
    const int status = result != 0 ? result : mainForm->ExitStatus();
    delete mainForm;
    SetMessageBoxes(nullptr);
    SetFileSystem(nullptr);
    return status;
}
