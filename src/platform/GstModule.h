#pragma once
#include "core/LengthProbe.h"
#include "core/MediaHeaders.h"
#include "core/MediaStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// GStreamer, with the forty-odd libraries it brings, lives in a module of its own that is
// loaded (and initialised) on a thread when a file first needs it, so that neither the start
// nor a player of plain waves waits for it or holds it. The module and the program are built
// together; the number below tells a stale module.

// The sinks a stream plays into: empty for the desktop's own; "fakesink" for a clocked
// fakesink; anything else is a gst-launch description of a bin. Tests name theirs here.
struct GstSinks {
    std::string audio;
    std::string video;
};

struct GstModule {
    static constexpr int kVersion = 4;

    int version;
    // The way every format plays (playbin), and the check of a file the headers do not settle.
    std::unique_ptr<MediaStream> (*makeStream)(const GstSinks& sinks);
    std::unique_ptr<FileCheck> (*makeFileCheck)();
    std::unique_ptr<LengthProbe> (*makeLengthProbe)();
    // Initialises GStreamer and scans its plugin registry; later calls return at once.
    void (*initGstreamer)();
};

// The module's one exported symbol.
#define QUINLET_GST_ENTRY "QuinletGstModule"
extern "C" const GstModule* QuinletGstModule();

// The file the build puts beside the program and the installation into its library folder.
#define QUINLET_GST_FILE "quinlet-gstreamer.so"
