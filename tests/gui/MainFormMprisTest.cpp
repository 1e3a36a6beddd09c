/*
 * Drives the main window through its media controls, as a desktop remote would, and checks the
 * player underneath. The fixture hands the window a fake session and a fake volume device. The
 * window publishes its controls to the session, the tests call commands on them, and the results
 * are read from the window's fields, the fake media's log and the values written to the volume
 * device. Tests that start several windows in turn destroy the old one first, and the controls
 * must be fetched again from each new window.
 */
#include "core/MediaControls.h"
#include "core/WaveOut.h"
#include "support/MainFormFixture.h"

#include <QSlider>
#include <QToolButton>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Records what the window tells the desktop's media controls.
class FakeSession : public MediaSession {
public:
    bool Publish(MediaControls* c) override
    {
        // The pointer is borrowed from the window. It is good only until Withdraw clears it, and
        // the count kept there outlives the window.
        controls = c;
        return true;
    }
    void Withdraw() override { controls = nullptr; ++withdrawn; }
    void StateChanged() override { ++changes; }
    void Seeked(int64_t) override {}
    MediaControls* controls = nullptr;
    int changes = 0;
    int withdrawn = 0;
};

class FixedWaveOut : public WaveOut {
public:
    uint32_t GetVolume() override { return word; }
    // A write is recorded but does not alter word, so what GetVolume returns is chosen by the test
    // alone.
    int SetVolume(uint32_t w) override
    {
        sets.push_back(w);
        return kNoError;
    }
    uint32_t word = 0;
    std::vector<uint32_t> sets;
};

using F = TVelmorinQuinletMainForm;
using Status = MediaState::Status;

class MainFormMpris : public MainFormFixture {
protected:
    void AddServices(Platform& platform) override
    {
        platform.mediaSession = &session;
        platform.waveOut = &wave;
    }

    TVelmorinQuinletMainForm& StartIn(const std::string& state)
    {
        // The State test gets these numbers back: 40000 as the length of the playable entry and
        // 3000 as its position while playing or paused.
        return MainFormFixture::StartIn(state, 40000, 3000);
    }
    std::string Outcome(size_t mark) const { return MainFormFixture::Outcome(mark, false); }

    // Needs a live form. The published pointer must be the form's own controls. EXPECT_EQ is used
    // because ASSERT_EQ cannot stand in a function that returns a value; after a mismatch the test
    // goes on with the form's controls.
    MediaControls& Controls()
    {
        EXPECT_EQ(session.controls, form->Controls());
        return *form->Controls();
    }

    FakeSession session;
    FixedWaveOut wave;
};

