#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The system's output volume as one 32-bit word: the low 16 bits are the left channel, the
// high 16 bits the right one, each 0 (silent) to 65535 (full).
class WaveOut {
public:
    // Result codes of SetVolume.
    static constexpr int kNoError = 0;
    static constexpr int kBadDeviceId = 2;  // a sound server, but no output device on it
    static constexpr int kInvalidHandle = 5;
    static constexpr int kNoDriver = 6;  // no sound server reachable
    static constexpr int kNoMemory = 7;
    static constexpr int kNotSupported = 8;  // the device has no volume control

    virtual ~WaveOut() = default;
    // The last known volume; returns at once.
    virtual uint32_t GetVolume() = 0;
    // Asks for a new volume; returns at once with one of the codes above.
    virtual int SetVolume(uint32_t word) = 0;

    // Runs from the event loop when the volume that GetVolume reads has changed, so that a
    // display follows the system without polling. Changes are watched from the first
    // GetVolume on.
    std::function<void()> onChanged;
};

// Where a sink channel sits, as far as the two channels of the word go.
enum class Speaker : uint8_t { Left, Right, Other };

// The sink's channel volumes for a word, with `norm` standing for 100 %: a sink of one
// channel gets the average, left and right channels their own value, any other channel the
// louder of the two.
std::vector<uint32_t> ChannelVolumes(uint32_t word, const std::vector<Speaker>& channels,
                                     uint32_t norm);

// The word that a sink's channel volumes show: the loudest channel on each side (a side the
// sink lacks reads like the other); volumes above `norm` read as full.
uint32_t VolumeWord(const std::vector<uint32_t>& volumes, const std::vector<Speaker>& channels,
                    uint32_t norm);
