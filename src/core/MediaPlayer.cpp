#include "core/MediaPlayer.h"

#include "core/Errors.h"
#include "core/Log.h"

#include <algorithm>
#include <limits>

namespace {

const char* const kDeviceNames[] = {
    "", "AVIVideo", "CDAudio", "DAT", "DigitalVideo", "MMMovie", "Other",
    "Overlay", "Scanner", "Sequencer", "VCR", "Videodisc", "WaveAudio",
};

int32_t ClampToInt32(int64_t ms)
{
    return int32_t(std::clamp<int64_t>(ms, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

}  // namespace

MediaPlayer::MediaPlayer(std::unique_ptr<MediaBackend> backend) : backend_(std::move(backend)) {}

MediaPlayer::~MediaPlayer()
{
    Close();
}

void MediaPlayer::RequireAutoSelect() const
{
    // The back end chooses its decoders from the file itself, so only automatic selection
    // can succeed; a named type fails at once and the caller moves on to the next.
    if (DeviceType != dtAutoSelect) {
        const int type = int(DeviceType);
        const char* name = type >= 0 && type < int(std::size(kDeviceNames)) ? kDeviceNames[type] : "?";
        throw EQuinletError("Cannot open \"" + FileName + "\" as device type " + name +
                            ": only automatic selection is available");
    }
}

std::string MediaPlayer::FailureText() const
{
    std::string why = backend_->errorText();
    if (why.empty())
        why = "the file cannot be played";
    qCWarning(lcMedia) << "open failed:" << FileName.c_str() << why.c_str();
    return "Cannot open \"" + FileName + "\": " + why;
}

void MediaPlayer::Open()
{
    Close();
    RequireAutoSelect();
    backend_->setTitle(Title);
    if (!backend_->open(FileName))
        throw EQuinletError(FailureText());
    open_ = true;
}

void MediaPlayer::OpenAsync(std::function<void(const std::string& error)> done)
{
    Close();
    RequireAutoSelect();
    backend_->setTitle(Title);
    const unsigned opening = ++opening_;
    pending_ = true;
    backend_->openAsync(FileName, [this, opening, done = std::move(done)](bool opened) {
        if (opening != opening_)
            return;
        pending_ = false;
        open_ = opened;
        done(opened ? std::string() : FailureText());
    });
}

void MediaPlayer::SetOnEnded(std::function<void()> onEnded)
{
    backend_->onEnded = std::move(onEnded);
}

void MediaPlayer::Close()
{
    ++opening_;
    if (!open_ && !pending_)
        return;
    open_ = false;
    pending_ = false;
    backend_->close();
}

void MediaPlayer::Play()
{
    RequireOpen();
    backend_->play();
}

void MediaPlayer::Stop()
{
    RequireOpen();
    backend_->stop();
}

void MediaPlayer::PauseOnly()
{
    RequireOpen();
    backend_->pause();
}

int32_t MediaPlayer::Position() const
{
    // A closed device has no position; 0 keeps a polling caller's display at the start.
    if (!open_)
        return 0;
    return ClampToInt32(backend_->position());
}

void MediaPlayer::SetPosition(int32_t ms)
{
    RequireOpen();
    backend_->seek(ms);
}

int32_t MediaPlayer::Length() const
{
    RequireOpen();
    return ClampToInt32(backend_->length());
}

int32_t MediaPlayer::Start() const
{
    RequireOpen();
    return 0;
}

TMPModes MediaPlayer::Mode() const
{
    // A closed device reads as not ready, never as stopped: a caller that waits for
    // "stopped" to mean "the file ended" must not see a closed device as an ending.
    if (!open_)
        return mpNotReady;
    switch (backend_->state()) {
    case MediaBackend::State::Stopped: return mpStopped;
    case MediaBackend::State::Playing: return mpPlaying;
    case MediaBackend::State::Paused: return mpPaused;
    case MediaBackend::State::Closed: break;
    }
    return mpNotReady;
}

void MediaPlayer::SetTimeFormatMilliseconds()
{
    // Positions and lengths are always milliseconds; kept for the callers' order of steps.
}

void MediaPlayer::RequireOpen() const
{
    if (!open_)
        throw EQuinletError("No MCI device open");
}
