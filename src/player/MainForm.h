#pragma once
#include "core/MediaFiles.h"
#include "core/MediaPlayer.h"
#include "core/MediaTags.h"
#include "core/Platform.h"
#include "core/PlaylistFile.h"
#include "core/Settings.h"
#include "core/Text.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPainter;
class QRect;
class QSlider;
class QTimer;
class QToolButton;
class TAboutBox;
class TEditListForm;
class TOptionsForm;
class JumpBox;
class LengthProber;
class PlaylistModel;
struct ProbeResult;
class MediaControls;

enum TPlayState : uint8_t { psPlaying, psStarting, psPaused, psStopped };
enum THideState : uint8_t { hsNormal, hsMinimized, hsHidden };


// The player window: the playlist it plays, playback and the transport controls.
class TVelmorinQuinletMainForm : public QWidget {
    Q_OBJECT

public:
    TVelmorinQuinletMainForm(const Platform& platform, StringList arguments,
                             QWidget* parent = nullptr);
    ~TVelmorinQuinletMainForm() override;

    // The window's and the toolbar's pictures. Reading the first picture makes Qt look through
    // its image plugins, so the main sequence calls this once the window's map request is
    // sent; the first paint has them.
    void SetIcons();

    // The other windows, set by MakeOtherWindows once they exist.
    TEditListForm* EditListForm = nullptr;
    TAboutBox* AboutBox = nullptr;
    TOptionsForm* OptionsForm = nullptr;
    // Given by the main sequence: makes the other five windows, in their order. They are made
    // when the first of them is opened, so a player that only plays never holds them.
    std::function<void()> MakeOtherWindows;
    // Ends the start's deferred steps and makes the other windows, if not done yet.
    void EnsureOtherWindows();

    // Controls, by their names.
    std::unique_ptr<::MediaPlayer> MediaPlayer;
    QSlider* TrackBar = nullptr;
    QTimer* Timer = nullptr;
    QLabel* CurrentTimeLabel = nullptr;
    QLabel* TotalTimeLabel = nullptr;
    QComboBox* FileBox = nullptr;
    QFrame* NumberPanel = nullptr;
    QLabel* NumberText = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* AboutItem = nullptr;
    QAction* ResortItem = nullptr;
    QAction* EditListItem = nullptr;
    QAction* JumpItem = nullptr;
    QAction* PlayItem = nullptr;
    QAction* PauseItem = nullptr;
    QAction* StopItem = nullptr;
    QAction* NextItem = nullptr;
    QAction* PrevItem = nullptr;
    QAction* StepItem = nullptr;
    QAction* BackItem = nullptr;
    QAction* OptionsItem = nullptr;
    QAction* ExitItem = nullptr;
    QMenu* PlaybackMenu = nullptr;
    QAction* TitlesFromTagsItem = nullptr;
    QAction* ReplayGainItems[3] = {};  // track, album, off
    QAction* StopAfterItem = nullptr;
    QAction* RepeatItems[3] = {};      // the list, this entry, stop at the end
    QWidget* Buttons = nullptr;
    QToolButton* PlayButton = nullptr;
    QToolButton* PauseButton = nullptr;
    QToolButton* StopButton = nullptr;
    QToolButton* PrevButton = nullptr;
    QToolButton* NextButton = nullptr;
    QToolButton* BackButton = nullptr;
    QToolButton* StepButton = nullptr;
    QToolButton* ResortButton = nullptr;
    QToolButton* EditListButton = nullptr;
    // The search box over the playlist box, made when it first opens (MainFormJump.cpp).
    JumpBox* JumpSearchBox = nullptr;
    QLabel* ErrorLabel = nullptr;
    QToolButton* MoreButton = nullptr;
    QToolButton* UnmoreButton = nullptr;
    QSlider* LeftBar = nullptr;
    QSlider* RightBar = nullptr;
    QLabel* BothLabel = nullptr;
    QTimer* VolumeTimer = nullptr;

    // The playlist model.
    int32_t FileNumber = 0;
    StringList FileList;
    StringList CaptionList;
    StringList TimeList;
    std::vector<EntryTags> TagList;  // each entry's tags, as the prober reads them
    TPlayState PlayState = psStopped;
    int32_t SavedPosition = 0;
    bool VolumeShown = false;
    bool InstanceFound = false;
    THideState HideState = hsNormal;
    bool StartMinimized = false;
    // The current entry is the last to play: its end stops on the next one. Not stored.
    bool StopAfterCurrent = false;

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void TimerTimer();
    void FileBoxChange();
    void TrackBarChange();
    void PlayButtonClick();
    void PauseButtonClick();
    void StopButtonClick();
    void PrevButtonClick();
    void NextButtonClick();
    void BackButtonClick();
    void StepButtonClick();
    void ResortButtonClick();
    void EditListButtonClick();
    void AboutItemClick();
    void OptionsItemClick();
    void ExitItemClick();
    void WMStartMinimized();

