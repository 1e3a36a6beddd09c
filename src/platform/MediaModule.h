#pragma once
#include "core/LengthProbe.h"
#include "core/MediaBackend.h"
#include "core/MediaHeaders.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// GStreamer, with the forty-odd libraries it brings, lives in a module of its own that is
// loaded (and initialised) on a thread when a file first needs it, so that neither the start
// nor a player of plain waves waits for it or holds it. The module and the program are built
// together; the number below tells a stale module.
struct MediaModule {
    static constexpr int kVersion = 3;

    int version;
    std::unique_ptr<MediaBackend> (*makeMediaBackend)(MediaHeaders::FactsOfPath headerFacts);
    std::unique_ptr<LengthProbe> (*makeLengthProbe)();
    // Initialises GStreamer and scans its plugin registry; later calls return at once.
    void (*initGstreamer)();
};

// The module's one exported symbol.
#define QUINLET_MEDIA_ENTRY "QuinletMediaModule"
extern "C" const MediaModule* QuinletMediaModule();

// The file the build puts beside the program and the installation into its library folder.
#define QUINLET_MEDIA_FILE "quinlet-media.so"
