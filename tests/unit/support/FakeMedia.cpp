/*
 * Stands in for the media outputs in tests. Two thin classes implement FileCheck and MediaStream
 * and forward to one FakeMedia, which holds the shared state and logs what is asked of it. Check
 * opens a file, Start makes the calling stream the current one in stream_, and Advance moves the
 * position and tells that stream of its end, its failure or the step to a queued file. Stop,
 * Cancel, an end and a failure clear stream_, after which time no longer moves the position.
 */
#include "support/FakeMedia.h"

#include <algorithm>
#include <utility>
#include <memory>

namespace {

class ForwardingCheck final : public FileCheck {
public:
    explicit ForwardingCheck(FakeMedia& fake) : fake_(fake) {}
    void Check(const std::string& path, std::function<void(const Result&)> done) override
    {
        fake_.Check(path, std::move(done));
    }
    void Cancel() override { fake_.Cancel(); }

private:
    FakeMedia& fake_;
};

class ForwardingStream final : public MediaStream {
public:
    explicit ForwardingStream(FakeMedia& fake) : fake_(fake) {}
    // The fake holds a plain pointer to the started stream, so a stream that goes away has to take
    // itself out first.
    ~ForwardingStream() override { Stop(); }
    bool Takes(const StreamFile& file) const override
    {
        // Refuses wins over TakesFile, which is then not asked.
        return !fake_.Refuses && (!fake_.TakesFile || fake_.TakesFile(file));
    }
    Availability Available() override { return fake_.Available(); }
    void WhenAvailable(std::function<void()> ready) override { fake_.WhenAvailable(std::move(ready)); }
    bool Start(const StreamFile& file, int64_t ms, bool paused) override
    {
        started_ = fake_.Start(*this, file, ms, paused);
        return started_;
    }
    void Prepare(const StreamFile& file, int64_t ms) override { fake_.Prepare(file, ms); }
    void Unprepare() override { fake_.Unprepare(); }
    void Pause() override { fake_.Pause(); }
    void Resume() override { fake_.Resume(); }
    int64_t Position() const override { return fake_.position(); }
    void Stop() override
    {
        // The exchange lets a start be stopped once: the destructor after an explicit Stop adds no
        // second "stop" line. After an end told by Advance started_ is still true, so a Stop then
        // is logged. A stream that was not started only lets go of what was readied.
        if (std::exchange(started_, false))
            fake_.Stop();
        else
            fake_.Unprepare();
    }
    bool Queue(const StreamFile& next) override { return started_ && fake_.Queue(next); }
    bool Gapless() const override { return fake_.Gapless; }
    void DropQueued() override
    {
        if (started_)
            fake_.DropQueued();
    }

private:
    FakeMedia& fake_;
    bool started_ = false;
};

}  // namespace

std::function<MediaOutputs()> FakeMedia::Factory()
{
    return [this] { return Outputs(); };
}

MediaOutputs FakeMedia::Outputs()
{
    ++Calls.made;
    MediaOutputs outputs;
    outputs.check = std::make_unique<ForwardingCheck>(*this);
    outputs.streams.push_back(std::make_unique<ForwardingStream>(*this));
    return outputs;
}

void FakeMedia::Check(const std::string& path, std::function<void(const FileCheck::Result&)> done)
{
    if (OnOpen)
        OnOpen(path);
    // While a stream plays, the check is of the file to follow it.
    const bool following = stream_ != nullptr;
    // A check made ahead must leave the playing file's path, length, position and state alone,
    // whether it succeeds or fails.
    if (!following) {
        path_.clear();
        state_ = State::Closed;
        position_ = 0;
    }
    if (OpenFails || failing_.count(path)) {
        ++Calls.openFailed;
        Log.push_back("open-failed " + path);
        done({false, 0, "the fake refuses this file"});
        return;
    }
    ++Calls.open;
    Log.push_back("open " + path);
    const auto known = lengths_.find(path);
    const int64_t length = known != lengths_.end() ? known->second : DefaultLength;
    if (!following) {
        path_ = path;
        length_ = length;
        state_ = State::Stopped;
    }
    // The answer comes last because done runs inside this call and may start the file at once,
    // which needs the state set above to be in place.
    done({true, length, {}});
}

void FakeMedia::Cancel()
{
    // With nothing open, as after a failed check, a Cancel is neither counted nor logged.
    if (state_ == State::Closed)
        return;
    ++Calls.close;
    Log.push_back("close");
    stream_ = nullptr;
    path_.clear();
    state_ = State::Closed;
    position_ = 0;
    length_ = 0;
}

MediaStream::Availability FakeMedia::Available() const
{
    return Coming ? MediaStream::Availability::Coming : MediaStream::Availability::Ready;
}

void FakeMedia::Arrive()
{
    Coming = false;
    // Emptied before the call, so a wait that ready itself registers is kept, and a second Arrive
    // does not repeat the first.
    if (auto ready = std::exchange(whenReady_, nullptr))
        ready();
}

