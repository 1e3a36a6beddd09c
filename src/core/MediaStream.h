#pragma once
#include "core/MediaHeaders.h"
#include "core/MediaTags.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The open file as the transport knows it, handed to a stream when it starts.
struct StreamFile {
    std::string path;
    // The entry's caption, for the sound server's list of streams and a video window's
    // title; empty for the file's name.
    std::string title;
    std::optional<MediaHeaders::Facts> facts;  // from the headers, when they settle the file
    int64_t lengthMs = 0;                      // 0 while unknown
    // The loudness the file's ReplayGain tags ask for, by track or by album, never past the
    // peak they give; none for the file as it is.
    enum class Gain { Track, Album, None };
    Gain gain = Gain::Track;
    bool video = false;  // it shows pictures
};

// Why a stream stopped before its end.
struct StreamFailure {
    // The sound output went away (the sound server stopped or restarted): the same file
    // plays again from where it was once the output is back.
    bool outputLost = false;
    std::string why;  // in words for the user's log
};

// One way of playing files. It streams one file at a time from a position and holds
// nothing while it does not stream, but what Prepare readied: no "opened, stopped" state of
// its own, which the transport (MediaPlayer) keeps. Every call comes from the GUI thread and returns at once;
// the outcomes come back from the GUI thread's event loop. After Stop, or once destroyed,
// nothing of the stream that was runs again, on any thread.
class MediaStream {
public:
    enum class Availability { Ready, Coming, Never };

    virtual ~MediaStream() = default;

    // Whether this way plays the file at all, from what the transport knows of it.
    virtual bool Takes(const StreamFile& file) const = 0;
    // Coming while what it needs loads; whenReady then runs once from the event loop, once
    // it is Ready or Never. A later call replaces an earlier whenReady.
    virtual Availability Available() = 0;
    virtual void WhenAvailable(std::function<void()> whenReady) = 0;

    // Starts the file at positionMs, paused or playing; any stream before it goes first.
    // False when it cannot serve the file now (no sound server, a layout it does not take):
    // the transport tries the next way.
    virtual bool Start(const StreamFile& file, int64_t positionMs, bool paused) = 0;
    // Readies the file at positionMs where this way can, so that a Start of the same file
    // there only has to let it go; nothing is heard and nothing wakes while it waits. A later
    // Prepare replaces it; Start takes it or lets it go, Unprepare and Stop let it go.
    virtual void Prepare(const StreamFile& file, int64_t positionMs)
    {
        (void)file;
        (void)positionMs;
    }
    virtual void Unprepare() {}
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Where the stream is heard, in milliseconds from the file's start.
    virtual int64_t Position() const = 0;
    virtual void Stop() = 0;
    // Plays next straight after the file it streams, without a gap, where this way can; false
    // where it cannot (the transport then starts next after the end, as any file). A later
    // Queue replaces it; Stop and Start drop it.
    virtual bool Queue(const StreamFile& next)
    {
        (void)next;
        return false;
    }
    // Whether Queue can do anything here, before the next file is looked at.
    virtual bool Gapless() const { return false; }
    // Nothing follows the file it streams after all; a file already heard stays.
    virtual void DropQueued() {}

    // From the event loop: the stream played to its end, or stopped before it.
    std::function<void()> onEnded;
    // From the event loop: the queued file is heard now, and Position() counts from its start.
    std::function<void()> onAdvanced;
    std::function<void(const StreamFailure& failure)> onFailed;
    // From the event loop: a stream from a server (a radio) names what it sends now.
    std::function<void(const MediaTags& tags)> onTags;
};

// Finds out whether a file the headers do not settle plays, and how long it is, by trying.
class FileCheck {
public:
    struct Result {
        bool plays = false;
        int64_t lengthMs = 0;  // 0 while unknown
        std::string why;       // why it does not play, in words for the user
        bool video = false;    // it shows pictures
    };
    virtual ~FileCheck() = default;
    // done runs once, from the event loop; a later Check or a Cancel drops an earlier one.
    virtual void Check(const std::string& path, std::function<void(const Result& result)> done) = 0;
    virtual void Cancel() = 0;
};

// What the transport plays through: built by the platform, handed in by tests as fakes.
struct MediaOutputs {
    MediaHeaders::FactsOfPath headerFacts;  // none: every file is checked
    std::unique_ptr<FileCheck> check;       // none: a file the headers do not settle fails
    std::vector<std::unique_ptr<MediaStream>> streams;  // in order of preference
};
