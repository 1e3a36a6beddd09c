#pragma once
#include "core/MediaStream.h"

#include <cstdint>
#include <memory>

// Plays plain PCM waves by writing their samples straight into a sound server stream on the
// process's one connection, so that a player of waves holds neither GStreamer nor its
// plugins. It takes only files whose header facts give a PCM layout the server plays as it
// is; the end comes from the server's drain.
std::unique_ptr<MediaStream> MakePulseWaveStream();

// The sound buffer and its period, as for the other files: a long period wakes the server
// and this process seldom while playing.
constexpr int64_t kPcmBufferUs = 500000;
constexpr int64_t kPcmPeriodUs = 250000;