void FakeMedia::LoseOutput()
{
    // Cleared before the stream is told, so a start made from its onFailed handler is not undone
    // here.
    MediaStream* stream = std::exchange(stream_, nullptr);
    if (state_ != State::Closed)
        state_ = State::Stopped;
    if (stream && stream->onFailed)
        stream->onFailed({true, "the fake's output is gone"});
}

void FakeMedia::Prepare(const StreamFile& file, int64_t ms)
{
    Readying.push_back("prepare " + file.path + " " + std::to_string(ms));
    // Replaces an earlier readied file without an "unprepare" line for it.
    readied_.emplace(file.path, ms);
}

void FakeMedia::Unprepare()
{
    if (!readied_)
        return;
    Readying.push_back("unprepare");
    readied_.reset();
}

bool FakeMedia::Start(MediaStream& stream, const StreamFile& file, int64_t ms, bool paused)
{
    // Comes before the refusal below, so a refused start also drops the queued and the readied
    // file.
    queued_.reset();
    // A start takes what was readied, or lets it go.
    if (const auto readied = std::exchange(readied_, std::nullopt))
        Readying.push_back(*readied == std::make_pair(file.path, ms) ? "taken" : "unprepare");
    if (Unreachable) {
        Log.push_back("start-refused");
        return false;
    }
    ++Calls.start;
    Log.push_back((paused ? "start-paused " : "start ") + std::to_string(ms));
    title_ = file.title;
    gain_ = file.gain;
    stream_ = &stream;
    // A file opened from its headers was never checked here.
    path_ = file.path;
    const auto known = lengths_.find(file.path);
    // A length of 0 or less in the file counts as unknown; SetLength's value is next, then
    // DefaultLength.
    length_ = file.lengthMs > 0 ? file.lengthMs : known != lengths_.end() ? known->second : DefaultLength;
    // A start at 5000 in a file of 3000 ms is held at 3000, so the next Advance, even by 0,
    // reaches the end.
    position_ = std::clamp<int64_t>(ms, 0, length_);
    state_ = paused ? State::Paused : State::Playing;
    return true;
}

void FakeMedia::Pause()
{
    ++Calls.pause;
    Log.push_back("pause");
    // The call is logged in either case, but without a stream the state stays as it is: a pause
    // after the end leaves Stopped.
    if (stream_)
        state_ = State::Paused;
}

void FakeMedia::Resume()
{
    ++Calls.resume;
    Log.push_back("resume");
    if (stream_)
        state_ = State::Playing;
}

bool FakeMedia::Queue(const StreamFile& next)
{
    if (!Gapless || !stream_)
        return false;
    Log.push_back("queue " + next.path);
    // Takes the place of a file queued earlier, with no "drop" line.
    queued_ = next;
    return true;
}

void FakeMedia::DropQueued()
{
    if (queued_)
        Log.push_back("drop " + queued_->path);
    queued_.reset();
}

void FakeMedia::Stop()
{
    if (std::exchange(readied_, std::nullopt))
        Readying.push_back("unprepare");
    ++Calls.stop;
    Log.push_back("stop");
    queued_.reset();
    stream_ = nullptr;
    // The path and position are kept, so a test can still read where playing stopped.
    if (state_ != State::Closed)
        state_ = State::Stopped;
}

void FakeMedia::Advance(int64_t ms)
{
    // Now() moves on even when nothing plays; the position does not.
    now_ += ms;
    if (!stream_ || state_ != State::Playing)
        return;
    // Kept in a local because stream_ is cleared before the end or a failure is told. The handler
    // may start the next file at once, and clearing afterwards would undo that start.
    MediaStream* stream = stream_;
    if (stalling_.count(path_)) {
        stream_ = nullptr;
        state_ = State::Stopped;
        if (stream->onFailed)
            stream->onFailed({false, "the fake does not play this file"});
        return;
    }
    // Time beyond the end is not carried over: at 2500 of 3000, an Advance by 1000 stops at 3000,
    // and a queued file then begins at 0 rather than 500.
    position_ = std::min(position_ + ms, length_);
    if (position_ < length_)
        return;
    if (queued_) {
        // The queued file is heard from its start, in the same stream.
        const StreamFile next = *std::exchange(queued_, std::nullopt);
        Log.push_back("advance " + next.path);
        path_ = next.path;
        title_ = next.title;
        const auto known = lengths_.find(next.path);
        length_ = next.lengthMs > 0 ? next.lengthMs : known != lengths_.end() ? known->second : DefaultLength;
        position_ = 0;
        if (stream->onAdvanced)
            stream->onAdvanced();
        return;
    }
    stream_ = nullptr;
    state_ = State::Stopped;
    if (stream->onEnded)
        stream->onEnded();
}

std::optional<int64_t> FakeMedia::MeasuredLength(const std::string& path) const
{
    // Gives the same answer as Check without a log line, a count or an OnOpen call. A DoesNotPlay
    // path still has a length, since it fails only in Advance.
    if (OpenFails || failing_.count(path))
        return std::nullopt;
    const auto known = lengths_.find(path);
    return known == lengths_.end() ? DefaultLength : known->second;
}
