// Playback of the current entry and the transport commands.
#include "player/MainForm.h"

#include "core/EntryOrder.h"
#include "core/Guard.h"
#include "core/InitUnit.h"
#include "core/Files.h"
#include "core/StreamUrl.h"
#include "core/TimeText.h"
#include "core/Turns.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr TButtonSet EmptySet = 0;
constexpr TButtonSet StoppedSet = 121;  // Play, Next, Prev, Step, Back
constexpr TButtonSet OpenedSet = 126;   // Pause, Stop, Next, Prev, Step, Back
constexpr TButtonSet FailedSet = 24;    // Next, Prev
// A stream has no length to move through: no rewind, no fast-forward.
constexpr TButtonSet SeekSet = Bit(btStep) | Bit(btBack);

QString TimeQ(int64_t ms)
{
    return QString::fromStdString(TimeText(ms));
}

} // namespace

void TVelmorinQuinletMainForm::SetEnabledButtons(TButtonSet set)
{
    MediaPlayer->EnabledButtons = CurrentIsStream() ? set & ~SeekSet : set;
}

bool TVelmorinQuinletMainForm::CurrentIsStream() const
{
    return FileNumber >= 0 && size_t(FileNumber) < FileList.size() &&
           IsStreamUrl(FileList[size_t(FileNumber)]);
}

void TVelmorinQuinletMainForm::SetTrackBarPosition(int position)
{
    settingTrackBar_ = true;
    TrackBar->setValue(position);
    settingTrackBar_ = false;
}

bool TVelmorinQuinletMainForm::EntryMissing(size_t i) const
{
    // A stream is on its server: only opening it tells whether it is there.
    return i < FileList.size() && !IsStreamUrl(FileList[i]) && !FileExists(FileList[i]);
}

void TVelmorinQuinletMainForm::PlayCurrent()
{
    Timer->stop();
    ++skipTurn_;
    const bool byEnd = std::exchange(endReached_, false);
    if (!byEnd)
        skipStart_ = -1;
    // The start point stored for the entry holds only until the entry is first prepared.
    if (PlayState != psStarting)
        resumePoint_ = 0;
    bool skipping = byEnd && SkipUnplayable && !FileList.empty();
    while (skipping && EntryMissing(size_t(FileNumber))) {
        if (skipStart_ < 0)
            skipStart_ = FileNumber;
        const EntryStep step = EntryAfterSkip(FileNumber, skipStart_, FileList.size(), Repeat);
        FileNumber = step.entry;
        skipping = step.play;
    }
    FileBox->setCurrentIndex(FileNumber);

    if (FileList.empty()) {
        StopPlayback();
        SetEnabledButtons(EmptySet);
        NumberText->setText(MsgQ(kMsgEmptyList));
        CurrentTimeLabel->clear();
        TotalTimeLabel->clear();
        CurrentTimeLabel->show();
        TotalTimeLabel->show();
        ErrorLabel->hide();
        FileBox->setEnabled(false);
        ResortButton->setEnabled(false);
        TrackBar->setEnabled(false);
        TrackBar->show();
        SetApplicationTitle(MsgQ(kMsgTitle));
        SetTrayTip(MsgQ(kMsgTitle));
        UpdateButtons();
        return;
    }

    FileBox->setEnabled(true);
    const std::string number =
        std::to_string(FileNumber + 1) + Msg(kMsgOf) + std::to_string(FileList.size());
    if (EntryMissing(size_t(FileNumber))) {
        StopPlayback();
        SetEnabledButtons(FailedSet);
        NumberText->setText(DisplayText(number));
        ErrorLabel->setText(MsgQ(kMsgFileNotFound));
        ErrorLabel->show();
        CurrentTimeLabel->hide();
        TotalTimeLabel->hide();
        TrackBar->hide();
        SetApplicationTitle(MsgQ(kMsgTitle));
        SetTrayTip(MsgQ(kMsgTitle));
    } else {
        ErrorLabel->hide();
        NumberText->setText(DisplayText(number));
        // The rest waits for the device to know the file.
        const bool starting = PlayState == psStarting;
        auto answered = std::make_shared<bool>(false);
        OpenMediaFileAsync(FileList[FileNumber], [this, starting, skipping, answered](bool opened) {
            *answered = true;
            Guard([&] { CurrentOpened(opened, starting, skipping); });
        });
        // Until the device answers, the entry stands as a stopped one: Play asks again,
        // the moves need no device.
        if (!*answered) {
            // A Play meanwhile starts the entry: it is no longer only being prepared.
            PlayState = psStopped;
            SetEnabledButtons(StoppedSet);
            ResortButton->setEnabled(true);
            UpdateButtons();
        }
        return;
    }
    ResortButton->setEnabled(true);
    UpdateButtons();
}

