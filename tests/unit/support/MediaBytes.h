#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Media files built byte by byte for the tests.

struct WavSpec {
    uint16_t format = 1;  // 1 PCM, 6 A-law, 0xFFFE extensible (PCM subformat)
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t frames = 44100;
    std::optional<uint32_t> fact = std::nullopt;      // a fact chunk with this sample count
    std::optional<uint32_t> dataSize = std::nullopt;  // declared instead of the real size
    bool listBeforeData = false;       // a LIST chunk of odd size between fmt and data
    uint32_t channelMask = 3;          // of an extensible file: front left and right
};
std::string WavBytes(const WavSpec& spec);

// One track of a Standard MIDI File, event by event.
class MidiTrack {
public:
    MidiTrack& Raw(uint32_t delta, const std::string& bytes);
    MidiTrack& Tempo(uint32_t delta, uint32_t microsPerQuarter);
    MidiTrack& End(uint32_t delta = 0);
    const std::string& Events() const { return events_; }

private:
    std::string events_;
};
std::string MidiBytes(uint16_t format, uint16_t division, const std::vector<MidiTrack>& tracks);
std::string Quantity(uint32_t value);

// A RIFF CDXA file (video CD) that holds the program stream in mode 2 form 2 sectors.
std::string CdxaBytes(const std::string& programStream);
