// Standard MIDI Files: the time of the last event, through the tempo map.
#include "core/MediaHeaders.h"

#include "core/ByteOrder.h"
#include "core/MediaHeadersLength.h"

#include <algorithm>
#include <vector>

using namespace ByteOrder;

namespace MediaHeaders {

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 bpm
// More ticks than any real file has; a sum past this is garbage, not music.
constexpr uint64_t kMaxTicks = uint64_t(1) << 36;

struct TempoChange {
    uint64_t tick;
    uint32_t microsPerQuarter;
};

// Reads events of one track chunk; false when the track is malformed.
class TrackReader {
public:
    explicit TrackReader(std::string_view track) : track_(track) {}

    bool Read(std::vector<TempoChange>& tempos, uint64_t& endTick)
    {
        uint64_t tick = 0;
        uint32_t status = 0;  // running status
        while (at_ < track_.size()) {
            uint32_t delta = 0;
            if (!Quantity(delta))
                return false;
            tick += delta;
            if (tick > kMaxTicks || at_ >= track_.size())
                return false;
            uint32_t byte = U8(track_, at_);
            if (byte >= 0x80) {
                ++at_;
            } else if (status == 0) {
                return false;  // data byte without a status to run on
            } else {
                byte = status;
            }
            if (byte == 0xFF) {
                if (at_ >= track_.size())
                    return false;
                const uint32_t type = U8(track_, at_++);
                uint32_t length = 0;
                if (!Quantity(length) || !Has(track_, at_, length))
                    return false;
                if (type == 0x51 && length == 3)
                    tempos.push_back({tick, Be24(track_, at_)});
                at_ += length;
                endTick = tick;
                if (type == 0x2F)
                    return true;  // end of track: what follows is not part of it
            } else if (byte == 0xF0 || byte == 0xF7) {
                uint32_t length = 0;
                if (!Quantity(length) || !Has(track_, at_, length))
                    return false;
                at_ += length;
                endTick = tick;
            } else if (byte >= 0xF0) {
                return false;  // system common and real-time messages have no place here
            } else {
                status = byte;
                const size_t length = (byte & 0xF0) == 0xC0 || (byte & 0xF0) == 0xD0 ? 1 : 2;
                if (!Has(track_, at_, length))
                    return false;
                at_ += length;
                endTick = tick;
            }
        }
        return true;  // no end-of-track event: the last event ends it
    }

private:
    // A variable-length quantity: at most four bytes.
    bool Quantity(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_ >= track_.size())
                return false;
            const uint32_t byte = U8(track_, at_++);
            value = value << 7 | (byte & 0x7F);
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }

    std::string_view track_;
    size_t at_ = 0;
};

}  // namespace

std::optional<int64_t> MidiLengthMs(std::string_view file)
{
    if (file.size() < 14 || file.substr(0, 4) != "MThd")
        return std::nullopt;
    const uint32_t headerSize = Be32(file, 4);
    if (headerSize < 6 || !Has(file, 8, headerSize))
        return std::nullopt;
    const uint32_t format = Be16(file, 8);
    const uint32_t trackCount = Be16(file, 10);
    const uint32_t division = Be16(file, 12);
    if (format > 1 || trackCount == 0 || division == 0)
        return std::nullopt;

    std::vector<TempoChange> tempos;
    uint64_t endTick = 0;
    uint32_t tracksRead = 0;
    uint64_t at = 8 + uint64_t(headerSize);
    while (tracksRead < trackCount && Has(file, at, 8)) {
        const std::string_view id = file.substr(at, 4);
        const uint32_t size = Be32(file, at + 4);
        if (!Has(file, at + 8, size))
            return std::nullopt;
        if (id == "MTrk") {
            uint64_t trackEnd = 0;
            if (!TrackReader(file.substr(at + 8, size)).Read(tempos, trackEnd))
                return std::nullopt;
            endTick = std::max(endTick, trackEnd);
            ++tracksRead;
        }
        at += 8 + uint64_t(size);  // chunks of other kinds are skipped
    }
    // Many files claim more tracks than they hold: the ones there make the music.
    if (tracksRead == 0)
        return std::nullopt;

    if (division & 0x8000) {
        // SMPTE time: frames per second (negated; 29 means 29.97) and ticks per frame.
        const int fps = -int(int8_t(division >> 8));
        const uint32_t ticksPerFrame = division & 0xFF;
        if (ticksPerFrame == 0 || (fps != 24 && fps != 25 && fps != 29 && fps != 30))
            return std::nullopt;
        // 29.97 frames a second are 30000 frames in 1001 seconds.
        const uint64_t frames = fps == 29 ? 30000 : uint64_t(fps);
        const uint64_t seconds = fps == 29 ? 1001 : 1;
        return ScaledMs(endTick, 1000 * seconds, frames * ticksPerFrame);
    }

    // Tempo events of all tracks form one map, applied in tick order. (GStreamer's parser
    // times a file with tempo changes at its last tempo; this follows the map.)
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    const uint64_t ticksPerQuarter = division;
    uint64_t micros = 0;  // up to tick
    uint64_t tick = 0;
    uint32_t tempo = kDefaultTempo;
    for (const TempoChange& change : tempos) {
        if (change.tick >= endTick)
            break;
        micros += (change.tick - tick) * tempo / ticksPerQuarter;
        tick = change.tick;
        tempo = change.microsPerQuarter;
    }
    micros += (endTick - tick) * tempo / ticksPerQuarter;
    return ScaledMs(micros, 1, 1000);
}

}  // namespace MediaHeaders