    // Lengths in the playlist box.
    void FileBoxDrawItem(QPainter* painter, int index, const QRect& rect, bool selected);
    // True while some entries' lengths are still being measured.
    bool LengthsPending() const { return lengthsPending_ > 0; }

    // The hand-off between a second start and the running instance.
    void FindRunningInstance();
    // Paths handed over by a second start, read as its arguments are.
    void WMLoadPaths(const StringList& paths);
    // A playlist argument (the last) replaces the list stopped on its first entry; media arguments
    // become the list and the first of them plays. False when the arguments hold neither.
    bool LoadArguments(const StartArguments& arguments, bool measure);
    void CreateHandOff();
    void ReleaseHandOff();
    HandOff* HandOffMapping = nullptr;  // the endpoint while this instance listens on it

    // Global hot keys.
    void RegisterHotKeys();
    void UnregisterHotKeys();
    void RegisterMediaKeys();
    void UnregisterMediaKeys();
    void WMHotKey(int id);

    // Tray icon, minimize and hide.
    void AddTrayIcon();
    void RemoveTrayIcon();
    void AppMinimize();
    bool HidesInTray() const;
    bool DeviceHoldsEntry() const;
    // The current entry is an http or https stream: no length, no seeking.
    bool CurrentIsStream() const;
    void AppRestore();
    void WMTrayIcon(int mouseMessage);

    // The volume panel.
    void MoreButtonClick();
    void VolumeTimerTimer();
    void BarChange();
    void BothLabelMouseMove(bool leftButton, int y);

    // The playlist file type.
    void RegisterFileType();

    // The desktop's media controls: published at start, told of each visible change.
    void PublishMediaControls();
    void WithdrawMediaControls();
    void MediaStateChanged();
    MediaControls* Controls() const { return mediaControls_.get(); }
    // Said once to the user when the session has no system-wide keys, or the desktop grants
    // fewer than asked for.
    void HotKeysUnavailable();
    void HotKeysFewerGranted(size_t granted, size_t asked);
    // A notice given once for the user (the store remembers it by name), in a box that
    // does not hold up the window.
    void TellOnce(const char* notice, const QString& text);

    // Playback.
    void PlayCurrent();
    void StopPlayback();
    void UpdateButtons();
    void SetDeviceFile(const std::string& path);
    // Opens the file with the first device type that takes it, without waiting for the file;
    // done runs with the outcome, maybe at once.
    void OpenMediaFileAsync(const std::string& path, std::function<void(bool opened)> done);
    // The end of PlayCurrent once the device has answered the open of the current entry.
    void CurrentOpened(bool opened, bool starting, bool skipping = false);
    // A playing entry that cannot go on (its sound output stayed away): shown as one that
    // does not play.
    void CurrentFailed();
    void SetNextEntry();
    void NextEntryStarted();
    void ShowCannotPlay();
    void PrepareOpenedEntry(bool starting);
    // The position display runs while an entry plays and the window can be seen.
    void StartPositionTimer();
    void ShowPosition();

    // The playlist model. A new list replaces the old one and its entry `first` is prepared:
    // opened and left stopped (at start and on a hand-off) or played (after the editor).
    enum class Prepare { Open, Play };
    // A prepared entry stands at startPoint (ms), as a rewind while stopped leaves it.
    void ReplacePlaylist(std::vector<PlaylistEntry> entries, int32_t first, Prepare prepare,
                         bool measure, int32_t startPoint = 0);
    void ShufflePlaylist();
    // Adds entries behind the last one, keeping the current entry and what plays; an empty
    // list takes them as after the editor (MainFormDrop.cpp, for drops from other programs).
    void AppendEntries(std::vector<PlaylistEntry> entries);
    void FillTimeList();
    void ApplyUITexts();
    // What entry i shows: its caption, or its tags' title in place of one made from the file
    // name (TagCaption.h).
    std::string ShownCaption(size_t i) const;
    // The playback menu's commands.
    void TitlesFromTagsClick(bool on);
    void ReplayGainClick(ReplayGainMode mode);
    // The search box: Ctrl+J opens it; the entry chosen there plays as one chosen in the
    // playlist box and started with Play.
    void JumpItemClick();
    void JumpTo(int entry);
    // What the search box finds entry i by (JumpEntryText).
    QString JumpText(size_t i) const;
    void StopAfterClick(bool on);
    void RepeatClick(RepeatMode mode);
    // The current entry has ended: what follows it by the repeat mode and the stop after it.
    void EntryEnded();
    // Opens the current entry and leaves it stopped at its start, as at start-up.
    void PrepareCurrent();