void TVelmorinQuinletMainForm::CurrentOpened(bool opened, bool starting, bool skipping)
{
    if (FileList.empty() || FileNumber < 0 || FileNumber >= int32_t(FileList.size()))
        return;
    bool prepared = opened;
    if (opened) {
        try {
            PrepareOpenedEntry(starting);
        } catch (const std::exception&) {
            prepared = false;
        }
    }
    if (!prepared)
        ShowCannotPlay();
    else
        skipStart_ = -1;
    PlayState = psPlaying;
    ShowCurrentCaption();
    ResortButton->setEnabled(true);
    UpdateButtons();
    // The end of a load that only prepares the entry, when the answer came late.
    if (starting && !preparing_)
        PrepareEnded();
    else if (!prepared && skipping)
        SkipFailedEntry();
}

void TVelmorinQuinletMainForm::SkipFailedEntry()
{
    if (skipStart_ < 0)
        skipStart_ = FileNumber;
    const EntryStep step = EntryAfterSkip(FileNumber, skipStart_, FileList.size(), Repeat);
    if (step.entry == FileNumber)
        return;
    // From the event loop: a long run of broken files does not nest one open in another.
    // The entry where the round began is shown again without skipping on.
    const unsigned turn = skipTurn_;
    Later(this, [this, turn, step] {
        Guard([&] {
            if (turn != skipTurn_ || PlayState != psPlaying ||
                step.entry >= int32_t(FileList.size()))
                return;
            FileNumber = step.entry;
            SavedPosition = 0;
            endReached_ = step.play;
            PlayCurrent();
        });
    });
}

void TVelmorinQuinletMainForm::PrepareCurrent()
{
    PlayState = psStarting;
    preparing_ = true;
    PlayCurrent();
    preparing_ = false;
    if (PlayState == psPlaying)
        PrepareEnded();
}

void TVelmorinQuinletMainForm::PrepareEnded()
{
    StopPlayback();
    const int32_t point = std::exchange(resumePoint_, 0);
    if (point <= 0 || FileNumber != resumeEntry_ || CurrentIsStream() || knownLength_ <= 0)
        return;
    // As a rewind or fast-forward while stopped sets it: Play begins there.
    SavedPosition = point > knownLength_ ? knownLength_ - 1 : point;
    if (DeviceHoldsEntry())
        MediaPlayer->SetPosition(SavedPosition);
    StartPositionTimer();
}

void TVelmorinQuinletMainForm::ShowCannotPlay()
{
    ErrorLabel->setText(MsgQ(kMsgCannotPlay));
    ErrorLabel->show();
    CurrentTimeLabel->hide();
    TotalTimeLabel->hide();
    TrackBar->hide();
    SetEnabledButtons(FailedSet);
}

void TVelmorinQuinletMainForm::CurrentFailed()
{
    Timer->stop();
    SavedPosition = 0;
    ShowCannotPlay();
    UpdateButtons();
}

