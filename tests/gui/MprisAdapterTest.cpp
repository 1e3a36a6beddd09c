#include "core/MediaControls.h"
#include "support/MainFormFixture.h"

#include <QSlider>

#include <string>

// The window's side of the desktop's media controls, called directly as the bus calls it.

namespace {

class CountingSession : public MediaSession {
public:
    bool Publish(MediaControls* c) override
    {
        controls = c;
        return true;
    }
    void Withdraw() override { controls = nullptr; }
    void StateChanged() override { ++changes; }
    void Seeked(int64_t) override {}
    MediaControls* controls = nullptr;
    int changes = 0;
};

using Status = MediaState::Status;

class MprisAdapter : public MainFormFixture {
protected:
    void AddServices(Platform& platform) override { platform.mediaSession = &session; }
    MediaControls& Controls() { return *session.controls; }
    CountingSession session;
};

// A seek to the first or the last millisecond stays on the entry and in its state.
TEST_F(MprisAdapter, ASeekToEitherEndStaysOnTheEntry)
{
    const struct {
        const char* state;
        int64_t to;
        Status status;
    } cases[] = {
        {"paused", 40000, Status::Paused},
        {"paused", 0, Status::Paused},
        {"playing", 0, Status::Playing},
        {"stopped", 40000, Status::Stopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " to " + std::to_string(c.to));
        auto& f = StartIn(c.state, 40000, 20000);
        Controls().SeekTo(c.to);
        f.TimerTimer();
        const MediaState s = Controls().State();
        EXPECT_EQ(s.entry, 0);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(f.SavedPosition - f.TrackBar->minimum(), c.to);
        EXPECT_EQ(f.TrackBar->value() - f.TrackBar->minimum(), c.to);
        form.reset();
    }
    EXPECT_TRUE(errors.texts.isEmpty());
}

// Every command that changes what the desktop shows tells the session, so that it compares.
TEST_F(MprisAdapter, PlayThenStopTellsTheSessionEachTime)
{
    StartIn("stopped");
    const struct {
        void (MediaControls::*command)();
        Status status;
    } steps[] = {
        {&MediaControls::Play, Status::Playing},
        {&MediaControls::Stop, Status::Stopped},
        {&MediaControls::PlayPause, Status::Playing},
        {&MediaControls::Pause, Status::Paused},
        {&MediaControls::PlayPause, Status::Playing},
    };
    for (const auto& step : steps) {
        const int before = session.changes;
        (Controls().*step.command)();
        EXPECT_EQ(Controls().State().status, step.status);
        EXPECT_GT(session.changes, before) << "no change told for status " << int(step.status);
    }
}

} // namespace
