#pragma once
#include <cstdint>
#include <functional>
#include <string>

// One media stream that can be opened, played, paused and sought.
// Positions are milliseconds from the start of the stream.
class MediaBackend {
public:
    enum class State { Closed, Stopped, Playing, Paused };

    virtual ~MediaBackend() = default;

    // Opens the file, waiting a bounded time to know whether it plays; false on any failure,
    // after which the backend is closed.
    virtual bool open(const std::string& path) = 0;
    // The same without waiting: done runs with the outcome, at once when it is known at once,
    // else later from the event loop. A close or another open before then drops it.
    virtual void openAsync(const std::string& path, std::function<void(bool opened)> done)
    {
        done(open(path));
    }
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

    // Runs from the event loop when a playing stream has ended by itself (its end, or an
    // error while playing), so that nobody needs to poll for it.
    std::function<void()> onEnded;
};