void TVelmorinQuinletMainForm::PrepareOpenedEntry(bool starting)
{
    SetEnabledButtons(OpenedSet);
    MediaPlayer->SetTimeFormatMilliseconds();
    if (SavedPosition > 0)
        MediaPlayer->SetPosition(SavedPosition);
    SavedPosition = 0;

    const int32_t length = MediaPlayer->Length();
    const int32_t start = MediaPlayer->Start();
    knownLength_ = length;
    settingTrackBar_ = true;
    TrackBar->setRange(start, length + start);
    settingTrackBar_ = false;
    TrackBar->setSingleStep((TrackBar->maximum() - TrackBar->minimum()) / 10);
    TrackBar->setPageStep(TrackBar->singleStep());
    const bool stream = CurrentIsStream();
    TrackBar->setEnabled(!stream);
    TrackBar->show();

    // A stream's length is not known: the label stays empty rather than show 00:00.0.
    if (stream)
        TotalTimeLabel->clear();
    else
        TotalTimeLabel->setText(TimeQ(length));
    CurrentTimeLabel->setText(TimeQ(0));
    TotalTimeLabel->show();
    CurrentTimeLabel->show();
    if (starting) {
        StartPositionTimer();
        return;
    }
    MediaPlayer->Play();
    // Also a file that does not start: the next tick sees it stopped and moves on.
    Timer->start();
}

void TVelmorinQuinletMainForm::OpenMediaFileAsync(const std::string& path,
                                                  std::function<void(bool opened)> done)
{
    SetDeviceFile(path);
    MediaPlayer->DeviceType = dtAutoSelect;
    MediaPlayer->OpenAsync([this, done = std::move(done)](const std::string& error) {
        if (error.empty()) {
            done(true);
            return;
        }
        // The named device types answer at once.
        bool opened = true;
        try {
            for (int type = dtAutoSelect + 1;; ++type) {
                MediaPlayer->DeviceType = TMPDeviceTypes(type);
                try {
                    MediaPlayer->Open();
                    break;
                } catch (const std::exception&) {
                    if (type == dtWaveAudio)
                        throw;
                }
            }
        } catch (const std::exception&) {
            opened = false;
        }
        done(opened);
    });
}

void TVelmorinQuinletMainForm::SetDeviceFile(const std::string& path)
{
    MediaPlayer->FileName = path;
    // A video window is titled with the entry's caption.
    const bool current = FileNumber >= 0 && size_t(FileNumber) < FileList.size() &&
                         FileList[size_t(FileNumber)] == path &&
                         size_t(FileNumber) < CaptionList.size();
    MediaPlayer->Title = current ? ShownCaption(size_t(FileNumber)) : std::string();
    // The ReplayGain setting holds from the next file opened on.
    MediaPlayer->SetGain(ReplayGain == ReplayGainMode::Album ? StreamFile::Gain::Album
                         : ReplayGain == ReplayGainMode::Off ? StreamFile::Gain::None
                                                             : StreamFile::Gain::Track);
    SetNextEntry();
}

// The entry the end of this one moves to, so that it can follow without a gap. Nothing
// follows where the end stops; a missing file is not handed on, so the list stops there,
// unless the skip setting passes over it as the end would.
void TVelmorinQuinletMainForm::SetNextEntry()
{
    queuedEntry_ = -1;
    const bool current = FileNumber >= 0 && size_t(FileNumber) < FileList.size() &&
                         FileList[size_t(FileNumber)] == MediaPlayer->FileName;
    if (!current) {
        MediaPlayer->SetNextFile({});
        return;
    }
    EntryStep step = EntryAfterEnd(FileNumber, FileList.size(), Repeat, StopAfterCurrent);
    const int32_t roundStart = step.entry;
    while (step.play && EntryMissing(size_t(step.entry)))
        step = SkipUnplayable ? EntryAfterSkip(step.entry, roundStart, FileList.size(), Repeat)
                              : EntryStep{step.entry, false};
    if (!step.play) {
        MediaPlayer->SetNextFile({});
        return;
    }
    queuedEntry_ = step.entry;
    MediaPlayer->SetNextFile(FileList[size_t(step.entry)], ShownCaption(size_t(step.entry)));
}