    // The playlist from the store, with the current entry and its point; and the two store
    // blocks.
    std::vector<PlaylistEntry> ReadStoredPlaylist(int32_t& point);
    void ReadSettings();
    // Throws EQuinletError (the file and the system's reason) when the store cannot be written.
    void WriteSettings();
    // The point of the current entry that the store keeps for the next start.
    int32_t CurrentPoint() const;
    // The save as the window ends, once. Exit from the window (menu, close box, tray) asks
    // in a box whether to try a failed save again; a signal or the end of the session cannot
    // ask: the reason goes to stderr and ExitStatus becomes non-zero.
    void SaveAtExit();
    // Ends the program without asking anything, as SIGTERM, SIGINT and SIGHUP do.
    void EndUnasked();
    int ExitStatus() const { return exitStatus_; }

    // The text the taskbar shows for this window.
    QString ApplicationTitle() const;
    QString TrayTip() const { return trayTip_; }

protected:
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void CreateVolumePanel();
    void CreateToolbar();
    void CreatePopupMenu();
    void ConnectHandlers();
    QToolButton* AddToolButton(int left, const QString& icon);
    std::vector<std::pair<QToolButton*, QString>> toolbarIcons_;  // for SetIcons
    // The buttons' pictures, drawn again when the palette changes once they are set.
    void SetButtonPictures();
    bool iconsSet_ = false;
    // Accessible names and focus of the controls (MainFormAccess.cpp).
    void SetAccessibleNames();
    void SetVolumeFocus(bool buttonFocused);
    void CreateMenuKey();
    static void InstallAccessibleRoles();
    void ShowFileBoxItems();
    void SetTrackBarPosition(int position);
    void SetEnabledButtons(TButtonSet set);
    void SetApplicationTitle(const QString& title);
    void SetTrayTip(const QString& tip);
    void WindowStateChanged(Qt::WindowStates oldState);
    void SeekBy(int direction);
    void CreateLengthProber();
    void LengthKnown(quint64 generation, int index, const ProbeResult& result);
    void SetLengthsBusy(bool busy);
    void RepaintFileBox();
    void CreatePlaybackMenu();
    void CreateJumpItem();
    void CreateModesMenu();
    void ShowPlaybackSettings();
    void ShowModes();
    // The end of a load that only prepares the entry: stopped, at the point the store gave.
    void PrepareEnded();
    bool EntryMissing(size_t i) const;
    // With the skip setting on, an entry reached by an end that cannot play gives way to the
    // next one, for one round of the list at most.
    void SkipFailedEntry();
    // The window title and tray tip of the entry that plays, after its shown caption changed.
    void ShowCurrentCaption();
    // A radio named what it sends now: its entry shows that as a file's tags would.
    void StreamTagsArrived(const MediaTags& tags);
    // The probe runs for the lengths and for the titles of the tags.
    bool ProbesEntries() const { return CalcTime || TitlesFromTags; }

    Platform platform_;
    StringList arguments_;
    StartArguments startArguments_;
    std::minstd_rand random_;
    bool shown_ = false;
    bool destroyed_ = false;
    bool settingTrackBar_ = false;
    QString trayTip_;
    int32_t knownLength_ = 0;
    bool preparing_ = false;  // ReplacePlaylist ends a prepare-only load itself
    bool endReached_ = false;  // the next PlayCurrent comes from the end of the entry before
    int32_t skipStart_ = -1;   // the entry where the skipping began, -1 while none is skipped
    unsigned skipTurn_ = 0;    // a skip waiting for the event loop is dropped by any later move
    int32_t queuedEntry_ = -1; // the entry handed to the device to follow without a gap
    int32_t resumeEntry_ = -1; // the entry a new list starts on and its point, until prepared
    int32_t resumePoint_ = 0;
    std::unique_ptr<LengthProber> lengthProber_;
    quint64 lengthGeneration_ = 0;
    size_t lengthsPending_ = 0;
    bool lengthsBusy_ = false;
    PlaylistModel* playlistModel_ = nullptr;
    std::unique_ptr<MediaControls> mediaControls_;
    bool toldNoHotKeys_ = false;
    bool toldFewerHotKeys_ = false;
    bool askAtExit_ = true;
    bool savingAtExit_ = false;
    bool savedAtExit_ = false;
    int exitStatus_ = 0;
    std::string artPath_;  // the entry whose picture artUrl_ is
    std::string artUrl_;
    friend class FormMediaControls;
};
