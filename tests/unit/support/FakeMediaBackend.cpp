/*
 * Simulates one media stream with a few fields and a clock moved by hand. The playback calls count
 * and log themselves, then change state_ and position_, and Advance moves a playing stream
 * forward. Backends from Handle hold only a reference to the fake, so they all act on the same
 * stream, log and counters.
 */
#include "support/FakeMediaBackend.h"

#include <algorithm>

namespace {

// Forwards every call to the one fake, so the code under test can own a backend.
class ForwardingBackend : public MediaBackend {
public:
    explicit ForwardingBackend(FakeMediaBackend& fake) : fake_(fake) {}
    bool open(const std::string& path) override { return fake_.open(path); }
    void close() override { fake_.close(); }
    void play() override { fake_.play(); }
    void pause() override { fake_.pause(); }
    void stop() override { fake_.stop(); }
    void seek(int64_t ms) override { fake_.seek(ms); }
    int64_t position() const override { return fake_.position(); }
    int64_t length() const override { return fake_.length(); }
    State state() const override { return fake_.state(); }
    std::string errorText() const override { return fake_.errorText(); }

private:
    FakeMediaBackend& fake_;
};

}  // namespace

void FakeMediaBackend::Advance(int64_t ms)
{
    // The clock runs in every state, so Now() also counts time spent paused or closed.
    now_ += ms;
    if (state_ != State::Playing)
        return;
    // With length 3000 and position 2500, Advance(1000) gives min(3500, 3000) = 3000, and the
    // stream stops there.
    position_ = std::min(position_ + ms, length_);
    if (position_ >= length_)
        state_ = State::Stopped;
}

std::function<std::unique_ptr<MediaBackend>()> FakeMediaBackend::Factory()
{
    // The lambda holds a bare this, so the fake must outlive the function as well as the backends.
    return [this] { return Handle(); };
}

std::unique_ptr<MediaBackend> FakeMediaBackend::Handle()
{
    ++Calls.made;
    return std::make_unique<ForwardingBackend>(*this);
}

bool FakeMediaBackend::open(const std::string& path)
{
    // Runs before Reset, so the hook still sees the previous stream, and a FailOpen it makes for
    // this path takes effect at once.
    if (OnOpen)
        OnOpen(path);
    Reset();  // a new open replaces the stream; not logged as a close of the caller's
    if (OpenFails || failing_.count(path)) {
        ++Calls.openFailed;
        Log.push_back("open-failed " + path);
        error_ = "the fake refuses this file";
        return false;
    }
    ++Calls.open;
    Log.push_back("open " + path);
    error_.clear();
    path_ = path;
    const auto known = lengths_.find(path);
    length_ = known != lengths_.end() ? known->second : DefaultLength;
    position_ = 0;
    state_ = State::Stopped;
    return true;
}

void FakeMediaBackend::close()
{
    ++Calls.close;
    Log.push_back("close");
    Reset();
}

// Keeps error_, so the text of a failed open stays readable until an open succeeds.
void FakeMediaBackend::Reset()
{
    path_.clear();
    state_ = State::Closed;
    position_ = 0;
    length_ = 0;
}

void FakeMediaBackend::play()
{
    ++Calls.play;
    Log.push_back("play");
    if (state_ == State::Closed || stalling_.count(path_))
        return;
    // A stream at its end needs a seek back before it plays again; one of length 0 never plays.
    state_ = position_ >= length_ ? State::Stopped : State::Playing;
}

void FakeMediaBackend::pause()
{
    ++Calls.pause;
    Log.push_back("pause");
    if (state_ != State::Closed)
        state_ = State::Paused;
}

void FakeMediaBackend::stop()
{
    ++Calls.stop;
    Log.push_back("stop");
    if (state_ != State::Closed)
        state_ = State::Stopped;
}

void FakeMediaBackend::seek(int64_t ms)
{
    ++Calls.seek;
    Log.push_back("seek " + std::to_string(ms));
    if (state_ == State::Closed)
        return;
    position_ = std::clamp<int64_t>(ms, 0, length_);
    state_ = State::Stopped;
}

std::optional<int64_t> FakeMediaBackend::MeasuredLength(const std::string& path) const
{
    if (OpenFails || failing_.count(path))
        return std::nullopt;
    const auto known = lengths_.find(path);
    return known == lengths_.end() ? DefaultLength : known->second;
}
