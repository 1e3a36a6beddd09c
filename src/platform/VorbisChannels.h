#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Vorbis orders the speakers of its standard layouts its own way (front left, centre, front
// right, ...), and Opus's surround mapping follows it; the decoders give the wave order.
class VorbisChannels {
public:
    explicit VorbisChannels(unsigned channels);

    // The wave mask of the layout; 0 for mono, stereo and counts without a standard layout,
    // whose channels keep their places.
    uint32_t Mask() const { return mask_; }
    // The Vorbis channel that goes to wave channel out.
    unsigned From(unsigned out) const { return out < from_.size() && mask_ ? from_[out] : out; }
    // Interleaved frames in the Vorbis order rearranged in place.
    void ToWaveOrder(float* samples, size_t frames) const;

private:
    unsigned channels_;
    uint32_t mask_ = 0;
    std::array<uint8_t, 8> from_{};
};
