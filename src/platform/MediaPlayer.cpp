#include "platform/MediaPlayer.h"

#include "platform/Errors.h"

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

void MediaPlayer::Open()
{
    Close();
    // The back end chooses its decoders from the file itself, so only automatic selection
    // can succeed; a named type fails at once and the caller moves on to the next.
    if (DeviceType != dtAutoSelect) {
        const int type = int(DeviceType);
        const char* name = type >= 0 && type < int(std::size(kDeviceNames)) ? kDeviceNames[type] : "?";
        throw EQuinletError("Cannot open \"" + FileName + "\" as device type " + name +
                            ": only automatic selection is available");
    }
    backend_->setTitle(Title);
    if (!backend_->open(FileName)) {
        std::string why = backend_->errorText();
        if (why.empty())
            why = "the file cannot be played";
        throw EQuinletError("Cannot open \"" + FileName + "\": " + why);
    }
    open_ = true;
}

void MediaPlayer::Close()
{
    if (!open_)
        return;
    open_ = false;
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
