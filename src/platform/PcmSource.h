#pragma once
#include "core/MediaHeaders.h"
#include "core/MediaStream.h"
#include "platform/PcmDecoder.h"

#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The samples of one file, in the order the sound server plays them, from a start point on.
class PcmSource {
public:
    virtual ~PcmSource() = default;
    // Up to bytes (whole frames) into out; 0 at the end, or once the file cannot be read further.
    virtual size_t Read(void* out, size_t bytes) = 0;
};

// A file opened for the server's stream: the samples, how they lie, and where they start.
struct PcmOpened {
    std::unique_ptr<PcmSource> source;
    pa_sample_spec spec{};
    pa_channel_map map{};
    int64_t startMs = 0;    // where the first sample lies in the file
    bool atEnd = false;     // the start is at or past the end: nothing to play
    bool unreadable = false;  // a wave whose file cannot be opened
};

// Whether the stream takes the file: a plain PCM wave whose samples the server plays as they
// lie, or coded music that a decoder turns into floats (where there are decoders).
bool PcmTakes(const StreamFile& file, bool decoders);
// Opens the file at positionMs; nullopt when it is not one for the stream (or its decoder
// does not open it).
std::optional<PcmOpened> OpenPcm(const StreamFile& file, int64_t positionMs, const OpenDecoder& decode);
// The factor the ReplayGain tags ask for, never past their peak; 1 without tags or gain.
float GainFactor(const GainTags& tags, StreamFile::Gain gain);