// Each command has the effect of its button, only while the button is enabled; Pause never
// resumes and PlayPause resumes or starts.
TEST_F(MainFormMpris, EachCommandRunsTheHandlerOfItsButton)
{
    const struct {
        const char* state;
        void (MediaControls::*command)();
        void (F::*handler)();  // nullptr: nothing happens
    } cases[] = {
        {"stopped", &MediaControls::Play, &F::PlayButtonClick},
        {"paused", &MediaControls::Play, &F::PlayButtonClick},
        {"missing", &MediaControls::Play, nullptr},
        {"playing", &MediaControls::Play, nullptr},  // allowed, and nothing to do
        {"playing", &MediaControls::Pause, &F::PauseButtonClick},
        {"paused", &MediaControls::Pause, nullptr},
        {"stopped", &MediaControls::Pause, nullptr},
        {"playing", &MediaControls::PlayPause, &F::PauseButtonClick},
        {"paused", &MediaControls::PlayPause, &F::PauseButtonClick},
        {"stopped", &MediaControls::PlayPause, &F::PlayButtonClick},
        {"playing", &MediaControls::Stop, &F::StopButtonClick},
        {"stopped", &MediaControls::Stop, nullptr},
        {"paused", &MediaControls::Stop, &F::StopButtonClick},
        {"playing", &MediaControls::Next, &F::NextButtonClick},
        {"missing", &MediaControls::Next, &F::NextButtonClick},
        {"stopped", &MediaControls::Previous, &F::PrevButtonClick},
    };
    // States repeat in the table, so the running number tells the rows apart in a failure message.
    int n = 0;
    for (const auto& c : cases) {
        const std::string label = std::string(c.state) + " case " + std::to_string(n++);
        // The expected outcome is not written down but produced: one window runs the button's
        // handler, a second one in the same state runs the command, and both must end alike.
        auto& twin = StartIn(c.state);
        size_t mark = media.Log.size();
        const std::string before = Outcome(mark);
        if (c.handler)
            Guard([&] { (twin.*c.handler)(); });
        // Without a handler this equals the outcome before, so the command must then leave
        // everything as it was.
        const std::string byButton = Outcome(mark);
        form.reset();

        StartIn(c.state);
        // The log has grown since the first window, so the mark is taken afresh to compare only
        // what the command adds.
        mark = media.Log.size();
        (Controls().*c.command)();
        EXPECT_EQ(Outcome(mark), byButton) << label;
        // Two runs that both did nothing would also agree, so the handler must have changed
        // something.
        if (c.handler) {
            EXPECT_NE(byButton, before) << label << ": the command should show an effect";
        }
        form.reset();
    }
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST_F(MainFormMpris, TheStateIsWhatTheWindowShows)
{
    const struct {
        const char* state;
        Status status;
        int64_t length;
        bool canPlay, canPause, canSeek;
    } cases[] = {
        // Play and pause are what a remote may ask for in every status of a playable entry.
        {"stopped", Status::Stopped, 40000, true, true, true},
        {"playing", Status::Playing, 40000, true, true, true},
        {"paused", Status::Paused, 40000, true, true, true},
        {"missing", Status::Stopped, 0, false, false, false},
    };
    for (const auto& c : cases) {
        StartIn(c.state);
        const MediaState s = Controls().State();
        EXPECT_EQ(s.status, c.status) << c.state;
        EXPECT_EQ(s.entry, 0) << c.state;
        EXPECT_EQ(s.caption, "A") << c.state;
        EXPECT_EQ(s.lengthMs, c.length) << c.state;
        EXPECT_EQ(s.canPlay, c.canPlay) << c.state;
        EXPECT_EQ(s.canPause, c.canPause) << c.state;
        EXPECT_EQ(s.canSeek, c.canSeek) << c.state;
        EXPECT_TRUE(s.canNext && s.canPrevious) << c.state;
        // The position is checked only while playing or paused; a stopped entry has no expected
        // value here.
        if (c.status != Status::Stopped) {
            EXPECT_EQ(s.positionMs, 3000) << c.state;
        }
        form.reset();
    }
    // An empty list has no current entry, which the state gives as -1, and no command that plays
    // or moves may be offered.
    Start({PlaylistFile({}, "empty.qnl")});
    EXPECT_EQ(Controls().State().entry, -1);
    EXPECT_FALSE(Controls().State().canPlay);
    EXPECT_FALSE(Controls().State().canPause);
    EXPECT_FALSE(Controls().State().canNext || Controls().State().canPrevious);
}

TEST_F(MainFormMpris, TheListIdChangesWithTheListNotWithTheEntry)
{
    auto& f = StartIn("playing");
    const std::string id = Controls().State().listId;
    Controls().Next();
    EXPECT_EQ(Controls().State().entry, 1);
    EXPECT_EQ(Controls().State().listId, id);
    // A copy, since the shuffle below reorders the window's own list.
    const StringList order = f.FileList;
    // A shuffle may give the same order back; one of a few tries gives another.
    for (int i = 0; i < 20 && f.FileList == order; ++i)
        f.ResortButtonClick();
    // If every try gave the old order, the check on the id would mean nothing, so the test stops
    // here.
    ASSERT_NE(f.FileList, order);
    EXPECT_NE(Controls().State().listId, id);
    Controls().Open(Media("d.wav"));
    EXPECT_NE(Controls().State().listId, id);
}

TEST_F(MainFormMpris, ChangesAreReportedAndTheServiceEndsWithTheWindow)
{
    StartIn("stopped");
    const int before = session.changes;
    Controls().Next();
    EXPECT_GT(session.changes, before);
    // Despite its name this is a count of changes, taken before the three commands.
    const int paused = session.changes;
    Controls().Play();
    Controls().Pause();
    Controls().PlayPause();  // resumes without touching the buttons' set
    // At least three reports are needed. With one each from Play and Pause and none from the
    // resume, the count would end at paused + 2 and fail.
    EXPECT_GT(session.changes, paused + 2);
    Exit();
    EXPECT_EQ(session.withdrawn, 1);
}

TEST_F(MainFormMpris, SeekGoesWhereTheBarWouldAndOnlyWithinTheEntry)
{
    auto& f = StartIn("playing");
    Controls().SeekTo(25000);
    EXPECT_EQ(media.position(), 25000);
    EXPECT_EQ(f.SavedPosition, 25000);
    EXPECT_EQ(f.PlayState, psPlaying);
    // The entry is 40000 long, so -1 and 40001 lie just outside it. Such a request is ignored, not
    // clamped: the position stays at the 25000 set above.
    for (int64_t outside : {-1, 40001, 100000}) {
        Controls().SeekTo(outside);
        EXPECT_EQ(media.position(), 25000) << outside;
    }
    form.reset();
    StartIn("missing");
    // With no playable file a seek must not reach the device at all, so the log may not grow.
    const size_t mark = media.Log.size();
    Controls().SeekTo(1000);
    EXPECT_EQ(media.Log.size(), mark);
}

TEST_F(MainFormMpris, OpenPlaysAPlaylistOrOneMediaFile)
{
    auto& f = StartIn("stopped");
    const std::string list = PlaylistFile({{Media("x.wav"), "Ex"}, {Media("y.wav"), "Why"}}, "other.qnl");
    Controls().Open(list);
    EXPECT_EQ(f.CaptionList, (StringList{"Ex", "Why"}));
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(Controls().State().status, Status::Playing);

    const std::string song = Media("song.name.wav");
    // A single file replaces the whole list. Its caption is the file name without the last
    // extension only, so song.name.wav becomes song.name.
    Controls().Open(song);
    EXPECT_EQ(f.FileList, StringList{song});
    EXPECT_EQ(f.CaptionList, StringList{"song.name"});
    EXPECT_EQ(Controls().State().status, Status::Playing);
    EXPECT_TRUE(errors.texts.isEmpty());
}

// Reading gives the louder channel; writing sets both as the strip between the bars does.
TEST_F(MainFormMpris, VolumeIsTheLouderChannelAndSetsBoth)
{
    auto& f = StartIn("stopped");
    // Each 16-bit half of the word is one channel. In 0x40000100 the halves are 0x4000 and 0x0100,
    // and the larger one gives 16384 / 65535, about 0.25.
    const struct {
        uint32_t word;
        double volume;
    } reads[] = {{0, 0.0}, {0xFFFF0000u, 1.0}, {0x00008000u, 32768 / 65535.0},
                 {0x40000100u, 0x4000 / 65535.0}};
    for (const auto& r : reads) {
        wave.word = r.word;
        EXPECT_DOUBLE_EQ(Controls().State().volume, r.volume) << r.word;
    }
    // Half of 65535 is 32767.5, which must round up to 0x8000 in both halves. Finite values
    // outside 0 to 1 are clamped, so 2.0 writes the same as 1.0.
    const struct {
        double volume;
        uint32_t word;
    } writes[] = {{0.5, 0x80008000u}, {1.0, 0xFFFFFFFFu}, {0.0, 0u}, {2.0, 0xFFFFFFFFu},
                  {-1.0, 0u}};
    for (const auto& w : writes) {
        wave.sets.clear();
        Controls().SetVolume(w.volume);
        ASSERT_EQ(wave.sets.size(), 1u) << w.volume;
        EXPECT_EQ(wave.sets[0], w.word) << w.volume;
        EXPECT_EQ(f.LeftBar->value(), f.RightBar->value()) << w.volume;
    }
    // A value that is no number leaves the volume where it is instead of muting it.
    Controls().SetVolume(0.5);
    // From the middle a jump to either end would show, whether the bad value was taken as silence
    // or as full volume.
    const int before = f.LeftBar->value();
    // HUGE_VAL is infinity. Unlike 2.0 it is not clamped but dropped, with no write and no
    // movement of the bars.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        wave.sets.clear();
        Controls().SetVolume(bad);
        EXPECT_TRUE(wave.sets.empty()) << bad;
        EXPECT_EQ(f.LeftBar->value(), before) << bad;
        EXPECT_EQ(f.RightBar->value(), before) << bad;
    }
}

} // namespace
