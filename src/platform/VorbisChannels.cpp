#include "platform/VorbisChannels.h"

namespace {

struct Layout {
    uint32_t mask;
    std::array<uint8_t, 8> from;
};

// By channel count. Vorbis: 3 L C R; 4 FL FR BL BR; 5 FL C FR BL BR; 6 FL C FR BL BR LFE;
// 7 FL C FR SL SR BC LFE; 8 FL C FR SL SR BL BR LFE. Wave: FL FR FC LFE BL BR (FLC FRC) BC SL SR.
constexpr Layout kLayouts[] = {
    {0x007, {0, 2, 1}},
    {0x033, {0, 1, 2, 3}},
    {0x037, {0, 2, 1, 3, 4}},
    {0x03F, {0, 2, 1, 5, 3, 4}},
    {0x70F, {0, 2, 1, 6, 5, 3, 4}},
    {0x63F, {0, 2, 1, 7, 5, 6, 3, 4}},
};

} // namespace

VorbisChannels::VorbisChannels(unsigned channels) : channels_(channels)
{
    if (channels >= 3 && channels <= 8) {
        mask_ = kLayouts[channels - 3].mask;
        from_ = kLayouts[channels - 3].from;
    }
}

void VorbisChannels::ToWaveOrder(float* samples, size_t frames) const
{
    if (!mask_ || channels_ == 4)
        return;
    std::array<float, 8> frame{};
    for (size_t i = 0; i < frames; ++i, samples += channels_) {
        for (unsigned c = 0; c < channels_; ++c)
            frame[c] = samples[c];
        for (unsigned c = 0; c < channels_; ++c)
            samples[c] = frame[from_[c]];
    }
}
