#pragma once
#include "core/MediaBackend.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum TMPDeviceTypes {
    dtAutoSelect, dtAVIVideo, dtCDAudio, dtDAT, dtDigitalVideo, dtMMMovie, dtOther,
    dtOverlay, dtScanner, dtSequencer, dtVCR, dtVideodisc, dtWaveAudio
};

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

// Bit numbers of the enabled set.
enum TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack };
using TButtonSet = unsigned;
constexpr TButtonSet Bit(TMPBtnType b) { return 1u << b; }

// The device verbs the player is written against, over one MediaBackend.
// Errors are raised as EQuinletError, as the device would report them.
class MediaPlayer {
public:
    explicit MediaPlayer(std::unique_ptr<MediaBackend> backend);
    ~MediaPlayer();

    std::string FileName;
    // The caption a video window shows; empty for the file's name.
    std::string Title;
    TMPDeviceTypes DeviceType = dtAutoSelect;
    TButtonSet EnabledButtons = 0;

    // Closes first if open; any failure raises an error and leaves the device closed.
    void Open();
    // The same without waiting for the file: done runs once the outcome is known (at once,
    // or later from the event loop) with an empty text, or with the error Open would raise.
    // A named device type fails at once by raising, as in Open. A Close or another open
    // before done runs drops it.
    void OpenAsync(std::function<void(const std::string& error)> done);
    void Close();
    void Play();
    void Stop();
    void PauseOnly();
    int32_t Position() const;
    void SetPosition(int32_t ms);
    int32_t Length() const;
    int32_t Start() const;
    TMPModes Mode() const;
    void SetTimeFormatMilliseconds();
    bool IsOpen() const { return open_; }
    // Runs from the event loop when a playing file has ended by itself.
    void SetOnEnded(std::function<void()> onEnded);

private:
    void RequireOpen() const;

    void RequireAutoSelect() const;
    std::string FailureText() const;

    std::unique_ptr<MediaBackend> backend_;
    bool open_ = false;
    bool pending_ = false;  // an OpenAsync waits for its answer
    unsigned opening_ = 0;  // counts opens, so that a dropped one's answer is ignored
};
