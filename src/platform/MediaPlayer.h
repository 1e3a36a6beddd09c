#pragma once
#include "platform/MediaBackend.h"

#include <cstdint>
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

private:
    void RequireOpen() const;

    std::unique_ptr<MediaBackend> backend_;
    bool open_ = false;
};
