#pragma once
#include "core/MediaStream.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The media outputs without GStreamer or a sound server: a check and one stream, driven by a
// clock the test advances.
//
//     FakeMedia media;
//     media.SetLength("/music/a.wav", 3000);
//     media.FailOpen("/music/broken.mid");
//     platform.makeMedia = media.Factory();   // or MediaPlayer(media.Outputs())
//     ...                                     // the code under test opens and plays
//     media.Advance(1000);                    // a second of playing
//     EXPECT_EQ(media.position(), 1000);
//     EXPECT_EQ(media.Calls.start, 1);
//
// Every output that Factory() or Outputs() makes forwards to this one object, which outlives
// them and stands for the program's one device.
//
// Behaviour: the check of a path in FailOpen, or of any path when OpenFails is set, says it
// does not play; any other path plays, with the length given by SetLength (DefaultLength
// otherwise). The check answers at once, and Cancel (a close of the device) forgets the file.
// A started stream moves on with Advance; reaching the length (at once for a start at or past
// it) ends it, and the end is told from the next Advance, as an event loop would tell it. A
// path in DoesNotPlay fails at the next Advance. While Coming is set the stream is still
// loading; Arrive() makes it ready.
class FakeMedia {
public:
    enum class State { Closed, Stopped, Playing, Paused };

    // Set-up.
    void SetLength(const std::string& path, int64_t ms) { lengths_[path] = ms; }
    void FailOpen(const std::string& path) { failing_.insert(path); }
    void DoesNotPlay(const std::string& path) { stalling_.insert(path); }
    int64_t DefaultLength = 60000;
    bool OpenFails = false;  // every check fails, as with no usable media system
    bool Coming = false;     // the stream's module is still loading
    bool Refuses = false;    // the stream takes no file (a layout it does not play)
    // Which files the stream takes, when set (else every file unless Refuses).
    std::function<bool(const StreamFile& file)> TakesFile;
    bool Unreachable = false;  // the stream cannot start now (no sound server)
    bool Gapless = false;    // a queued file follows at the end without a new start
    // Called at every check, before it answers: for a test that looks at the program's state
    // at that moment.
    std::function<void(const std::string& path)> OnOpen;

    // The clock: milliseconds of playing time pass, and what a stream has to tell is told.
    void Advance(int64_t ms);
    int64_t Now() const { return now_; }
    // The stream's module has come: a start that waited for it goes on.
    void Arrive();
    // The sound output goes away under the playing stream, which says so.
    void LoseOutput();

    // The length a measuring of the file gives without opening it: what the check would
    // report, or nothing for a file that does not play. Safe from other threads while the
    // set-up does not change.
    std::optional<int64_t> MeasuredLength(const std::string& path) const;

    // Makers of outputs that forward to this fake.
    std::function<MediaOutputs()> Factory();
    MediaOutputs Outputs();

    // What happened.
    struct Counts {
        int open = 0, openFailed = 0, close = 0, start = 0, pause = 0, resume = 0, stop = 0;
        int made = 0;  // outputs made by Factory() or Outputs()
    };
    Counts Calls;
    // One line per call: "open PATH", "open-failed PATH", "close", "start MS",
    // "start-paused MS", "start-refused", "pause", "resume", "stop", "queue PATH",
    // "advance PATH".
    std::vector<std::string> Log;
    const std::string& OpenPath() const { return path_; }  // empty while Closed
    State state() const { return state_; }
    int64_t position() const { return position_; }
    // What the transport readied, one line per call: "prepare PATH MS", "unprepare", and
    // "taken" when a start is of the readied file at its point. Kept apart from Log, whose
    // lines the readying does not change.
    std::vector<std::string> Readying;
    // The file and point readied now, if any.
    std::optional<std::pair<std::string, int64_t>> Readied() const { return readied_; }
    // The title the last start was given.
    const std::string& StartedTitle() const { return title_; }
    // The ReplayGain the last start was given.
    StreamFile::Gain StartedGain() const { return gain_; }

    // Called by the forwarding outputs.
    void Check(const std::string& path, std::function<void(const FileCheck::Result&)> done);
    void Cancel();
    bool Start(MediaStream& stream, const StreamFile& file, int64_t ms, bool paused);
    void Prepare(const StreamFile& file, int64_t ms);
    void Unprepare();
    void Pause();
    void Resume();
    void Stop();
    bool Queue(const StreamFile& next);
    void DropQueued();
    MediaStream::Availability Available() const;
    void WhenAvailable(std::function<void()> ready) { whenReady_ = std::move(ready); }

private:
    std::map<std::string, int64_t> lengths_;
    std::set<std::string> failing_;
    std::set<std::string> stalling_;
    std::string path_;
    std::string title_;
    StreamFile::Gain gain_ = StreamFile::Gain::Track;
    State state_ = State::Closed;
    int64_t position_ = 0;
    int64_t length_ = 0;
    int64_t now_ = 0;
    MediaStream* stream_ = nullptr;  // the stream that plays, until it stops
    std::optional<StreamFile> queued_;
    std::optional<std::pair<std::string, int64_t>> readied_;
    std::function<void()> whenReady_;
};
