#pragma once
#include <cstdint>
#include <string>

// One media stream that can be opened, played, paused and sought.
// Positions are milliseconds from the start of the stream.
class MediaBackend {
public:
    enum class State { Closed, Stopped, Playing, Paused };

    virtual ~MediaBackend() = default;

    // Opens and prerolls the file, waiting a bounded time; false on any failure,
    // after which the backend is closed.
    virtual bool open(const std::string& path) = 0;
    virtual void close() = 0;
    // Starts playing from the current position and returns at once.
    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops playing and keeps the position.
    virtual void stop() = 0;
    // Moves to the position; a playing stream stops there.
    virtual void seek(int64_t ms) = 0;
    virtual int64_t position() const = 0;
    virtual int64_t length() const = 0;
    // Stopped once the end of the stream has been reached.
    virtual State state() const = 0;
    // The title of the window a video plays in, for the files opened from now on; empty
    // for the file's name.
    virtual void setTitle(const std::string& title) { (void)title; }
    // Why the last open failed, in words for the user; empty when not known.
    virtual std::string errorText() const { return {}; }
};
