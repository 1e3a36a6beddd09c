#pragma once
#include "core/MediaHeaders.h"
#include "platform/PcmBackend.h"

#include <cstdint>
#include <memory>

// Plays plain PCM waves by writing their samples straight into a sound server stream, so that
// a player of waves holds neither GStreamer nor its plugins. A stream exists only while the
// file plays or pauses, as with every backend; a seek or a stop lets it go, and Play makes a
// new one at the position. The end comes from the server's drain, through the event loop.
// open() takes only files whose headers give a PCM layout the server plays as it is.
std::unique_ptr<PcmBackend> MakePulsePcmBackend(MediaHeaders::FactsOfPath headerFacts);

// The sound buffer and its period, as for the other files: a long period wakes the server
// and this process seldom while playing.
constexpr int64_t kPcmBufferUs = 500000;
constexpr int64_t kPcmPeriodUs = 250000;
