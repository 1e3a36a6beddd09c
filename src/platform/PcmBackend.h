#pragma once
#include "core/MediaBackend.h"

// A backend for plain PCM waves only, which plays them without a decoder. It can find
// itself without a sound server, and then the caller plays the file another way.
class PcmBackend : public MediaBackend {
public:
    // False when the sound server cannot be reached (a new attempt starts).
    virtual bool reachable() = 0;
};
