#pragma once
#include "core/MediaBackend.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A media device without GStreamer, driven by a clock the test advances.
//
//     FakeMediaBackend media;
//     media.SetLength("/music/a.wav", 3000);
//     media.FailOpen("/music/broken.mid");
//     platform.makeMediaBackend = media.Factory();   // or MediaPlayer(media.Handle())
//     ...                                            // the code under test opens and plays
//     media.Advance(1000);                           // a second of playing
//     EXPECT_EQ(media.position(), 1000);
//     EXPECT_EQ(media.Calls.play, 1);
//
// Every backend that Factory() or Handle() makes forwards to this one object, so the
// fake outlives them and stands for the program's one device. It can also be used
// directly as a MediaBackend.
//
// Behaviour: open of a path in FailOpen, or of any path when OpenFails is set, fails and
// leaves the stream Closed; any other path opens Stopped at 0 with the length given by
// SetLength (DefaultLength otherwise). Advance moves a Playing stream on; reaching the
// length parks it Stopped at the length, as the end of a file does. play at the end
// stops at once; play of a path in DoesNotPlay stays Stopped. seek clamps to
// [0, length] and leaves a playing or paused stream Stopped there. Calls on a Closed
// stream are counted and logged but change nothing.
class FakeMediaBackend : public MediaBackend {
public:
    // Set-up.
    void SetLength(const std::string& path, int64_t ms) { lengths_[path] = ms; }
    void FailOpen(const std::string& path) { failing_.insert(path); }
    void DoesNotPlay(const std::string& path) { stalling_.insert(path); }
    int64_t DefaultLength = 60000;
    bool OpenFails = false;  // every open fails, as with no usable media system
    // Called at every open, before it succeeds or fails: for a test that looks at the
    // program's state at that moment.
    std::function<void(const std::string& path)> OnOpen;

    // The clock: milliseconds of playing time pass.
    void Advance(int64_t ms);
    int64_t Now() const { return now_; }

    // The length a measuring of the file gives without opening it: what an open would
    // report, or nothing for a file that does not open. Safe from other threads while the
    // set-up does not change.
    std::optional<int64_t> MeasuredLength(const std::string& path) const;

    // Makers of backends that forward to this fake.
    std::function<std::unique_ptr<MediaBackend>()> Factory();
    std::unique_ptr<MediaBackend> Handle();

    // What happened.
    struct Counts {
        int open = 0, openFailed = 0, close = 0, play = 0, pause = 0, stop = 0, seek = 0;
        int made = 0;  // backends made by Factory() or Handle()
    };
    Counts Calls;
    // One line per call: "open PATH", "open-failed PATH", "close", "play", "pause",
    // "stop", "seek MS" (the value asked for).
    std::vector<std::string> Log;
    const std::string& OpenPath() const { return path_; }  // empty while Closed

    // MediaBackend.
    bool open(const std::string& path) override;
    void close() override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(int64_t ms) override;
    int64_t position() const override { return position_; }
    int64_t length() const override { return state_ == State::Closed ? 0 : length_; }
    State state() const override { return state_; }
    std::string errorText() const override { return error_; }

private:
    void Reset();

    std::map<std::string, int64_t> lengths_;
    std::set<std::string> failing_;
    std::set<std::string> stalling_;
    std::string path_;
    std::string error_;
    State state_ = State::Closed;
    int64_t position_ = 0;
    int64_t length_ = 0;
    int64_t now_ = 0;
};
