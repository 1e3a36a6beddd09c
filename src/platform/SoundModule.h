#pragma once
#include "core/MediaHeaders.h"
#include "core/MediaStream.h"
#include "core/WaveOut.h"
#include "platform/PcmBackend.h"

#include <memory>

// The sound server's library alone, in a module of its own: the volume and the player of
// plain PCM waves. It is loaded once the window is up; GStreamer (MediaModule.h) comes only
// for the files that need it. The number below tells a stale module.
struct SoundModule {
    static constexpr int kVersion = 1;

    int version;
    std::unique_ptr<WaveOut> (*makeWaveOut)();
    // The old wave player, which the wave stream below replaces: nullptr.
    std::unique_ptr<PcmBackend> (*makePcmBackend)(MediaHeaders::FactsOfPath headerFacts);
    // Connects to the sound server for playing, so that the first Play finds it ready.
    void (*warmUp)();
    // Plain PCM waves straight into a sound server stream.
    std::unique_ptr<MediaStream> (*makeWaveStream)();
};

#define QUINLET_SOUND_ENTRY "QuinletSoundModule"
extern "C" const SoundModule* QuinletSoundModule();
#define QUINLET_SOUND_FILE "quinlet-sound.so"
