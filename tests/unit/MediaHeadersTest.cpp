#include "core/MediaHeaders.h"
#include "core/MediaHeadersLength.h"
#include "platform/FileHeadTail.h"
#include "core/MediaPlayer.h"
#include "platform/GstFileCheck.h"
#include "platform/GstMediaStream.h"
#include "support/CoreApplication.h"
#include "support/EventLoop.h"
#include "support/MediaBytes.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>

// Lengths read from headers against the lengths the playing backend reports for the same
// files, and the readers' answers to broken input.

namespace {

using MediaHeaders::LengthMs;

// Two quarter notes at 120 bpm, then tempo 240 bpm from tick 960 (set in the tempo track)
// while the notes in the other track run on with running status to tick 2160:
// 1.0 s + 1200 ticks at 0.25 s a quarter = 1.625 s.
std::string TwoTrackMidi()
{
    MidiTrack tempo;
    tempo.Tempo(0, 500000).Tempo(960, 250000).End(0);
    MidiTrack notes;
    notes.Raw(0, std::string("\xC0\x00", 2))
        .Raw(0, "\x90\x3C\x64")
        .Raw(480, std::string("\x3C\x00", 2))  // running status, velocity 0: note off
        .Raw(0, "\x40\x64")
        .Raw(1440, std::string("\x40\x00", 2))
        .End(240);
    return MidiBytes(1, 480, {tempo, notes});
}

// Format 1 with one tempo and two note tracks of different lengths, the second one with
// running status: 1920 ticks at 0.4 s a quarter = 1.6 s.
std::string ThreeTrackMidi()
{
    MidiTrack tempo;
    tempo.Tempo(0, 400000).End(0);
    MidiTrack shorter;
    shorter.Raw(0, "\x90\x3C\x64").Raw(960, "\x80\x3C\x40").End(0);
    MidiTrack longer;
    longer.Raw(0, "\x91\x30\x64")
        .Raw(960, std::string("\x30\x00", 2))
        .Raw(0, "\x34\x64")
        .Raw(900, std::string("\x34\x00", 2))
        .End(60);
    return MidiBytes(1, 480, {tempo, shorter, longer});
}

// Format 0: 960 ticks at 0.6 s a quarter, a slower tempo (1 s a quarter) for 240 more,
// and a held note ended by the end of the track: 1.2 s + 0.5 s = 1.7 s.
std::string TempoChangeMidi()
{
    MidiTrack track;
    track.Tempo(0, 600000)
        .Raw(0, "\x90\x3C\x64")
        .Raw(480, "\x40\x64")
        .Tempo(480, 1000000)
        .Raw(0, std::string("\x3C\x00", 2))
        .End(240);
    return MidiBytes(0, 480, {track});
}

// 25 frames a second of 40 ticks: a millisecond a tick; 2500 ticks.
std::string SmpteMidi()
{
    MidiTrack track;
    track.Raw(0, "\x90\x3C\x64").Raw(2500, "\x80\x3C\x40").End(0);
    return MidiBytes(0, uint16_t(0xE728), {track});
}

class MediaHeadersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureCoreApplication();
        dir_ = new TempDir;
        const std::string script =
            "import sys; sys.path.insert(0, '" QUINLET_SOURCE_DIR "/tests/system'); import media; "
            "d = sys.argv[1]; media.make_midi(d + '/tune.mid'); "
            "media.make_avi(d + '/clip.avi', 3.0); media.make_avi(d + '/short.avi', 1.0); "
            "media.make_mpg(d + '/clip.mpg', 3.0); media.make_mpg(d + '/short.mpg', 1.0); "
            "media.make_mpg(d + '/long.mpg', 7.3); media.make_mpg(d + '/vcd.dat', 2.0)";
        const std::string command = "python3 -c \"" + script + "\" '" + dir_->Path() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << "could not generate the test media";
        dir_->Write("cdxa.dat", CdxaBytes(ReadAll(File("vcd.dat"))));
        dir_->Write("cdxa-long.dat", CdxaBytes(ReadAll(File("long.mpg"))));
    }

    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    static std::string File(const std::string& name) { return dir_->File(name); }

    static std::optional<int64_t> HeaderLength(const std::string& path)
    {
        const FileRead read = ReadHeadTail(path, MediaHeaders::kHeadBytes, MediaHeaders::kTailBytes);
        if (read.status != FileRead::Status::Ok)
            return std::nullopt;
        return LengthMs(read.sample);
    }

    // The length the player reports once it has played the file to its end, which is where
    // it corrects an estimated length.
    static std::optional<int64_t> PlayedLength(const std::string& path)
    {
        MediaOutputs outputs;
        outputs.check = std::make_unique<GstFileCheck>();
        outputs.streams.push_back(std::make_unique<GstMediaStream>(GstSinks{"fakesink", "fakesink"}));
        MediaPlayer player(std::move(outputs));
        bool ended = false;
        player.SetOnEnded([&] { ended = true; });
        player.FileName = path;
        try {
            player.Open();
        } catch (const std::exception&) {
            return std::nullopt;
        }
        player.SetPosition(std::max<int32_t>(player.Length() - 300, 0));
        player.Play();
        if (!RunUntil([&] { return ended; }, 15000))
            return std::nullopt;
        return player.Length();
    }

    static inline TempDir* dir_ = nullptr;
};

