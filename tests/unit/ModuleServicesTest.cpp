#include "core/MediaPlayer.h"
#include "platform/ModuleServices.h"
#include "platform/GstModule.h"
#include "platform/PulseModule.h"
#include "platform/TagModule.h"
#include "support/CoreApplication.h"
#include "support/EventLoop.h"
#include "support/FakeMedia.h"
#include "support/TempDir.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

FakeMedia* gMedia = nullptr;  // GStreamer's stream and check
FakeMedia* gPcm = nullptr;    // the sound module's wave player
// Counts over the whole program run, so a test that reads it sets it to 0 first.
int gVolumesMade = 0;

class FixedVolume final : public WaveOut {
public:
    // Differs from the 0 that LazyWaveOut answers before it has a driver, so a test can tell the
    // real reading from the early one.
    uint32_t GetVolume() override { return 0x80004000; }
    int SetVolume(uint32_t) override { return kNoError; }
};

class FixedProbe final : public LengthProbe {
public:
    // The path plays no part: getting 4321 back shows that the call went through the module's
    // factory.
    std::optional<int64_t> probe(const std::string&) override { return 4321; }
};

// The factories are given no fixture, so they reach the fake through the global; called outside a
// running test they would dereference null.
std::unique_ptr<MediaStream> MakeStream(const GstSinks&) { return std::move(gMedia->Outputs().streams[0]); }
std::unique_ptr<FileCheck> MakeCheck() { return std::move(gMedia->Outputs().check); }
std::unique_ptr<MediaStream> MakeWaveStream(OpenDecoder) { return std::move(gPcm->Outputs().streams[0]); }
std::unique_ptr<LengthProbe> MakeProbe() { return std::make_unique<FixedProbe>(); }
std::unique_ptr<WaveOut> MakeVolume()
{
    ++gVolumesMade;
    return std::make_unique<FixedVolume>();
}
void Nothing() {}

const GstModule kFakeMedia{GstModule::kVersion, MakeStream, MakeCheck, MakeProbe, Nothing};
const PulseModule kFakeSound{PulseModule::kVersion, MakeVolume, MakeWaveStream, Nothing};

// A module that arrives when the test says so, or not at all.
template <typename Module>
struct ScriptedModule {
    explicit ScriptedModule(const Module* made) : module(made) {}

    // Null plays a module that could not be loaded; both ways of asking then hand out null.
    const Module* module;
    // Tells that the load is over, not that it worked: it turns true for a null module too.
    bool loaded = false;
    int asked = 0;  // how often something waited for the module
    int waitedFor = 0;  // of those, how often a caller blocked until it came
    // The QPointer turns null when its object is destroyed, which lets Arrive skip callbacks whose
    // owner is gone.
    std::vector<std::pair<QPointer<QObject>, std::function<void(const Module*)>>> waiting;

    ModuleSource<Module> Source()
    {
        return {[this] { return loaded; },
                [this] {
                    ++asked;
                    // Must come before loaded is set: a call that finds the module loaded raises
                    // asked but not waitedFor.
                    waitedFor += loaded ? 0 : 1;
                    loaded = true;
                    return module;
                },
                [this](QObject* context, std::function<void(const Module*)> done) {
                    ++asked;
                    // The callback is only stored, even if the module is loaded already; it runs
                    // at the next Arrive and not before.
                    waiting.emplace_back(context, std::move(done));
                }};
    }
    void Arrive()
    {
        // Set before the callbacks run, so that code they call already finds the module loaded.
        loaded = true;
        // Empties the list before going through it, so a callback that waits again adds to a fresh
        // list and not to the one being walked.
        for (auto& [context, done] : std::exchange(waiting, {}))
            if (context)
                done(module);
    }
};

class ModuleServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        gMedia = &media;
        gPcm = &pcm;
        // As the sound server's player: plain PCM waves only.
        pcm.TakesFile = [](const StreamFile& file) { return file.facts && file.facts->pcmWave(); };
    }
    void TearDown() override
    {
        // The fakes are members and die with the fixture; clearing the globals keeps a pointer to
        // them from staying behind.
        gMedia = nullptr;
        gPcm = nullptr;
    }

    // Waves are plain PCM; MIDI files are measured but need a decoder; the rest are checked.
    static std::optional<MediaHeaders::Facts> Headers(const std::string& path)
    {
        if (path.ends_with(".wav"))
            return MediaHeaders::Facts{3000, MediaHeaders::PcmLayout{}, {}};
        if (path.ends_with(".mid"))
            return MediaHeaders::Facts{2000, std::nullopt, {}};
        // With no facts the player has to turn to the check, which comes from the GStreamer
        // module.
        return std::nullopt;
    }
    // The transport over the program's stand-ins, on the scripted modules.
    std::unique_ptr<MediaPlayer> Player()
    {
        MediaOutputs outputs;
        outputs.headerFacts = Headers;
        outputs.check = MakeGstCheckStandIn(module.Source());
        // The wave player stands before GStreamer; a wave gets to the second stream only if the
        // first cannot play it.
        outputs.streams.push_back(MakeWaveStreamStandIn(sound.Source()));
        outputs.streams.push_back(MakeGstStreamStandIn(module.Source(), {}));
        auto player = std::make_unique<MediaPlayer>(std::move(outputs));
        // The callbacks write to the fixture's counters, so the player must not outlive the test.
        player->SetOnEnded([this] { ++ended; });
        player->SetOnFailed([this] { ++failed; });
        return player;
    }
    // The answer stays empty until the open is answered, then holds "" for success or the error
    // text. A given pointer must stay valid as long as an answer can still come.
    static std::string OpenAsync(MediaPlayer& player, const std::string& path, std::optional<std::string>* answer = nullptr)
    {
        player.FileName = path;
        player.OpenAsync([answer](const std::string& error) {
            if (answer)
                *answer = error;
        });
        return path;
    }
    // The turns of the event loop that the stand-ins wait for before they ask for a module.
    static void Turns() { RunUntil([] { return false; }, 20); }

    TempDir dir;
    // Headers goes by the name's ending alone, so a few bytes of content are enough.
    std::string wav = dir.Write("a.wav", "RIFF");
    std::string midi = dir.Write("c.mid", "MThd");
    std::string other = dir.Write("b.ogg", "OggS");
    // Two separate fakes, so that each log shows only what reached that way of playing.
    FakeMedia media;
    FakeMedia pcm;
    ScriptedModule<GstModule> module{&kFakeMedia};
    ScriptedModule<PulseModule> sound{&kFakeSound};
    int ended = 0;
    int failed = 0;
};

TEST_F(ModuleServicesTest, AFileTheHeadersMeasureOpensWithoutAModuleAndPlaysInItsOwnWay)
{
    // A wave goes to the sound module's player, a MIDI file to GStreamer.
    for (const auto& [path, way, length] : {std::tuple{wav, &pcm, 3000}, std::tuple{midi, &media, 2000}}) {
        SCOPED_TRACE(path);
        // The round before left its module loaded, and this round has to begin with neither.
        module.loaded = sound.loaded = false;
        module.asked = sound.asked = 0;
        way->Log.clear();
        auto player = Player();
        std::optional<std::string> answer;
        OpenAsync(*player, path, &answer);
        // No turn of the loop has run yet: the answer came within OpenAsync itself.
        EXPECT_EQ(answer, "");
        EXPECT_EQ(sound.asked + module.asked, 0) << "an open asks for no module within its turn";
        EXPECT_EQ(player->Length(), length);
        Turns();
        if (way == &pcm)
            sound.Arrive();
        else
            module.Arrive();
        // Set before Play, so the start carries it: start at 1200, 300 more played, position 1500.
        player->SetPosition(1200);
        player->Play();
        EXPECT_EQ(way->Log, (std::vector<std::string>{"start 1200"}));
        way->Advance(300);
        EXPECT_EQ(player->Position(), 1500);
        player->PauseOnly();
        EXPECT_EQ(way->Log.back(), "pause");
        player->Play();
        // Goes past the end from 1500 in both rounds, to 4500 of 3000 and to 3500 of 2000, and the
        // end is still told once.
        way->Advance(length);
        EXPECT_EQ(ended, 1);
        ended = 0;
    }
    // One start for each fake, although Play was called twice in each round: going on after a
    // pause is not a new start.
    EXPECT_EQ(media.Calls.start, 1) << "the wave reached GStreamer";
    EXPECT_EQ(pcm.Calls.start, 1) << "the MIDI file reached the wave player";
    EXPECT_EQ(media.Calls.open, 0) << "a file the headers settle is not checked";
}

