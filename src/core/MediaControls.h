#pragma once
#include "core/Settings.h"

#include <cstdint>
#include <functional>
#include <string>

// What the player shows of itself to the desktop's media controls.
struct MediaState {
    enum class Status : uint8_t { Stopped, Playing, Paused };
    Status status = Status::Stopped;
    int32_t entry = -1;        // the current entry, -1 with an empty list
    std::string listId;        // changes whenever the list does
    std::string path;          // the current entry's file
    std::string caption;       // as the window shows it
    std::string artist;        // from the entry's tags
    std::string album;
    int trackNumber = 0;       // 0: none
    std::string artUrl;        // a file:// URL of its picture; empty: none
    int64_t lengthMs = 0;      // 0 while unknown
    int64_t positionMs = 0;
    bool canPlay = false, canPause = false, canStop = false;
    bool canNext = false, canPrevious = false, canSeek = false;
    double volume = 0.0;       // 0 to 1, the louder channel
    RepeatMode repeat = RepeatMode::List;
    bool operator==(const MediaState&) const = default;
};

// The player's commands for remote controls; each runs what the matching button does and
// obeys the same enabled state.
class MediaControls {
public:
    virtual ~MediaControls() = default;
    virtual MediaState State() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void PlayPause() = 0;
    virtual void Stop() = 0;
    virtual void Next() = 0;
    virtual void Previous() = 0;
    // To a point of the current entry; outside its length the call does nothing.
    virtual void SeekTo(int64_t positionMs) = 0;
    // A playlist replaces the list, a media file becomes a list of one; either plays.
    virtual void Open(const std::string& path) = 0;
    // Both channels to one level, 0 to 1.
    virtual void SetVolume(double volume) = 0;
    // As the repeat menu's choice.
    virtual void SetRepeat(RepeatMode mode) = 0;
    virtual void Raise() = 0;
    virtual void Quit() = 0;
};

// The desktop side: a media-control service that publishes one player.
class MediaSession {
public:
    virtual ~MediaSession() = default;
    // Publishes the controls; false when the desktop cannot be reached.
    virtual bool Publish(MediaControls* controls) = 0;
    virtual void Withdraw() = 0;
    // The player's state may have changed; the session compares and tells its listeners.
    virtual void StateChanged() = 0;
    // The position jumped by a seek.
    virtual void Seeked(int64_t positionMs) = 0;
};