TEST_F(MediaHeadersTest, LengthMatchesWhatPlaybackReports)
{
    struct Case {
        const char* file;
        std::string bytes;             // written first unless empty
        std::optional<int64_t> exact;  // what the header says, where it is worked out by hand
        bool played = true;            // the backend's length is compared
    };
    // GStreamer's MIDI parser times the whole file at its last tempo (1125 and 2500 ms for
    // the two files with tempo changes) and does not play SMPTE division at all; there the
    // header's length is the one the file's tempo map gives.
    const Case cases[] = {
        {"tone.wav", WavBytes({.frames = 110250}), 2500},
        {"mono8.wav", WavBytes({.channels = 1, .rate = 8000, .bits = 8, .frames = 9872}), 1234},
        {"extensible.wav", WavBytes({.format = 0xFFFE, .rate = 48000, .bits = 24, .frames = 72000}), 1500},
        {"alaw.wav", WavBytes({.format = 6, .channels = 1, .rate = 8000, .bits = 8, .frames = 16000,
                               .fact = 16000}), 2000},
        {"list.wav", WavBytes({.frames = 44100, .listBeforeData = true}), 1000},
        {"unfinished.wav", WavBytes({.frames = 88200, .dataSize = 0xFFFFFFFF}), 2000},
        {"two-tracks.mid", TwoTrackMidi(), 1625, false},
        {"tempo-change.mid", TempoChangeMidi(), 1700, false},
        {"smpte.mid", SmpteMidi(), 2500, false},
        {"three-tracks.mid", ThreeTrackMidi(), 1600},
        {"tune.mid", "", 4000},
        {"clip.avi", "", 3000},
        {"short.avi", "", 1000},
        {"clip.mpg", "", std::nullopt},
        {"short.mpg", "", std::nullopt},
        {"long.mpg", "", std::nullopt},  // longer than head and tail together
        {"vcd.dat", "", std::nullopt},
        {"cdxa.dat", "", std::nullopt},
        {"cdxa-long.dat", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = c.bytes.empty() ? File(c.file) : dir_->Write(c.file, c.bytes);
        const std::optional<int64_t> header = HeaderLength(path);
        ASSERT_TRUE(header.has_value());
        if (c.exact) {
            EXPECT_EQ(*header, *c.exact);
        }
        if (!c.played)
            continue;
        const std::optional<int64_t> played = PlayedLength(path);
        ASSERT_TRUE(played.has_value()) << "the backend did not play it";
        EXPECT_NEAR(double(*header), double(*played), 100.0);
    }
}

TEST_F(MediaHeadersTest, CompressedWaveWithAFactChunkCountsItsSamples)
{
    // IMA ADPCM: the byte rate only estimates; the fact chunk counts the samples.
    WavSpec spec{.format = 0x11, .channels = 1, .rate = 8000, .bits = 4, .frames = 1000, .fact = 24000};
    EXPECT_EQ(LengthMs(WavBytes(spec)), 3000);
    spec.fact.reset();
    EXPECT_EQ(LengthMs(WavBytes(spec)), std::nullopt) << "no exact length without a fact chunk";
}

TEST_F(MediaHeadersTest, FactsMarkOnlyPlainPcmWavesAsNeedingNoDecoder)
{
    const auto pcm = [](const std::string& bytes) {
        const auto facts = MediaHeaders::FactsOf(FileSample{bytes, {}, bytes.size()});
        return facts ? std::optional<bool>(facts->pcmWave()) : std::nullopt;
    };
    EXPECT_EQ(pcm(WavBytes({})), true);
    EXPECT_EQ(pcm(WavBytes({.format = 0xFFFE, .bits = 24})), true);
    EXPECT_EQ(pcm(WavBytes({.format = 6, .channels = 1, .rate = 8000, .bits = 8, .fact = 8000})), false);
    EXPECT_EQ(pcm(ReadAll(File("clip.avi"))), false) << "an AVI with PCM sound is not a wave";
    EXPECT_EQ(pcm(TwoTrackMidi()), false);
    EXPECT_EQ(pcm(WavBytes({.format = 0x11, .bits = 4})), std::nullopt) << "no length, no facts";
}

TEST_F(MediaHeadersTest, ThePcmLayoutSaysWhereTheWholeFramesLie)
{
    const auto layout = [](const std::string& bytes) {
        const auto facts = MediaHeaders::FactsOf(FileSample{bytes, {}, bytes.size()});
        return facts ? facts->pcm : std::nullopt;
    };
    const auto s24 = layout(WavBytes({.format = 0xFFFE, .channels = 2, .rate = 48000, .bits = 24, .frames = 10}));
    ASSERT_TRUE(s24.has_value());
    EXPECT_FALSE(s24->isFloat);
    EXPECT_EQ(s24->channels, 2);
    EXPECT_EQ(s24->sampleRate, 48000u);
    EXPECT_EQ(s24->bitsPerSample, 24);
    EXPECT_EQ(s24->validBits, 24);
    EXPECT_EQ(s24->blockAlign, 6);
    EXPECT_EQ(s24->dataBytes, 60u);
    EXPECT_EQ(s24->channelMask, 3u);
    const std::string plain = WavBytes({.frames = 10});
    EXPECT_EQ(layout(plain)->dataOffset, plain.size() - 40);
    EXPECT_TRUE(layout(WavBytes({.format = 3, .bits = 32}))->isFloat);

    // A cut frame at the end does not count; a frame too small for its channels is no layout.
    std::string cut = plain;
    cut.resize(cut.size() - 3);
    EXPECT_EQ(layout(cut)->dataBytes, 36u);
    std::string narrow = plain;
    narrow[32] = 1;  // blockAlign 1 for two 16-bit channels
    EXPECT_EQ(layout(narrow), std::nullopt);
}

TEST_F(MediaHeadersTest, WaveDataPastTheEndCountsWhatIsThere)
{
    // Declares two seconds, holds one.
    std::string cut = WavBytes({.frames = 88200});
    cut.resize(cut.size() - 88200 * 2);
    EXPECT_EQ(LengthMs(cut), 1000);
    // Cut inside a sample frame: the partial frame does not count.
    cut.resize(cut.size() - 3);
    EXPECT_EQ(LengthMs(cut), 999);
}

TEST_F(MediaHeadersTest, AviTakesTheVideoStreamHeaderOverTheMainHeader)
{
    std::string avi = ReadAll(File("clip.avi"));
    const size_t avih = avi.find("avih");
    const size_t vids = avi.find("strh");
    ASSERT_NE(avih, std::string::npos);
    ASSERT_EQ(avi.substr(vids + 8, 4), "vids");
    const size_t dmlh = avi.find("dmlh");  // the extended header avimux writes too
    ASSERT_NE(dmlh, std::string::npos);
    // 10 frames in all, by both counts.
    avi.replace(avih + 8 + 16, 4, std::string("\x0A\0\0\0", 4));
    avi.replace(dmlh + 8, 4, std::string("\x0A\0\0\0", 4));
    EXPECT_EQ(LengthMs(avi), 3000);
    // Without a video stream the main header's 10 frames of 40 ms count.
    avi.replace(vids + 8, 4, "txts");
    EXPECT_EQ(LengthMs(avi), 400);
}

TEST_F(MediaHeadersTest, WavesNoSoundOutputPlaysAreRefused)
{
    std::string narrow = WavBytes({.frames = 10});
    narrow[32] = 1;  // blockAlign 1 for two 16-bit channels
    std::string oddBlock = WavBytes({.frames = 10});
    oddBlock[32] = 5;  // five bytes a frame for two 16-bit channels
    const struct {
        const char* what;
        std::string bytes;
        bool plays;
    } cases[] = {
        {"stereo", WavBytes({.frames = 10}), true},
        {"32 channels", WavBytes({.channels = 32, .frames = 10}), true},
        {"33 channels", WavBytes({.channels = 33, .frames = 10}), false},
        {"65535 channels", WavBytes({.channels = 65535, .frames = 1}), false},
        {"A-law, 65535 channels", WavBytes({.format = 6, .channels = 65535, .rate = 8000, .bits = 8,
                                            .frames = 1, .fact = 1}), false},
        {"no channels", WavBytes({.channels = 0, .frames = 10}), false},
        {"a rate of 0", WavBytes({.rate = 0, .frames = 10}), false},
        {"a block too small for its channels", narrow, false},
        {"a block that does not fit its channels", oddBlock, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto facts = MediaHeaders::FactsOf(FileSample{c.bytes, {}, c.bytes.size()});
        ASSERT_TRUE(facts.has_value()) << "a refused file needs its facts, length or not";
        EXPECT_EQ(facts->refused.empty(), c.plays) << facts->refused;
        if (!c.plays) {
            EXPECT_FALSE(facts->pcmWave());
        }
    }
}

TEST_F(MediaHeadersTest, AMidiHeaderClaimingMoreTracksReadsTheTracksThereAre)
{
    const struct {
        const char* what;
        std::string bytes;
        int64_t length;
    } cases[] = {{"two tracks", TwoTrackMidi(), 1625}, {"three tracks", ThreeTrackMidi(), 1600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char claimed : {'\x07', '\xFF'}) {
            std::string bytes = c.bytes;
            bytes[11] = claimed;
            EXPECT_EQ(LengthMs(bytes), c.length) << int(uint8_t(claimed));
        }
    }
    // The tracks that are there still have to be whole.
    std::string cut = TwoTrackMidi();
    cut[11] = 7;
    EXPECT_EQ(LengthMs(cut.substr(0, cut.size() - 5)), std::nullopt);
}

// The player counts time in 32-bit milliseconds; a header claiming more is no length, and
// no product of its fields wraps around.
TEST_F(MediaHeadersTest, LengthsPastWhatThePlayerCountsAreUnknown)
{
    constexpr int64_t kLongest = std::numeric_limits<int32_t>::max();
    const auto le32 = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    const std::string avi = ReadAll(File("clip.avi"));
    const size_t avih = avi.find("avih") + 8;
    const size_t strh = avi.find("strh") + 8;
    const size_t dmlh = avi.find("dmlh") + 8;
    const auto patched = [&](std::vector<std::pair<size_t, std::string>> changes) {
        std::string bytes = avi;
        for (const auto& [at, text] : changes)
            bytes.replace(at, text.size(), text);
        return bytes;
    };
    // Waves declared longer than the file, so the sample's size is what counts.
    const auto wave = [&](uint32_t byteRate, uint64_t dataBytes) {
        std::string bytes = WavBytes({.channels = 1, .bits = 8, .frames = 8, .dataSize = 0xFFFFFFFF});
        bytes.replace(28, 4, le32(byteRate));
        return FileSample{bytes, {}, bytes.size() - 8 + dataBytes};
    };
    MidiTrack slow;
    slow.Tempo(0, 0xFFFFFF).End(0x0FFFFFFF);
    MidiTrack smpte;
    smpte.Raw(0, "\x90\x3C\x64").Raw(0x0FFFFFFF, "\x80\x3C\x40").End(0x0FFFFFFF);
    const struct {
        const char* what;
        FileSample sample;
        std::optional<int64_t> length;
    } cases[] = {
        {"AVI, the stream's product wraps",
         FileSample{patched({{strh + 20, le32(0xFFFFFFFF)}, {strh + 24, le32(1)}, {strh + 32, le32(0xFFFFFFFF)},
                             {dmlh, le32(0)}}), {}, avi.size()}, std::nullopt},
        {"AVI, the stream's product fits, the length does not",
         FileSample{patched({{strh + 20, le32(1000)}, {strh + 24, le32(1)}, {strh + 32, le32(0x7FFFFFFF)},
                             {dmlh, le32(0)}}), {}, avi.size()}, std::nullopt},
        {"AVI, OpenDML frames",
         FileSample{patched({{strh + 20, le32(0xFFFFFFFF)}, {strh + 24, le32(3)}, {dmlh, le32(0xFFFFFFFF)}}),
                    {}, avi.size()}, std::nullopt},
        {"AVI, main header only",
         FileSample{patched({{strh, "txts"}, {avih, le32(0xFFFFFFFF)}, {avih + 16, le32(0xFFFFFFFF)},
                             {dmlh, le32(0)}}), {}, avi.size()}, std::nullopt},
        {"AVI, a long one that fits",
         FileSample{patched({{strh + 20, le32(1)}, {strh + 24, le32(1000)}, {strh + 32, le32(2000000000)},
                             {dmlh, le32(0)}}), {}, avi.size()}, 2000000000},
        {"wave at a byte a second, the longest it counts", wave(1, 2147483), 2147483000},
        {"wave at a byte a second, a second longer", wave(1, 2147484), std::nullopt},
        {"wave at a byte a second, 4 GB", wave(1, 0xFFFFFFF0ull), std::nullopt},
        {"MIDI at the slowest tempo",
         FileSample{MidiBytes(0, 1, {slow}), {}, MidiBytes(0, 1, {slow}).size()}, std::nullopt},
        {"MIDI in SMPTE time",
         FileSample{MidiBytes(0, 0xE701, {smpte}), {}, MidiBytes(0, 0xE701, {smpte}).size()}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<int64_t> length = LengthMs(c.sample);
        EXPECT_EQ(length, c.length);
        if (length) {
            EXPECT_GE(*length, 0);
            EXPECT_LE(*length, kLongest);
        }
    }
}

TEST_F(MediaHeadersTest, MalformedInputIsUnknown)
{
    const std::string wav = WavBytes({.frames = 4410});
    const std::string midi = TwoTrackMidi();
    std::string badTrackSize = midi;
    badTrackSize[midi.find("MTrk", 20) + 6] = '\x7F';  // the second track's size, past the end
    std::string dataWithoutStatus = MidiBytes(0, 96, {MidiTrack().Raw(0, "\x3C\x64").End()});
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"text", "just some words, not media"},
        {"RIFF alone", "RIFF"},
        {"WAVE without chunks", std::string("RIFF\x04\0\0\0WAVE", 12)},
        {"WAVE cut in fmt", wav.substr(0, 30)},
        {"WAVE without data", wav.substr(0, 36)},
        {"WAVE with zero rates", [&] {
             std::string s = wav;
             s.replace(24, 12, std::string(12, '\0'));
             return s;
         }()},
        {"MIDI header alone", midi.substr(0, 14)},
        {"MIDI cut in a track", midi.substr(0, midi.size() - 5)},
        {"MIDI track size past the end", badTrackSize},
        {"MIDI format 2", MidiBytes(2, 96, {MidiTrack().End()})},
        {"MIDI division 0", MidiBytes(0, 0, {MidiTrack().End()})},
        {"MIDI data byte without status", dataWithoutStatus},
        {"MIDI endless quantity", MidiBytes(0, 96, {MidiTrack().Raw(0, "\xFF\x01").Raw(0, "\xFF\xFF\xFF\xFF\x7F")})},
        {"AVI without hdrl", std::string("RIFF\x04\0\0\0AVI ", 12) + std::string(100, '\0')},
        {"MPEG pack without packets", std::string("\0\0\1\xBA\x21\0\1\0\1\x80\0\1", 12)},
        {"CDXA without sectors", std::string("RIFF\x24\0\0\0CDXAfmt \x10\0\0\0", 20) + std::string(16, '\0') +
                                     std::string("data\0\0\0\0", 8)},
        {"zeros", std::string(65536, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LengthMs(c.bytes), std::nullopt);
    }
}

TEST_F(MediaHeadersTest, MutatedFilesNeitherCrashNorHang)
{
    // Every reader on the heads of real files with bytes changed and cut at random.
    const std::string seeds[] = {
        WavBytes({.frames = 2000}),
        WavBytes({.format = 0xFFFE, .frames = 500, .fact = 500, .listBeforeData = true}),
        TwoTrackMidi(),
        TempoChangeMidi(),
        ReadAll(File("short.avi")).substr(0, 16384),
        ReadAll(File("short.mpg")).substr(0, 32768),
        ReadAll(File("cdxa.dat")).substr(0, 32768),
    };
    std::mt19937 random(20261224);
    int known = 0;
    for (const std::string& seed : seeds) {
        const std::optional<int64_t> original = LengthMs(seed);
        ASSERT_TRUE(original.has_value()) << "a seed the readers do not know tests nothing";
        for (int round = 0; round < 400; ++round) {
            std::string bytes = seed;
            const int changes = 1 + int(random() % 8);
            for (int i = 0; i < changes; ++i)
                bytes[random() % bytes.size()] = char(random());
            if (random() % 3 == 0)
                bytes.resize(random() % bytes.size());
            const std::optional<int64_t> length = LengthMs(bytes);
            if (length) {
                ++known;
                EXPECT_GE(*length, 0);
            }
        }
        // Cut anywhere, a wave file never grows longer.
        if (seed.substr(8, 4) == "WAVE") {
            for (size_t size = 0; size < seed.size(); size += 1 + random() % 97) {
                const std::optional<int64_t> length = LengthMs(seed.substr(0, size));
                if (length) {
                    EXPECT_LE(*length, *original) << "cut to " << size;
                }
            }
        }
    }
    EXPECT_GT(known, 0) << "no mutation was survivable: the readers reject too much";
}

// What every reader promises about any bytes: a length between 0 and what the player
// counts, and facts a device can act on.
void ExpectSound(const FileSample& sample)
{
    using namespace MediaHeaders;
    const std::optional<int64_t> lengths[] = {
        LengthMs(sample),        WaveLengthMs(sample),        AviLengthMs(sample),
        MpegProgramLengthMs(sample), CdxaLengthMs(sample),
        sample.Whole() ? MidiLengthMs(sample.head) : std::nullopt,
    };
    for (const std::optional<int64_t>& length : lengths) {
        if (length) {
            EXPECT_GE(*length, 0);
            EXPECT_LE(*length, kMaxLengthMs);
        }
    }
    const std::optional<Facts> facts = FactsOf(sample);
    if (!facts)
        return;
    EXPECT_GE(facts->lengthMs, 0);
    if (!facts->refused.empty()) {
        EXPECT_FALSE(facts->pcmWave());
    } else if (facts->pcm) {
        const PcmLayout& pcm = *facts->pcm;
        EXPECT_GE(pcm.channels, 1);
        EXPECT_LE(pcm.channels, 32);
        EXPECT_GT(pcm.sampleRate, 0u);
        ASSERT_GT(pcm.blockAlign, 0);
        EXPECT_EQ(pcm.blockAlign % pcm.channels, 0);
        EXPECT_EQ(pcm.dataBytes % pcm.blockAlign, 0u);
        EXPECT_LE(pcm.dataOffset + pcm.dataBytes, sample.size);
    }
}

TEST_F(MediaHeadersTest, TruncatedAndBitFlippedFixtures)
{
    const std::string mpg = ReadAll(File("long.mpg"));
    const std::string cdxa = ReadAll(File("cdxa-long.dat"));
    const struct {
        const char* what;
        std::string bytes;
        size_t head = 0;  // a sample of this much head and tail; 0: the whole file
    } fixtures[] = {
        {"PCM wave", WavBytes({.frames = 300})},
        {"extensible wave", WavBytes({.format = 0xFFFE, .bits = 24, .frames = 100, .listBeforeData = true})},
        {"A-law wave", WavBytes({.format = 6, .channels = 1, .rate = 8000, .bits = 8, .frames = 400, .fact = 400})},
        {"MIDI, two tracks", TwoTrackMidi()},
        {"MIDI, SMPTE", SmpteMidi()},
        {"AVI", ReadAll(File("short.avi")).substr(0, 8192)},
        {"MPEG program stream", mpg, 8192},
        {"CDXA", cdxa, 3 * 2352},
    };
    const auto sampleOf = [](const std::string& bytes, size_t head) {
        if (head == 0 || bytes.size() <= 2 * head)
            return FileSample{bytes, {}, bytes.size()};
        return FileSample{bytes.substr(0, head), bytes.substr(bytes.size() - head), bytes.size()};
    };
    std::mt19937 random(20261107);
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.what);
        const FileSample whole = sampleOf(f.bytes, f.head);
        ASSERT_TRUE(LengthMs(whole).has_value()) << "a fixture the readers do not know tests nothing";
        const size_t cutAt = f.head ? f.head : f.bytes.size();
        // Cut at every byte of the first 600, then in ever larger steps.
        for (size_t size = 0; size < cutAt; size += size < 600 ? 1 : 1 + size / 16) {
            ExpectSound(FileSample{f.bytes.substr(0, size), {}, size});
            ExpectSound(FileSample{f.bytes.substr(0, size), {}, f.bytes.size()});  // a short read
        }
        // Every bit of the first 256 bytes of head and tail, one at a time.
        const std::string* parts[] = {&whole.head, &whole.tail};
        for (int part = 0; part < 2; ++part) {
            for (size_t at = 0; at < std::min<size_t>(parts[part]->size(), 256); ++at) {
                for (int bit = 0; bit < 8; ++bit) {
                    FileSample flipped = whole;
                    std::string& bytes = part == 0 ? flipped.head : flipped.tail;
                    bytes[at] = char(bytes[at] ^ (1 << bit));
                    ExpectSound(flipped);
                }
            }
        }
        // Bursts of flips anywhere.
        for (int round = 0; round < 300; ++round) {
            FileSample flipped = whole;
            for (int i = 0, flips = 1 + int(random() % 16); i < flips; ++i) {
                std::string& bytes = flipped.tail.empty() || random() % 2 ? flipped.head : flipped.tail;
                bytes[random() % bytes.size()] ^= char(1 << (random() % 8));
            }
            ExpectSound(flipped);
        }
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