// The next entry is heard where the last one ended: the window moves on with it, as at an
// end, without opening it again.
void TVelmorinQuinletMainForm::NextEntryStarted()
{
    if (FileList.empty())
        return;
    const int32_t next = queuedEntry_;
    if (next < 0 || next >= int32_t(FileList.size()) || FileList[size_t(next)] != MediaPlayer->FileName) {
        // The list changed under the queued file: the end's ordinary move.
        EntryEnded();
        return;
    }
    FileNumber = next;
    FileBox->setCurrentIndex(FileNumber);
    NumberText->setText(DisplayText(std::to_string(FileNumber + 1) + Msg(kMsgOf) +
                                    std::to_string(FileList.size())));
    ErrorLabel->hide();
    SavedPosition = 0;
    knownLength_ = MediaPlayer->Length();
    settingTrackBar_ = true;
    TrackBar->setRange(0, knownLength_);
    settingTrackBar_ = false;
    TrackBar->setSingleStep((TrackBar->maximum() - TrackBar->minimum()) / 10);
    TrackBar->setPageStep(TrackBar->singleStep());
    TotalTimeLabel->setText(TimeQ(knownLength_));
    SetTrackBarPosition(0);
    CurrentTimeLabel->setText(TimeQ(0));
    const std::string caption = ShownCaption(size_t(FileNumber));
    SetApplicationTitle(DisplayText(caption + " - ") + MsgQ(kMsgTitle));
    SetTrayTip(MsgQ(kMsgTitle) + DisplayText(" - " + caption));
    SetNextEntry();
    UpdateButtons();
}

void TVelmorinQuinletMainForm::StopPlayback()
{
    Timer->stop();
    PlayState = psStopped;
    SavedPosition = 0;
    SetTrackBarPosition(TrackBar->minimum());
    CurrentTimeLabel->setText(TimeQ(0));
    SetEnabledButtons(FileList.empty() ? EmptySet : StoppedSet);
    const TMPModes mode = MediaPlayer->Mode();
    if (mode == mpPlaying || mode == mpPaused) {
        MediaPlayer->Stop();
        MediaPlayer->Close();
    }
    UpdateButtons();
}

void TVelmorinQuinletMainForm::TimerTimer()
{
    if (MediaPlayer->Mode() == mpStopped && PlayState == psPlaying && !FileList.empty())
        EntryEnded();
    ShowPosition();
    // Nobody sees the position of a window hidden in the tray; the end still arrives as an
    // event, and showing the window starts the display again.
    if (HideState == hsHidden)
        Timer->stop();
}

void TVelmorinQuinletMainForm::EntryEnded()
{
    const bool stopAfter = std::exchange(StopAfterCurrent, false);
    if (stopAfter)
        ShowModes();
    const EntryStep step = EntryAfterEnd(FileNumber, FileList.size(), Repeat, stopAfter);
    FileNumber = step.entry;
    SavedPosition = 0;
    if (!step.play) {
        PrepareCurrent();
        return;
    }
    endReached_ = true;
    PlayCurrent();
}

void TVelmorinQuinletMainForm::StartPositionTimer()
{
    MediaStateChanged();
    const bool moving = PlayState == psPlaying || MediaPlayer->Mode() == mpPlaying;
    if (moving && HideState != hsHidden) {
        Timer->start();
        return;
    }
    // A paused or stopped entry does not move: its point is shown once.
    Timer->stop();
    ShowPosition();
}

void TVelmorinQuinletMainForm::ShowPosition()
{
    // A closed device has no position: the start point stands in for it.
    const int32_t position = MediaPlayer->IsOpen() ? MediaPlayer->Position() : SavedPosition;
    CurrentTimeLabel->setText(TimeQ(position));
    if (PlayState == psPlaying)
        SavedPosition = position;
    if (SavedPosition >= 0)
        SetTrackBarPosition(SavedPosition);
}

void TVelmorinQuinletMainForm::PlayButtonClick()
{
    if (!FileList.empty())
        PlayCurrent();
}

