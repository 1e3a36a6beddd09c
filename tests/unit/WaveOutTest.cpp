/*
 * Checks the conversion between a volume word, with the left side in its low 16 bits and the right
 * in its high 16, and a list of volumes per channel. ChannelVolumes spreads a word over a sink's
 * speakers and VolumeWord reads such a list back.
 */
#include "core/WaveOut.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t Norm = 0x10000;  // a sound server's 100 %
constexpr uint32_t Word(uint32_t left, uint32_t right) { return left | (right << 16); }
const std::vector<Speaker> Stereo = {Speaker::Left, Speaker::Right};

TEST(WaveOutVolumes, EveryChannelValueComesBackUnchanged)
{
    // The right side counts down as the left counts up, so both meet all 65536 values.
    for (uint32_t v = 0; v <= 65535; ++v) {
        const uint32_t word = Word(v, 65535 - v);
        const std::vector<uint32_t> volumes = ChannelVolumes(word, Stereo, Norm);
        ASSERT_EQ(VolumeWord(volumes, Stereo, Norm), word) << v;
    }
}

TEST(WaveOutVolumes, TheEndsAreSilenceAndOneHundredPercent)
{
    EXPECT_EQ(ChannelVolumes(Word(0, 65535), Stereo, Norm), (std::vector<uint32_t>{0, Norm}));
    // Louder than 100 % (a server allows it) reads as full.
    EXPECT_EQ(VolumeWord({3 * Norm / 2, Norm / 2}, Stereo, Norm), Word(65535, 32768));
}

TEST(WaveOutVolumes, AMonoSinkGetsTheAverageAndShowsItOnBothSides)
{
    const std::vector<Speaker> mono = {Speaker::Other};
    EXPECT_EQ(ChannelVolumes(Word(0, 65535), mono, Norm), (std::vector<uint32_t>{Norm / 2}));
    EXPECT_EQ(ChannelVolumes(Word(20000, 20000), mono, Norm)[0],
              ChannelVolumes(Word(20000, 20000), Stereo, Norm)[0]);
    // A quarter of Norm is 16383.75 on the 65535 scale, so 16384 needs rounding, not cutting.
    EXPECT_EQ(VolumeWord({Norm / 4}, mono, Norm), Word(16384, 16384));
}

TEST(WaveOutVolumes, SurroundChannelsFollowTheLouderSide)
{
    const std::vector<Speaker> surround = {Speaker::Left,  Speaker::Right, Speaker::Other,
                                           Speaker::Other, Speaker::Other, Speaker::Other};
    const auto volumes = ChannelVolumes(Word(16384, 49152), surround, Norm);
    // 49152 scales to 49152.75 and so to 49153, while 16384 scales to 16384.25 and stays.
    EXPECT_EQ(volumes, (std::vector<uint32_t>{16384, 49153, 49153, 49153, 49153, 49153}));
    // Reading back takes the front pair, whatever the others hold.
    EXPECT_EQ(VolumeWord({100, 200, Norm, Norm, 0, 0}, surround, Norm), Word(100, 200));
}

TEST(WaveOutVolumes, SinksWithoutAFrontPairReadTheirLoudestOrOneSide)
{
    const std::vector<Speaker> aux = {Speaker::Other, Speaker::Other};
    EXPECT_EQ(VolumeWord({Norm / 4, Norm / 2}, aux, Norm), Word(32768, 32768));
    const std::vector<Speaker> leftOnly = {Speaker::Left, Speaker::Other};
    // The left channel alone gives both sides here, although the other one is louder.
    EXPECT_EQ(VolumeWord({Norm / 4, Norm}, leftOnly, Norm), Word(16384, 16384));
    EXPECT_EQ(VolumeWord({}, {}, Norm), 0u);
}

} // namespace
