#include "core/MediaPlayer.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "core/StreamUrl.h"
#include "core/Turns.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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

// What the headers, or else the check, tell of a file, kept with it.
void Learn(StreamFile& file, std::optional<MediaHeaders::Facts> facts)
{
    file.lengthMs = facts ? facts->lengthMs : 0;
    file.video = facts && facts->video;
    file.facts = std::move(facts);
}

void Learn(StreamFile& file, const FileCheck::Result& result)
{
    file.lengthMs = result.lengthMs;
    file.video = result.video;
}

// A synchronous open waits at most this long for the check, which has a bound of its own.
constexpr int kOpenWaitMs = 15000;

}  // namespace

MediaPlayer::MediaPlayer(MediaOutputs outputs) : outputs_(std::move(outputs))
{
    retry_.setSingleShot(true);
    retry_.setInterval(kOutputRetryMs);
    QObject::connect(&retry_, &QTimer::timeout, &context_, [this] { RetryOutput(); });
    for (const auto& stream : outputs_.streams) {
        MediaStream* s = stream.get();
        s->onEnded = [this, s] { StreamEnded(s); };
        s->onFailed = [this, s](const StreamFailure& failure) { StreamFailed(s, failure); };
        s->onAdvanced = [this, s] { StreamAdvanced(s); };
        s->onTags = [this, s](const MediaTags& tags) {
            if (s == stream_ && onStreamTags_)
                onStreamTags_(tags);
        };
    }
}

MediaPlayer::~MediaPlayer()
{
    Close();
    DropPrepared();
    for (const auto& stream : outputs_.streams) {
        stream->onEnded = nullptr;
        stream->onFailed = nullptr;
        stream->onAdvanced = nullptr;
        stream->onTags = nullptr;
    }
}

void MediaPlayer::RequireAutoSelect() const
{
    // The streams choose their decoders from the file itself, so only automatic selection
    // can succeed; a named type fails at once and the caller moves on to the next.
    if (DeviceType != dtAutoSelect) {
        const int type = int(DeviceType);
        const char* name = type >= 0 && type < int(std::size(kDeviceNames)) ? kDeviceNames[type] : "?";
        throw EQuinletError("Cannot open \"" + FileName + "\" as device type " + name +
                            ": only automatic selection is available");
    }
}

std::string MediaPlayer::FailureText(std::string why) const
{
    if (why.empty())
        why = "the file cannot be played";
    qCWarning(lcMedia) << "open failed:" << FileName.c_str() << why.c_str();
    return "Cannot open \"" + FileName + "\": " + why;
}