void TVelmorinQuinletMainForm::PauseButtonClick()
{
    if (FileList.empty())
        return;
    Timer->stop();
    if (PlayState == psPaused) {
        PlayState = psPlaying;
        MediaPlayer->SetPosition(SavedPosition);
        MediaPlayer->Play();
    } else {
        PlayState = psPaused;
        SavedPosition = MediaPlayer->Position();
        MediaPlayer->EnabledButtons |= Bit(btPlay);
        MediaPlayer->PauseOnly();
        UpdateButtons();
    }
    StartPositionTimer();
}

void TVelmorinQuinletMainForm::StopButtonClick()
{
    if (!FileList.empty())
        StopPlayback();
}

void TVelmorinQuinletMainForm::PrevButtonClick()
{
    if (FileList.empty())
        return;
    if (--FileNumber < 0)
        FileNumber = int32_t(FileList.size()) - 1;
    SavedPosition = 0;
    PlayCurrent();
}

void TVelmorinQuinletMainForm::NextButtonClick()
{
    if (FileList.empty())
        return;
    if (++FileNumber >= int32_t(FileList.size()))
        FileNumber = 0;
    SavedPosition = 0;
    PlayCurrent();
}

void TVelmorinQuinletMainForm::BackButtonClick()
{
    SeekBy(-1);
}

void TVelmorinQuinletMainForm::StepButtonClick()
{
    SeekBy(+1);
}

// After Stop the device is closed, and after measuring it may hold another entry's file.
bool TVelmorinQuinletMainForm::DeviceHoldsEntry() const
{
    return MediaPlayer->IsOpen() && FileNumber >= 0 && FileNumber < int32_t(FileList.size()) &&
           MediaPlayer->FileName == FileList[FileNumber];
}

// Rewind and fast-forward move by a tenth of the file. When the device does not hold the
// entry, the length known from the entry's last open serves and only the start point moves.
void TVelmorinQuinletMainForm::SeekBy(int direction)
{
    if (FileList.empty() || CurrentIsStream())
        return;
    Timer->stop();
    const bool open = DeviceHoldsEntry();
    const int32_t length = open ? MediaPlayer->Length() : knownLength_;
    int64_t p = int64_t(SavedPosition) + direction * (length / 10);
    if (p < 0)
        p = 0;
    if (p > length)
        p = length - 1;
    SavedPosition = int32_t(p);
    if (PlayState == psPlaying) {
        MediaPlayer->SetPosition(SavedPosition);
        MediaPlayer->Play();
    } else if (PlayState == psStopped && open) {
        MediaPlayer->SetPosition(SavedPosition);
    }
    StartPositionTimer();
}

void TVelmorinQuinletMainForm::TrackBarChange()
{
    if (CurrentIsStream())
        return;
    Timer->stop();
    const int position = TrackBar->value();
    if (DeviceHoldsEntry()) {
        MediaPlayer->SetPosition(position);
        SavedPosition = position;
        if (PlayState == psPlaying)
            MediaPlayer->Play();
    } else {
        SavedPosition = position;
    }
    StartPositionTimer();
}

void TVelmorinQuinletMainForm::FileBoxChange()
{
    const int selected = FileBox->currentIndex();
    if (selected >= 0 && selected != FileNumber) {
        FileNumber = selected;
        SavedPosition = 0;
        PlayCurrent();
    }
}

void TVelmorinQuinletMainForm::UpdateButtons()
{
    const TButtonSet set = MediaPlayer->EnabledButtons;
    const std::tuple<TMPBtnType, QToolButton*, QAction*> controls[] = {
        {btPlay, PlayButton, PlayItem}, {btPause, PauseButton, PauseItem},
        {btStop, StopButton, StopItem}, {btNext, NextButton, NextItem},
        {btPrev, PrevButton, PrevItem}, {btStep, StepButton, StepItem},
        {btBack, BackButton, BackItem}};
    for (const auto& [bit, button, item] : controls) {
        const bool enabled = set & Bit(bit);
        button->setEnabled(enabled);
        item->setEnabled(enabled);
    }
    ResortItem->setEnabled(ResortButton->isEnabled());
    MediaStateChanged();
}
