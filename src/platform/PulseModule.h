#pragma once
#include "core/MediaHeaders.h"
#include "core/MediaStream.h"
#include "core/WaveOut.h"
#include "platform/PcmDecoder.h"

#include <memory>

// The sound server's library alone, in a module of its own: the volume and the player of
// plain PCM waves. It is loaded once the window is up; GStreamer (GstModule.h) comes only
// for the files that need it. The number below tells a stale module.
struct PulseModule {
    static constexpr int kVersion = 3;

    int version;
    // The default sink's left and right volume.
    std::unique_ptr<WaveOut> (*makeVolume)();
    // Plain PCM waves, and the music decode opens, straight into a sound server stream.
    std::unique_ptr<MediaStream> (*makeWaveStream)(OpenDecoder decode);
    // Connects to the sound server, so that the first Play finds it ready.
    void (*warmUp)();
};

#define QUINLET_PULSE_ENTRY "QuinletPulseModule"
extern "C" const PulseModule* QuinletPulseModule();
#define QUINLET_PULSE_FILE "quinlet-pulseaudio.so"
