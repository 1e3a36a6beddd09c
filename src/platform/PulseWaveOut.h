#pragma once
#include "core/WaveOut.h"

#include <memory>

// The default sink of the PulseAudio server (or PipeWire's pulse server). The connection
// starts on first use, runs on a thread of its own and comes back with the server.
std::unique_ptr<WaveOut> MakePulseWaveOut();