TEST_F(ModuleServicesTest, APlayBeforeTheModuleHasComeTakesEffectWhenItComes)
{
    for (const auto& [path, way, gst] : {std::tuple{midi, &media, true}, std::tuple{wav, &pcm, false}}) {
        SCOPED_TRACE(path);
        auto player = Player();
        OpenAsync(*player, path);
        player->SetPosition(500);
        player->Play();
        // The player reports playing at once, while the empty log shows that no stream has
        // started.
        EXPECT_EQ(player->Mode(), mpPlaying);
        EXPECT_TRUE(way->Log.empty());
        Turns();
        // Checked before Arrive: waitedFor would have risen if Play had used the blocking way to
        // get the module.
        EXPECT_EQ(module.waitedFor + sound.waitedFor, 0) << "the Play waited for the module";
        ASSERT_FALSE(gst ? module.waiting.empty() : sound.waiting.empty());
        if (gst)
            module.Arrive();
        else
            sound.Arrive();
        // The position set before the module came is kept for the late start.
        EXPECT_EQ(way->Log, (std::vector<std::string>{"start 500"}));
        EXPECT_EQ(player->Mode(), mpPlaying);
    }

    // A Stop, a pause or another open before it comes leaves nothing to play.
    for (const auto& move : std::vector<std::function<void(MediaPlayer&)>>{
             [](MediaPlayer& p) { p.Stop(); }, [](MediaPlayer& p) { p.PauseOnly(); },
             [this](MediaPlayer& p) { OpenAsync(p, midi); }}) {
        // A MIDI file concerns GStreamer alone, so the sound module's state does not matter here.
        module.loaded = false;
        media.Log.clear();
        auto player = Player();
        OpenAsync(*player, midi);
        player->Play();
        // The last of the moves opens the same file again without a Play, so the earlier Play must
        // not carry over to it.
        move(*player);
        Turns();
        module.Arrive();
        EXPECT_TRUE(media.Log.empty());
    }
}

TEST_F(ModuleServicesTest, OnlyAFileThatNeedsGstreamerStartsItsLoad)
{
    auto player = Player();
    OpenAsync(*player, wav);
    Turns();
    EXPECT_EQ(module.asked, 0);
    OpenAsync(*player, midi);
    EXPECT_TRUE(module.waiting.empty()) << "asked for within the turn of the open";
    Turns();
    // Exactly one request for the MIDI file, and none left over from the wave opened before it.
    EXPECT_EQ(module.waiting.size(), 1u) << "a MIDI file warms GStreamer up for its Play";
    module.Arrive();
    player->Play();
    EXPECT_EQ(media.Log, (std::vector<std::string>{"start 0"}));
    // The module was there before Play, so the start needed neither a blocking wait nor another
    // turn.
    EXPECT_EQ(module.waitedFor, 0);
}

TEST_F(ModuleServicesTest, AWaveThePulseModuleCannotPlayGoesToGstreamer)
{
    // The two flags are set on the wave player's fake; the pointer is what the sound source hands
    // out, null for no module.
    struct Case {
        const char* why;
        bool unreachable;
        bool refuses;
        const PulseModule* sound;
    };
    for (const Case& c : {Case{"no sound server", true, false, &kFakeSound},
                          Case{"a format the server does not take", false, true, &kFakeSound},
                          Case{"no sound module", false, false, nullptr}}) {
        SCOPED_TRACE(c.why);
        // With both loaded, Play can decide within its own call, so no turns are run.
        module.loaded = sound.loaded = true;
        sound.module = c.sound;
        media.Log.clear();
        // Both flags are written in each round, so that a failure of the last case does not leak
        // into the next.
        pcm.Unreachable = c.unreachable;
        pcm.Refuses = c.refuses;
        auto player = Player();
        OpenAsync(*player, wav);
        player->Play();
        EXPECT_EQ(media.Log, (std::vector<std::string>{"start 0"}));
        EXPECT_EQ(player->Mode(), mpPlaying);
    }
}

