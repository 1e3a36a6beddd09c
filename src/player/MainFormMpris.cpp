// The desktop's media controls: each command runs the handler of its button, under the
// same enabled state, and every visible change is passed on to the session.
#include "player/MainForm.h"

#include "core/Files.h"
#include "core/Guard.h"
#include "core/Log.h"
#include "core/MediaControls.h"
#include "core/MediaFiles.h"
#include "core/PlaylistFile.h"
#include "core/PlaylistText.h"
#include "core/Turns.h"
#include "core/WaveOut.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QThreadPool>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

// Files that are read as a list of entries: a list by content or name, and a .txt (a list of
// our own under another name); every other file is one entry itself.
bool IsPlaylistToOpen(const std::string& path)
{
    switch (KindOfFile(path)) {
    case FileKind::Playlist: return true;
    case FileKind::Media: return false;
    case FileKind::Unknown: break;
    }
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && path.find('/', dot) == std::string::npos &&
           EqualsNoCase(std::string_view(path).substr(dot + 1), "txt");
}

// A short name for the list's content and order: a new or reshuffled list gets another one.
std::string ListId(const StringList& files)
{
    uint64_t hash = 1469598103934665603ull;
    for (const std::string& file : files) {
        for (unsigned char c : file)
            hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ 0xffu) * 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

class FormMediaControls final : public MediaControls {
public:
    explicit FormMediaControls(TVelmorinQuinletMainForm& form) : f_(form) {}

    MediaState State() const override
    {
        MediaState s;
        const TButtonSet set = f_.MediaPlayer->EnabledButtons;
        const bool hasEntry = f_.FileNumber >= 0 && size_t(f_.FileNumber) < f_.FileList.size();
        if (hasEntry) {
            s.entry = f_.FileNumber;
            s.listId = ListId(f_.FileList);
            s.path = f_.FileList[size_t(f_.FileNumber)];
            s.caption = f_.ShownCaption(size_t(f_.FileNumber));
            if (size_t(f_.FileNumber) < f_.TagList.size()) {
                const MediaTags& tags = f_.TagList[size_t(f_.FileNumber)].get();
                s.artist = tags.artist;
                s.album = tags.album;
                s.trackNumber = tags.track;
            }
            s.artUrl = ArtUrl(s.path);
        }
        // The entry's length is known once it has opened; a failed entry shows none.
        const bool opened = hasEntry && (set & Bit(btStep));
        s.lengthMs = opened ? std::max<int32_t>(f_.knownLength_, 0) : 0;
        if (f_.PlayState == psPaused)
            s.status = MediaState::Status::Paused;
        // While the sound output is away nothing is heard, so nothing plays.
        else if (f_.PlayState == psPlaying && (set & Bit(btPause)) && !f_.MediaPlayer->OutputLost())
            s.status = MediaState::Status::Playing;
        const bool moving = s.status == MediaState::Status::Playing && f_.DeviceHoldsEntry();
        const int32_t point = moving ? f_.MediaPlayer->Position() : f_.SavedPosition;
        s.positionMs = opened ? std::max<int64_t>(0, int64_t(point) - f_.TrackBar->minimum()) : 0;
        // What a remote may ask for, not the state of a button: an entry that plays or can
        // be started may be played and paused in any status, and a command that has nothing to
        // do (Play while playing, Pause while stopped) does nothing.
        const bool playable = hasEntry && (set & (Bit(btPlay) | Bit(btPause)));
        s.canPlay = playable;
        s.canPause = playable;
        s.canStop = set & Bit(btStop);
        s.canNext = set & Bit(btNext);
        s.canPrevious = set & Bit(btPrev);
        s.canSeek = opened && s.lengthMs > 0;
        if (f_.platform_.waveOut) {
            const uint32_t word = f_.platform_.waveOut->GetVolume();
            s.volume = double(std::max(word & 0xFFFF, word >> 16)) / 65535.0;
        }
        s.repeat = Repeat;
        return s;
    }

    void Play() override { Run(btPlay, &TVelmorinQuinletMainForm::PlayButtonClick); }
    void Pause() override
    {
        if (f_.PlayState != psPaused)
            Run(btPause, &TVelmorinQuinletMainForm::PauseButtonClick);
    }
    void PlayPause() override
    {
        // The pause button resumes a paused entry; a stopped one needs the play button.
        if (f_.PlayState == psPaused || State().status == MediaState::Status::Playing)
            Run(btPause, &TVelmorinQuinletMainForm::PauseButtonClick);
        else
            Play();
    }
    void Stop() override { Run(btStop, &TVelmorinQuinletMainForm::StopButtonClick); }
    void Next() override { Run(btNext, &TVelmorinQuinletMainForm::NextButtonClick); }
    void Previous() override { Run(btPrev, &TVelmorinQuinletMainForm::PrevButtonClick); }

    // What a drag of the seek bar to that point does.
    void SeekTo(int64_t positionMs) override
    {
        const MediaState s = State();
        if (!s.canSeek || positionMs < 0 || positionMs > s.lengthMs)
            return;
        {
            const QSignalBlocker blocker(f_.TrackBar);
            f_.TrackBar->setValue(int(f_.TrackBar->minimum() + positionMs));
        }
        Guard([&] { f_.TrackBarChange(); });
    }

    void Open(const std::string& path) override
    {
        std::vector<PlaylistEntry> entries;
        if (IsPlaylistToOpen(path))
            entries = ReadPlaylistOrNone(path);
        else
            entries.push_back({path, ExtractCaption(path)});
        Guard([&] {
            f_.ReplacePlaylist(std::move(entries), 0, TVelmorinQuinletMainForm::Prepare::Open, true);
            f_.PlayButtonClick();
        });
    }

    // As the strip between the two bars sets them. A value that is no number (D-Bus
    // passes NaN and infinities as they are) leaves the volume alone rather than muting it.
    void SetVolume(double volume) override
    {
        if (!std::isfinite(volume))
            return;
        const int position = -int(std::lround(std::clamp(volume, 0.0, 1.0) * 65535));
        {
            const QSignalBlocker leftBlocker(f_.LeftBar);
            const QSignalBlocker rightBlocker(f_.RightBar);
            f_.LeftBar->setValue(position);
            f_.RightBar->setValue(position);
        }
        Guard([&] { f_.BarChange(); });
        f_.MediaStateChanged();
    }

    void SetRepeat(RepeatMode mode) override { Guard([&] { f_.RepeatClick(mode); }); }

    // As a double click on the tray icon: shown, also from the tray, and in front.
    void Raise() override { Guard([&] { f_.WMTrayIcon(515); }); }
    void Quit() override { Guard([&] { f_.ExitItemClick(); }); }

private:
    // Looked for once per entry, off the GUI thread (it may read the file and load the tag
    // module): the state is asked for on every change, and a found picture is a change.
    std::string ArtUrl(const std::string& path) const
    {
        if (!f_.platform_.coverArt)
            return {};
        if (path != f_.artPath_) {
            f_.artPath_ = path;
            f_.artUrl_.clear();
            QPointer<TVelmorinQuinletMainForm> form(&f_);
            QThreadPool::globalInstance()->start([form, path, find = f_.platform_.coverArt] {
                std::string url = find(path);
                if (url.empty())
                    return;
                // The form is looked at on its own thread only.
                Later(qApp, [form, path, url = std::move(url)] {
                    if (!form || form->artPath_ != path)
                        return;
                    form->artUrl_ = url;
                    form->MediaStateChanged();
                });
            });
        }
        return f_.artUrl_;
    }

    void Run(TMPBtnType button, void (TVelmorinQuinletMainForm::*handler)())
    {
        TVelmorinQuinletMainForm& form = f_;
        if (form.MediaPlayer->EnabledButtons & Bit(button))
            Guard([&form, handler] { (form.*handler)(); });
    }

    TVelmorinQuinletMainForm& f_;
};

// The media keys use the controls too, so they exist also without a session.
void TVelmorinQuinletMainForm::PublishMediaControls()
{
    mediaControls_ = std::make_unique<FormMediaControls>(*this);
    if (platform_.mediaSession && !platform_.mediaSession->Publish(mediaControls_.get()))
        qCWarning(lcUi) << "the desktop's media controls cannot be reached";
}

void TVelmorinQuinletMainForm::WithdrawMediaControls()
{
    if (platform_.mediaSession && mediaControls_)
        platform_.mediaSession->Withdraw();
}

void TVelmorinQuinletMainForm::MediaStateChanged()
{
    if (platform_.mediaSession && mediaControls_)
        platform_.mediaSession->StateChanged();
}
