#pragma once
#include "core/MediaBackend.h"

// A backend for plain PCM waves only, which plays them without a decoder. It can find
// itself without a sound server, and then the caller plays the file another way.
class PcmBackend : public MediaBackend {
public:
    // False when the sound server cannot be reached (a new attempt starts).
    virtual bool reachable() = 0;

    // Runs from the event loop when a Play found no sound server before its stream was made:
    // the file stands stopped at its position, for the caller to play another way. Without
    // it, such a Play fails as an end would.
    std::function<void()> onUnreachable;
};
