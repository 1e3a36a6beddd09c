#pragma once
#include "core/WaveOut.h"

#include <memory>

// The default sink of the PulseAudio server (or PipeWire's pulse server), on the process's
// one connection (PulseConnection), which starts on first use and comes back with the
// server. One at a time: it takes the connection's sink and server events.
std::unique_ptr<WaveOut> MakePulseVolume();