void MediaPlayer::Open()
{
    bool answered = false;
    std::string error;
    OpenAsync([&](const std::string& outcome) {
        answered = true;
        error = outcome;
    });
    QElapsedTimer waited;
    waited.start();
    while (!answered && waited.elapsed() < kOpenWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    if (!answered) {
        Close();
        error = FailureText("the file did not become ready in time");
    }
    if (!error.empty())
        throw EQuinletError(error);
}

bool MediaPlayer::OpenFromFacts(std::string& error)
{
    // A stream on a server has no headers to read, and a check would wait for a live one:
    // it opens with its length unknown, and the stream tells whether it plays.
    const bool stream = IsStreamUrl(FileName);
    std::optional<MediaHeaders::Facts> facts =
        outputs_.headerFacts && !stream ? outputs_.headerFacts(FileName) : std::nullopt;
    if (!facts && !stream)
        return false;
    if (facts && !facts->refused.empty()) {
        error = FailureText(facts->refused);
        return true;
    }
    Learn(file_, std::move(facts));
    open_ = true;
    // Asked from the event loop: an open while the window is being built loads nothing.
    PrepareLater();
    return true;
}

void MediaPlayer::OpenAsync(std::function<void(const std::string& error)> done)
{
    Close();
    // The same file opened again (the window reopens the entry to play it) keeps what was
    // readied; another one has no use for it.
    if (prepared_ && preparedPath_ != FileName)
        DropPrepared();
    RequireAutoSelect();
    file_ = StreamFile{FileName, Title, std::nullopt, 0, gain_};
    position_ = 0;
    target_ = Target::Stopped;
    std::string error;
    if (OpenFromFacts(error)) {
        done(error);
        return;
    }
    if (checked_ && prepared_ && preparedPath_ == FileName) {
        open_ = true;
        Learn(file_, *checked_);
        PrepareLater();
        done({});
        return;
    }
    checked_.reset();
    if (!outputs_.check) {
        done(FailureText("no way of playing files is installed"));
        return;
    }
    const unsigned opening = opening_;
    pending_ = true;
    outputs_.check->Check(FileName, [this, opening, done = std::move(done)](const FileCheck::Result& result) {
        if (opening != opening_)
            return;
        pending_ = false;
        open_ = result.plays;
        Learn(file_, result);
        if (open_) {
            checked_ = result;
            PrepareLater();
        } else {
            DropPrepared();
        }
        done(result.plays ? std::string() : FailureText(result.why));
    });
}

void MediaPlayer::SetOnEnded(std::function<void()> onEnded)
{
    onEnded_ = std::move(onEnded);
}

void MediaPlayer::SetOnFailed(std::function<void()> onFailed)
{
    onFailed_ = std::move(onFailed);
}

void MediaPlayer::SetOnOutputChanged(std::function<void()> onOutputChanged)
{
    onOutputChanged_ = std::move(onOutputChanged);
}

void MediaPlayer::SetOnAdvanced(std::function<void()> onAdvanced)
{
    onAdvanced_ = std::move(onAdvanced);
}

void MediaPlayer::SetOnStreamTags(std::function<void(const MediaTags&)> onTags)
{
    onStreamTags_ = std::move(onTags);
}

void MediaPlayer::SetNextFile(const std::string& path, const std::string& title)
{
    if (path == next_.path && title == next_.title)
        return;
    ++queueing_;
    // What the stream took before would otherwise still follow.
    if (std::exchange(nextQueued_, false) && stream_)
        stream_->DropQueued();
    next_ = StreamFile{path, title, std::nullopt, 0, gain_};
    if (stream_)
        QueueNext();
}

void MediaPlayer::QueueNext()
{
    // A picture's window goes between two videos anyway: only sound follows without a gap.
    if (!stream_ || next_.path.empty() || nextQueued_ || !stream_->Gapless() || file_.video ||
        IsStreamUrl(next_.path))
        return;
    // Only where the way that plays now is the one that would play the next file.
    auto playsNext = [this] {
        for (const auto& stream : outputs_.streams)
            if (stream->Takes(next_))
                return stream.get() == stream_;
        return false;
    };
    auto queue = [this, playsNext] {
        if (!next_.video && playsNext())
            nextQueued_ = stream_->Queue(next_);
    };
    // Known from an earlier queue of the same file.
    if (next_.facts || next_.lengthMs > 0) {
        queue();
        return;
    }
    std::optional<MediaHeaders::Facts> facts =
        outputs_.headerFacts ? outputs_.headerFacts(next_.path) : std::nullopt;
    if (facts) {
        if (!facts->refused.empty())
            return;
        Learn(next_, std::move(facts));
        queue();
        return;
    }
    // The check is for a way that plays what the headers do not settle, and it would load
    // that way's module: not for a wave followed by, say, an MP3.
    if (!outputs_.check || !playsNext())
        return;
    const unsigned queueing = ++queueing_;
    outputs_.check->Check(next_.path, [this, queueing, queue](const FileCheck::Result& result) {
        if (queueing != queueing_ || !result.plays)
            return;
        Learn(next_, result);
        queue();
    });
}

void MediaPlayer::StreamAdvanced(MediaStream* stream)
{
    if (stream != stream_ || !nextQueued_)
        return;
    file_ = std::exchange(next_, StreamFile{});
    nextQueued_ = false;
    ++queueing_;
    FileName = file_.path;
    Title = file_.title;
    position_ = 0;
    if (onAdvanced_)
        onAdvanced_();
}

void MediaPlayer::Close()
{
    ++opening_;
    // The check forgets the file too, whether its answer is still to come or not.
    if ((pending_ || open_) && outputs_.check)
        outputs_.check->Cancel();
    pending_ = false;
    DropStream();
    open_ = false;
    target_ = Target::Stopped;
    position_ = 0;
    // Kept for an open of the same file in this turn: the window closes the entry and opens
    // it again to play it.
    if (prepared_)
        Later(&context_, [this] {
            if (prepared_ && (!(open_ || pending_) || file_.path != preparedPath_))
                DropPrepared();
        });
}

void MediaPlayer::PrepareLater()
{
    if (preparing_)
        return;
    preparing_ = true;
    Later(&context_, [this] {
        preparing_ = false;
        // A Play meanwhile already starts, or waits for, its stream.
        if (open_ && !pending_ && !stream_ && waiting_ == Waiting::None && target_ != Target::Playing)
            Prepare();
    });
}

void MediaPlayer::Prepare()
{
    for (const auto& stream : outputs_.streams) {
        if (!stream->Takes(file_))
            continue;
        switch (stream->Available()) {
        case MediaStream::Availability::Never:
            continue;
        case MediaStream::Availability::Coming: {
            const unsigned opening = opening_;
            stream->WhenAvailable([this, opening] {
                if (opening == opening_)
                    PrepareLater();
            });
            return;
        }
        case MediaStream::Availability::Ready:
            break;
        }
        if (prepared_ != stream.get())
            DropPrepared();
        // At its end a file has nothing to ready.
        if (file_.lengthMs > 0 && position_ >= file_.lengthMs) {
            DropPrepared();
            return;
        }
        prepared_ = stream.get();
        preparedPath_ = file_.path;
        stream->Prepare(file_, position_);
        return;
    }
    DropPrepared();
}

void MediaPlayer::DropPrepared()
{
    preparedPath_.clear();
    if (MediaStream* prepared = std::exchange(prepared_, nullptr))
        prepared->Unprepare();
}

void MediaPlayer::DropStream()
{
    ++starting_;
    // A new stream takes the next file again.
    ++queueing_;
    nextQueued_ = false;
    retry_.stop();
    waiting_ = Waiting::None;
    if (!stream_)
        return;
    position_ = std::max<int64_t>(stream_->Position(), 0);
    MediaStream* stream = std::exchange(stream_, nullptr);
    stream->Stop();
}

void MediaPlayer::StartStream()
{
    const unsigned starting = ++starting_;
    for (const auto& stream : outputs_.streams) {
        if (!stream->Takes(file_))
            continue;
        // The way whose output went away waits for it: another way would only find the same
        // server gone, and a wave would bring GStreamer in for nothing.
        if (waiting_ == Waiting::Output && lostStream_ && stream.get() != lostStream_)
            continue;
        switch (stream->Available()) {
        case MediaStream::Availability::Never:
            continue;
        case MediaStream::Availability::Coming:
            // Whatever was asked meanwhile holds when it comes.
            waiting_ = Waiting::Stream;
            stream->WhenAvailable([this, starting] {
                if (starting == starting_ && waiting_ == Waiting::Stream)
                    StartStream();
            });
            return;
        case MediaStream::Availability::Ready:
            break;
        }
        // One way holds a file at a time: another way's readied one goes first.
        if (prepared_ != stream.get())
            DropPrepared();
        // The start takes what was readied, or lets it go.
        prepared_ = nullptr;
        preparedPath_.clear();
        if (stream->Start(file_, position_, target_ == Target::Paused)) {
            stream_ = stream.get();
            QueueNext();
            const bool cameBack = waiting_ == Waiting::Output;
            waiting_ = Waiting::None;
            if (cameBack && onOutputChanged_)
                onOutputChanged_();
            return;
        }
    }
    // No way takes it now: a sound output that went away may come back; anything else fails.
    if (waiting_ == Waiting::Output) {
        retry_.start();
        return;
    }
    qCWarning(lcMedia) << "no way of playing starts" << file_.path.c_str();
    Fail();
}

void MediaPlayer::StreamEnded(MediaStream* stream)
{
    if (stream != stream_)
        return;
    const int64_t reached = std::max<int64_t>(stream_->Position(), 0);
    stream_ = nullptr;
    // An estimated length (MPEG program streams) can fall short of the last frame.
    if (file_.lengthMs <= 0 || !file_.facts)
        file_.lengthMs = std::max(file_.lengthMs, reached);
    position_ = file_.lengthMs > 0 ? file_.lengthMs : reached;
    const bool wasPlaying = target_ == Target::Playing;
    target_ = Target::Stopped;
    if (wasPlaying && onEnded_)
        onEnded_();
}

void MediaPlayer::StreamFailed(MediaStream* stream, const StreamFailure& failure)
{
    if (stream != stream_)
        return;
    qCWarning(lcMedia) << "a stream stopped:" << file_.path.c_str() << failure.why.c_str();
    // A stream only moves forward; one whose output is gone may read back less than was heard.
    position_ = std::max<int64_t>({stream_->Position(), position_, 0});
    stream_ = nullptr;
    if (failure.outputLost) {
        // The clock stands while nothing is heard; the file goes on where it was.
        outputLostMs_ = 0;
        lostStream_ = stream;
        waiting_ = Waiting::Output;
        retry_.start();
        if (onOutputChanged_)
            onOutputChanged_();
        return;
    }
    // A file that stops playing is taken as ended, and the list moves on.
    const bool wasPlaying = target_ == Target::Playing;
    target_ = Target::Stopped;
    if (wasPlaying && onEnded_)
        onEnded_();
}

void MediaPlayer::SetOutputWait(int retryMs, int waitMs)
{
    retry_.setInterval(retryMs);
    outputWaitMs_ = waitMs;
}

void MediaPlayer::RetryOutput()
{
    if (waiting_ != Waiting::Output)
        return;
    outputLostMs_ += retry_.interval();
    if (outputLostMs_ > outputWaitMs_) {
        qCWarning(lcMedia) << "the sound output stayed away:" << file_.path.c_str();
        Fail();
        return;
    }
    StartStream();
}

void MediaPlayer::Fail()
{
    Close();
    if (onFailed_)
        onFailed_();
}

void MediaPlayer::Play()
{
    RequireOpen();
    if (target_ == Target::Paused && stream_) {
        target_ = Target::Playing;
        stream_->Resume();
        return;
    }
    if (target_ == Target::Playing)
        return;  // playing, or waiting to
    target_ = Target::Playing;
    StartStream();
}

void MediaPlayer::Stop()
{
    RequireOpen();
    DropStream();
    target_ = Target::Stopped;
    PrepareLater();
}

void MediaPlayer::PauseOnly()
{
    RequireOpen();
    if (stream_ && target_ == Target::Playing) {
        position_ = std::max<int64_t>(stream_->Position(), 0);
        target_ = Target::Paused;
        stream_->Pause();
        return;
    }
    // Nothing is heard: paused where it stands, and Play starts it there.
    if (!stream_)
        DropStream();
    target_ = Target::Paused;
}

int32_t MediaPlayer::Position() const
{
    // A closed device has no position; 0 keeps a polling caller's display at the start.
    if (!open_)
        return 0;
    if (stream_ && target_ == Target::Playing) {
        int64_t heard = std::max<int64_t>(stream_->Position(), 0);
        if (file_.lengthMs > 0)
            heard = std::min(heard, file_.lengthMs);
        position_ = heard;
    }
    return ClampToInt32(position_);
}

void MediaPlayer::SetPosition(int32_t ms)
{
    RequireOpen();
    DropStream();
    int64_t at = std::max<int64_t>(ms, 0);
    if (file_.lengthMs > 0)
        at = std::min(at, file_.lengthMs);
    position_ = at;
    target_ = Target::Stopped;
    PrepareLater();
}

int32_t MediaPlayer::Length() const
{
    RequireOpen();
    return ClampToInt32(file_.lengthMs);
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
    switch (target_) {
    case Target::Stopped: return mpStopped;
    case Target::Playing: return mpPlaying;
    case Target::Paused: return mpPaused;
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
