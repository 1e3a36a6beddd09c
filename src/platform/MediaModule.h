#pragma once
#include "core/LengthProbe.h"
#include "core/MediaBackend.h"
#include "core/MediaHeaders.h"
#include "core/WaveOut.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// GStreamer and PulseAudio, with the forty-odd libraries they bring, live in a module of
// their own that is loaded once the window is up, so the start does not wait for them.
// The module and the program are built together; the number below tells a stale module.
struct MediaModule {
    static constexpr int kVersion = 2;

    int version;
    std::unique_ptr<MediaBackend> (*makeMediaBackend)(MediaHeaders::FactsOfPath headerFacts);
    std::unique_ptr<LengthProbe> (*makeLengthProbe)();
    std::unique_ptr<WaveOut> (*makeWaveOut)();
    // Initialises GStreamer and scans its plugin registry; later calls return at once.
    void (*initGstreamer)();
};

// The module's one exported symbol.
#define QUINLET_MEDIA_ENTRY "QuinletMediaModule"
extern "C" const MediaModule* QuinletMediaModule();

// The file the build puts beside the program and the installation into its library folder.
#define QUINLET_MEDIA_FILE "quinlet-media.so"