TEST_F(ModuleServicesTest, AWaveWhoseServerWentAwayWaitsForItAndNeverGoesToGstreamer)
{
    module.loaded = sound.loaded = true;
    auto player = Player();
    player->SetOutputWait(10, 5000);
    OpenAsync(*player, wav);
    player->Play();
    pcm.Advance(800);
    // Must be set before the output is lost, or the first new try would succeed and no refusal
    // would be logged.
    pcm.Unreachable = true;
    pcm.LoseOutput();
    // The refused start proves that the player has tried again while the server is away.
    ASSERT_TRUE(RunUntil([&] { return pcm.Log.back() == "start-refused"; }, 2000));
    Turns();
    EXPECT_EQ(media.Calls.start, 0) << "the wave went to GStreamer while its server was away";
    pcm.Unreachable = false;
    ASSERT_TRUE(RunUntil([&] { return !player->OutputLost(); }, 2000));
    // Playing goes on from the 800 reached when the output was lost, not from the start.
    EXPECT_EQ(pcm.Log.back(), "start 800");
    EXPECT_EQ(media.Calls.start, 0);
}

// A wave is followed without a gap only by what the wave player takes: a next file the
// headers do not settle is not checked, so GStreamer is not loaded for it.
TEST_F(ModuleServicesTest, AWaveFollowedByAnotherFormatLoadsNoGstreamer)
{
    // GStreamer's module stays unloaded, so any need for it would show in its asked count.
    sound.loaded = true;
    pcm.Gapless = true;
    auto player = Player();
    OpenAsync(*player, wav);
    player->SetNextFile(other);
    player->Play();
    Turns();
    EXPECT_EQ(module.asked, 0) << "the next file brought GStreamer in";
    EXPECT_EQ(media.Calls.open, 0);
    // A next wave follows in the same stream.
    player->SetNextFile(dir.Write("d.wav", "RIFF"));
    // A queue entry instead of a second start shows that the next wave was given to the running
    // stream.
    EXPECT_EQ(pcm.Log.back(), "queue " + dir.File("d.wav"));
}

TEST_F(ModuleServicesTest, OtherFilesWaitForTheModuleAndOnlyTheLastOpenIsAnswered)
{
    auto player = Player();
    std::optional<std::string> first;
    std::optional<std::string> second;
    OpenAsync(*player, other, &first);
    // The added "2" leaves an ending that Headers does not know, so this open needs the check too,
    // and the log can tell the two paths apart.
    OpenAsync(*player, other + "2", &second);
    EXPECT_FALSE(first || second) << "answered before the module came";
    Turns();
    module.Arrive();
    EXPECT_FALSE(first) << "a dropped open was answered";
    EXPECT_EQ(second, "");
    // A single entry: the first path was dropped before it got to the check, not merely left
    // unanswered.
    EXPECT_EQ(media.Log, (std::vector<std::string>{"open " + other + "2"}));
    EXPECT_EQ(player->Length(), int32_t(media.DefaultLength));
}

TEST_F(ModuleServicesTest, ACloseDropsAWaitingOpen)
{
    auto player = Player();
    std::optional<std::string> answer;
    OpenAsync(*player, other, &answer);
    // Closed before any turn has run, so the open is dropped before its request for the module
    // could be served.
    player->Close();
    Turns();
    module.Arrive();
    EXPECT_FALSE(answer);
    EXPECT_EQ(media.Calls.open, 0);
}

TEST_F(ModuleServicesTest, WithoutTheModulesOpensFailAWaveFailsAtPlayAndTheVolumeHasNoDriver)
{
    module.module = nullptr;
    sound.module = nullptr;
    auto player = Player();
    std::optional<std::string> answer;
    OpenAsync(*player, other, &answer);
    Turns();
    // Hands null to the waiting open, which must end in an error instead of waiting on.
    module.Arrive();
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->find("module"), std::string::npos) << *answer;
    EXPECT_FALSE(player->IsOpen());
    // A wave opens from its headers, and Play finds nothing to play it: told, not hung.
    OpenAsync(*player, wav, &answer);
    EXPECT_EQ(answer, "");
    // Marks the null module as loaded, so Play learns at once that there is no wave player.
    sound.Arrive();
    player->Play();
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(player->IsOpen());

    LazyWaveOut volume(sound.Source());
    // Setting the volume reports the missing driver, while reading it can only give 0.
    EXPECT_EQ(volume.SetVolume(0xFFFFFFFF), WaveOut::kNoDriver);
    EXPECT_EQ(volume.GetVolume(), 0u);
    LazyLengthProbe probe(module.Source());
    EXPECT_EQ(probe.probe(other), std::nullopt);
}

