// The main window's life: creation, first showing, destruction and the menu items.
#include "player/MainForm.h"

#include "core/Guard.h"
#include "core/InitUnit.h"
#include "core/LengthProber.h"
#include "core/Turns.h"
#include "core/WaveOut.h"
#include "dialogs/AboutBox.h"
#include "dialogs/OptionsForm.h"
#include "core/PlaylistFile.h"
#include "core/MediaStream.h"
#include "core/MediaControls.h"
#include "core/TrayIcon.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <chrono>

TVelmorinQuinletMainForm::TVelmorinQuinletMainForm(const Platform& platform, StringList arguments,
                                                   QWidget* parent)
    : QWidget(parent), platform_(platform), arguments_(std::move(arguments))
{
    setObjectName(QStringLiteral("VelmorinQuinletMainForm"));
    MediaPlayer = std::make_unique<::MediaPlayer>(platform_.makeMedia());
    // The end of a file arrives as an event, also while the position display is off.
    MediaPlayer->SetOnEnded([this] { Guard([this] { TimerTimer(); }); });
    MediaPlayer->SetOnFailed([this] { Guard([this] { CurrentFailed(); }); });
    MediaPlayer->SetOnOutputChanged([this] { MediaStateChanged(); });
    MediaPlayer->SetOnAdvanced([this] { Guard([this] { NextEntryStarted(); }); });
    MediaPlayer->SetOnStreamTags([this](const MediaTags& tags) { Guard([this, tags] { StreamTagsArrived(tags); }); });
    CreateControls();
    for (QWidget* child : findChildren<QWidget*>())
        if (child != PopupMenu)
            child->installEventFilter(this);
    ConnectHandlers();
    CreateVolumePanel();
    Guard([this] { FormCreate(); });
}

TVelmorinQuinletMainForm::~TVelmorinQuinletMainForm()
{
    FormDestroy();
    if (platform_.waveOut)
        platform_.waveOut->onChanged = nullptr;
    SetLengthsBusy(false);
}

void TVelmorinQuinletMainForm::FormCreate()
{
    startArguments_ = ParseStartArguments(arguments_);
    FindRunningInstance();
    if (InstanceFound)
        return;
    ApplyUITexts();
    CreateHandOff();
    SetApplicationTitle(QStringLiteral("Quinlet"));

    random_.seed(static_cast<unsigned>(
        std::chrono::system_clock::now().time_since_epoch().count()));

    FileNumber = 0;
    PlayState = psStopped;
    VolumeShown = false;
    FileList.clear();
    CaptionList.clear();
    TimeList.clear();
    TagList.clear();
    Timer->stop();
    StartMinimized = startArguments_.minimized;
    if (StartMinimized)
        Later(this, [this] { Guard([this] { WMStartMinimized(); }); });

    // The lengths wait for the settings, which say whether to measure them at all.
    if (!LoadArguments(startArguments_, false)) {
        int32_t point = 0;
        std::vector<PlaylistEntry> entries = ReadStoredPlaylist(point);
        ReplacePlaylist(std::move(entries), FileNumber, Prepare::Open, false, point);
    }

    ReadSettings();
    FillTimeList();
    // Media files given play once the settings are in.
    if (!startArguments_.HasPlaylist() && !startArguments_.media.empty())
        PlayButtonClick();
    PublishMediaControls();
    // Each grab waits for the X server's answer, and the file type reads the desktop's files:
    // both follow in the event loop's first turn, so the window is on screen first. A failed
    // registration is shown, but the start goes on.
    InTurn(this, [this] {
        Guard([this] {
            if (destroyed_)
                return;
            RegisterHotKeys();
            RegisterMediaKeys();
        });
        if (CheckExt && !destroyed_)
            Guard([this] { RegisterFileType(); });
    });
    if (ShowIcon)
        AddTrayIcon();
}

void TVelmorinQuinletMainForm::FormShow()
{
    if (InstanceFound) {
        // The show that runs this handler would still map the window after the close.
        setAttribute(Qt::WA_DontShowOnScreen);
        close();
        // Closed before the event loop runs, the last window cannot end the loop by itself.
        Later(qApp, [] { QCoreApplication::quit(); });
    }
}

void TVelmorinQuinletMainForm::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    if (InstanceFound)
        return;
    Timer->stop();
    VolumeTimer->stop();
    if (platform_.waveOut)
        platform_.waveOut->onChanged = nullptr;
    // Saved here only when the loop ended without the window closing (the session's end):
    // nothing is left to ask with.
    askAtExit_ = false;
    SaveAtExit();
    WithdrawMediaControls();
    UnregisterHotKeys();
    UnregisterMediaKeys();
    FileList.clear();
    CaptionList.clear();
    TimeList.clear();
    TagList.clear();
    ReleaseHandOff();
    RemoveTrayIcon();
}

void TVelmorinQuinletMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    Guard([this] { FormShow(); });
}

void TVelmorinQuinletMainForm::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu->popup(event->globalPos(), AboutItem);
    event->accept();
}

// A right click opens the menu wherever it lands, also on controls that would take it.
bool TVelmorinQuinletMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        PopupMenu->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), AboutItem);
        return true;
    }
    // The menu key too, also on the playlist box, which would swallow it.
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        PopupMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos(), AboutItem);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TVelmorinQuinletMainForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        WindowStateChanged(static_cast<QWindowStateChangeEvent*>(event)->oldState());
    else if (event->type() == QEvent::PaletteChange && iconsSet_)
        SetButtonPictures();
}

void TVelmorinQuinletMainForm::WMStartMinimized()
{
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TVelmorinQuinletMainForm::EnsureOtherWindows()
{
    // A click in the window's first moments comes before the start's own steps are done.
    FinishTurns();
    if (std::function<void()> make = std::move(MakeOtherWindows)) {
        MakeOtherWindows = nullptr;
        make();
    }
}

void TVelmorinQuinletMainForm::AboutItemClick()
{
    if (!AboutBox)
        EnsureOtherWindows();
    if (AboutBox)
        AboutBox->exec();
}

void TVelmorinQuinletMainForm::ExitItemClick()
{
    close();
}

void TVelmorinQuinletMainForm::SetApplicationTitle(const QString& title)
{
    setWindowIconText(title);
    MediaStateChanged();
}

QString TVelmorinQuinletMainForm::ApplicationTitle() const
{
    return windowIconText();
}

void TVelmorinQuinletMainForm::SetTrayTip(const QString& tip)
{
    trayTip_ = tip;
    if (platform_.trayIcon)
        platform_.trayIcon->SetTip(tip.left(TrayIcon::TipLength));
}
