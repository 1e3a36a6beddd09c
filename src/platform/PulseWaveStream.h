#pragma once
#include "core/MediaStream.h"
#include "platform/PcmSource.h"

#include <cstdint>
#include <memory>

// Plays plain PCM waves, and the coded music that decode opens, by writing their samples
// straight into a sound server stream on the process's one connection, so that a player of
// music holds neither GStreamer nor its plugins. It takes only files whose header facts give
// a PCM layout the server plays as it is, or a codec (where decode is given); the end comes
// from the server's drain.
std::unique_ptr<MediaStream> MakePulseWaveStream(OpenDecoder decode = {});

// The sound buffer and its period, as for the other files: a long period wakes the server
// and this process seldom while playing. The server sets its sink's latency to half of what
// the buffer holds beyond two periods; a buffer of only two periods would drive the sink at
// its shortest latency, some two thousand wake-ups a second.
constexpr int64_t kPcmBufferUs = 1000000;
constexpr int64_t kPcmPeriodUs = 250000;