TEST_F(ModuleServicesTest, AFirstVolumeReadingDoesNotWaitAndTheRealOneFollowsAsAChange)
{
    gVolumesMade = 0;
    LazyWaveOut volume(sound.Source());
    int changes = 0;
    volume.onChanged = [&] { ++changes; };
    EXPECT_EQ(volume.GetVolume(), 0u);
    EXPECT_EQ(volume.GetVolume(), 0u);
    EXPECT_EQ(gVolumesMade, 0);
    EXPECT_TRUE(sound.waiting.empty()) << "a reading while the window is built loads nothing";
    Turns();
    // The two early readings share one request.
    EXPECT_EQ(sound.waiting.size(), 1u);
    sound.Arrive();
    // The driver is made on arrival, before anybody reads the volume again.
    EXPECT_EQ(gVolumesMade, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(volume.GetVolume(), 0x80004000u);
    EXPECT_EQ(module.asked, 0) << "the volume does not need GStreamer";
}

TEST_F(ModuleServicesTest, VolumeAndProbeReachTheirModulesOnFirstUseOnly)
{
    gVolumesMade = 0;
    sound.loaded = true;
    LazyWaveOut volume(sound.Source());
    EXPECT_EQ(gVolumesMade, 0);
    // The module is loaded already, so the very first reading is the real one, without the early
    // 0.
    EXPECT_EQ(volume.GetVolume(), 0x80004000u);
    EXPECT_EQ(volume.SetVolume(1), WaveOut::kNoError);
    EXPECT_EQ(gVolumesMade, 1);
    LazyLengthProbe probe(module.Source());
    // This module is not loaded and Arrive is not called, so the probe can only have got it by the
    // blocking way.
    EXPECT_EQ(probe.probe(other), 4321);
}

} // namespace

namespace {

class FixedTags final : public TagReader {
public:
    std::optional<Read> read(const std::string& path) override
    {
        // The path comes back as the title, so a test can see which file was read.
        return Read{1500, {path, "Artist", "", 1}};
    }
    std::optional<EmbeddedPicture> picture(const std::string&) override
    {
        return EmbeddedPicture{"image/png", "png"};
    }
};

int gTagReadersMade = 0;
std::unique_ptr<TagReader> MakeTagReader()
{
    ++gTagReadersMade;
    return std::make_unique<FixedTags>();
}
const TagModule kFakeTags{TagModule::kVersion, MakeTagReader};

TEST(LazyTagReaderTest, TheModuleIsLoadedOnTheFirstReadOnceAndItsAbsenceReadsNothing)
{
    gTagReadersMade = 0;
    ScriptedModule<TagModule> tags(&kFakeTags);
    LazyTagReader reader(tags.Source());
    EXPECT_EQ(tags.asked, 0) << "made, the stand-in loads nothing";
    ASSERT_TRUE(reader.read("a.mp3").has_value());
    EXPECT_EQ(reader.read("b.mp3")->tags.title, "b.mp3");
    EXPECT_EQ(reader.picture("b.mp3")->bytes, "png");
    // Three calls, one request: the reader is kept after the first.
    EXPECT_EQ(tags.asked, 1);
    EXPECT_EQ(gTagReadersMade, 1);

    ScriptedModule<TagModule> missing(nullptr);
    LazyTagReader without(missing.Source());
    EXPECT_EQ(without.read("a.mp3"), std::nullopt);
    EXPECT_EQ(without.picture("a.mp3"), std::nullopt);
    // Absence is remembered as well: the second call returns nothing without a new request.
    EXPECT_EQ(missing.asked, 1) << "a module that does not load is not asked for again";
}

} // namespace
