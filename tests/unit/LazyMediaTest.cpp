#include "platform/LazyMedia.h"
#include "platform/MediaModule.h"
#include "platform/SoundModule.h"
#include "support/CoreApplication.h"
#include "support/EventLoop.h"
#include "support/FakeMediaBackend.h"
#include "support/TempDir.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// The factories in the module tables are free functions without captures, so they find the running
// test's devices through these pointers. They point at fixture members and are valid from SetUp to
// TearDown only.
FakeMediaBackend* gMedia = nullptr;
FakeMediaBackend* gPcm = nullptr;
class FakePcm;
// The player made last, for a test that has to call its callbacks. It is not owned, so use it only
// while the backend that holds the player lives.
FakePcm* gLastPcm = nullptr;
bool gReachable = true;
// SetUp does not reset this count; a test that reads it sets it to 0 first.
int gVolumesMade = 0;

class FixedVolume final : public WaveOut {
public:
    uint32_t GetVolume() override { return 0x80004000; }
    int SetVolume(uint32_t) override { return kNoError; }
};

class FixedProbe final : public LengthProbe {
public:
    // Differs from the lengths the header facts give (3000 and 2000), so a result of 4321 can only
    // come from the module's probe.
    std::optional<int64_t> probe(const std::string&) override { return 4321; }
};

// The sound module's player of waves, as a fake device of its own.
class FakePcm final : public PcmBackend {
public:
    FakePcm()
    {
        gLastPcm = this;
        // Looks up onEnded when the end comes, not now, because the owner sets it after
        // construction. The shared device holds one such callback, so the newest player replaces
        // the one before, and it may be called only while this player lives.
        gPcm->onEnded = [this] { if (onEnded) onEnded(); };
    }
    // Read at the time of the call, so a test can change the answer before Play.
    bool reachable() override { return gReachable; }
    bool open(const std::string& path) override { return gPcm->open(path); }
    void close() override { gPcm->close(); }
    void play() override { gPcm->play(); }
    void pause() override { gPcm->pause(); }
    void stop() override { gPcm->stop(); }
    void seek(int64_t ms) override { gPcm->seek(ms); }
    int64_t position() const override { return gPcm->position(); }
    int64_t length() const override { return gPcm->length(); }
    State state() const override { return gPcm->state(); }
};

// The backend owns only the handle. The device stays with the fixture, so its log can still be
// read after the backend is gone.
std::unique_ptr<MediaBackend> MakeBackend(MediaHeaders::FactsOfPath) { return gMedia->Handle(); }
std::unique_ptr<PcmBackend> MakePcm(MediaHeaders::FactsOfPath) { return std::make_unique<FakePcm>(); }
std::unique_ptr<LengthProbe> MakeProbe() { return std::make_unique<FixedProbe>(); }
std::unique_ptr<WaveOut> MakeVolume()
{
    ++gVolumesMade;
    return std::make_unique<FixedVolume>();
}
void Nothing() {}

const MediaModule kFakeMedia{MediaModule::kVersion, MakeBackend, MakeProbe, Nothing};
const SoundModule kFakeSound{SoundModule::kVersion, MakeVolume, MakePcm, Nothing};

// A module that arrives when the test says so, or not at all.
template <typename Module>
struct ScriptedModule {
    explicit ScriptedModule(const Module* made) : module(made) {}

    // Null stands for a module that cannot be loaded; waiting callers are then given null.
    const Module* module;
    bool loaded = false;
    int asked = 0;  // how often something waited for the module
    int waitedFor = 0;  // of those, how often a caller blocked until it came
    // The guarded pointer turns null when its context object is destroyed, which is how a request
    // is dropped without being taken off the list.
    std::vector<std::pair<QPointer<QObject>, std::function<void(const Module*)>>> waiting;

    ModuleSource<Module> Source()
    {
        // In this order: whether the module is there, a call that blocks until it is, and a
        // request answered later. All three hold `this`, so the script has to outlive whatever
        // uses the source.
        return {[this] { return loaded; },
                [this] {
                    ++asked;
                    // Counted before `loaded` is set, otherwise no call would ever look like one
                    // that had to wait.
                    waitedFor += loaded ? 0 : 1;
                    loaded = true;
                    return module;
                },
                [this](QObject* context, std::function<void(const Module*)> done) {
                    // Never answers by itself, not even when the module is loaded: the request
                    // rests until Arrive.
                    ++asked;
                    waiting.emplace_back(context, std::move(done));
                }};
    }
    void Arrive()
    {
        // Set before the callbacks run, so that code they call already finds the module there.
        loaded = true;
        // The list is emptied first. A callback that asks again then adds to the new list and does
        // not disturb the one being walked.
        for (auto& [context, done] : std::exchange(waiting, {}))
            if (context)
                done(module);
    }
};

class LazyMediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        gMedia = &media;
        gPcm = &pcm;
        gReachable = true;
        // The test programs name GStreamer's fakesink; these tests name it themselves.
        const char* sink = std::getenv("QUINLET_AUDIO_SINK");
        // Copied into a string, as the pointer from getenv need not stay valid once the
        // environment is changed.
        savedSink_ = sink ? std::optional<std::string>(sink) : std::nullopt;
        ::unsetenv("QUINLET_AUDIO_SINK");
    }
    void TearDown() override
    {
        gMedia = nullptr;
        gPcm = nullptr;
        if (savedSink_)
            ::setenv("QUINLET_AUDIO_SINK", savedSink_->c_str(), 1);
    }

    // Waves are plain PCM; MIDI files are measured but need a decoder.
    MediaHeaders::FactsOfPath Headers()
    {
        // Judged by the name alone, so even a file that does not exist gets facts. Any other
        // ending gives none, which sends the file to the media module.
        return [](const std::string& path) -> std::optional<MediaHeaders::Facts> {
            if (path.ends_with(".wav"))
                return MediaHeaders::Facts{3000, MediaHeaders::PcmLayout{}};
            if (path.ends_with(".mid"))
                return MediaHeaders::Facts{2000, std::nullopt};
            return std::nullopt;
        };
    }
    // The turns of the event loop that the stand-ins wait for before they ask for a module.
    static void Turns() { RunUntil([] { return false; }, 20); }
    LazyMediaBackend Backend() { return LazyMediaBackend(Headers(), module.Source(), sound.Source()); }

    // Declared before the paths, because their initialisers write into it and members are built in
    // order of declaration.
    TempDir dir;
    std::string wav = dir.Write("a.wav", "RIFF");
    std::string midi = dir.Write("c.mid", "MThd");
    std::string other = dir.Write("b.ogg", "OggS");
    FakeMediaBackend media;
    FakeMediaBackend pcm;
    ScriptedModule<MediaModule> module{&kFakeMedia};
    ScriptedModule<SoundModule> sound{&kFakeSound};

private:
    std::optional<std::string> savedSink_;
};

TEST_F(LazyMediaTest, AFileTheHeadersMeasureOpensWithoutAModuleAndPlayHandsItOver)
{
    // A wave goes to the sound module's player, a MIDI file to GStreamer's backend.
    module.loaded = sound.loaded = true;
    for (const auto& [path, device, length] : {std::tuple{wav, &pcm, 3000}, std::tuple{midi, &media, 2000}}) {
        SCOPED_TRACE(path);
        device->Log.clear();
        LazyMediaBackend backend = Backend();
        std::optional<bool> opened;
        backend.openAsync(path, [&](bool ok) { opened = ok; });
        // Checked with no turn of the event loop: the answer comes from within openAsync.
        EXPECT_EQ(opened, true);
        // The counts run on over both passes, and the Play of the wave uses the sound module, so
        // only the first pass can expect 0.
        if (device == &pcm) {
            EXPECT_EQ(sound.asked + module.asked, 0) << "a wave opens without either module";
        }
        EXPECT_TRUE(device->Log.empty());
        EXPECT_EQ(backend.state(), MediaBackend::State::Stopped);
        EXPECT_EQ(backend.length(), length);

        backend.seek(5000);
        // A seek is held within the file: 5000 becomes the length, 3000 or 2000, and -5 becomes 0.
        EXPECT_EQ(backend.position(), length);
        backend.seek(-5);
        EXPECT_EQ(backend.position(), 0);
        backend.seek(1200);
        backend.stop();
        // Stop keeps the position instead of going back to the start, so the Play below begins at
        // 1200.
        EXPECT_EQ(backend.position(), 1200);

        backend.play();
        EXPECT_EQ(device->Log, (std::vector<std::string>{"open " + path, "seek 1200", "play"}));
        EXPECT_EQ(backend.state(), MediaBackend::State::Playing);
        device->Advance(300);
        // 1200 handed over plus 300 played: from Play on, the position is the device's.
        EXPECT_EQ(backend.position(), 1500);
        backend.pause();
        EXPECT_EQ(device->Log.back(), "pause");
    }
    EXPECT_EQ(media.Calls.open, 1) << "the wave never reached GStreamer";
    EXPECT_EQ(pcm.Calls.open, 1) << "the MIDI file never reached the wave player";
}

TEST_F(LazyMediaTest, APlayBeforeTheModuleHasComeTakesEffectWhenItComes)
{
    for (const auto& [path, device, gst] : {std::tuple{midi, &media, true}, std::tuple{wav, &pcm, false}}) {
        SCOPED_TRACE(path);
        LazyMediaBackend backend = Backend();
        backend.openAsync(path, [](bool) {});
        backend.seek(500);
        backend.play();
        EXPECT_EQ(backend.state(), MediaBackend::State::Playing);
        EXPECT_TRUE(device->Log.empty());
        EXPECT_EQ(module.waitedFor + sound.waitedFor, 0) << "the Play waited for the module";
        // Play asks for its module at once, with no turn of the event loop in between. Without a
        // waiting request the arrival below would prove nothing.
        ASSERT_FALSE(gst ? module.waiting.empty() : sound.waiting.empty());
        if (gst)
            module.Arrive();
        else
            sound.Arrive();
        const std::vector<std::string> handed{"open " + path, "seek 500", "play"};
        EXPECT_EQ(device->Log, handed);
        EXPECT_EQ(backend.state(), MediaBackend::State::Playing);
    }

    // A Stop before it comes leaves nothing to play; the next open drops the wait.
    module.loaded = false;
    // The first pass left the media module loaded and its log filled, so both are put back before
    // this part.
    media.Log.clear();
    LazyMediaBackend backend = Backend();
    backend.openAsync(midi, [](bool) {});
    backend.play();
    backend.stop();
    EXPECT_EQ(backend.state(), MediaBackend::State::Stopped);
    // The request is still on the list and is answered here, but after the Stop it must not open
    // anything.
    module.Arrive();
    EXPECT_TRUE(media.Log.empty());
    module.loaded = false;
    backend.openAsync(midi, [](bool) {});
    backend.pause();
    backend.openAsync(midi, [](bool) {});
    // Answers whatever is still waiting. The second open took the place of the first, so its pause
    // must not reach the device.
    module.Arrive();
    EXPECT_TRUE(media.Log.empty()) << "a pause of the file before";
}

TEST_F(LazyMediaTest, OnlyAFileThatNeedsGstreamerStartsItsLoad)
{
    LazyMediaBackend backend = Backend();
    backend.openAsync(wav, [](bool) {});
    EXPECT_EQ(module.asked, 0);
    backend.openAsync(midi, [](bool) {});
    EXPECT_TRUE(module.waiting.empty()) << "asked for within the turn of the open";
    Turns();
    EXPECT_EQ(module.waiting.size(), 1u) << "a MIDI file warms GStreamer up for its Play";
    module.Arrive();
    backend.play();
    // No seek is logged, since the position is still 0. The file was opened for this Play only,
    // not when the module arrived.
    EXPECT_EQ(media.Log, (std::vector<std::string>{"open " + midi, "play"}));
    EXPECT_EQ(module.waitedFor, 0);
}

TEST_F(LazyMediaTest, AWaveTheSoundModuleCannotPlayGoesToGstreamer)
{
    struct Case {
        const char* why;
        bool reachable;
        bool pcmRefuses;
        const char* sink;
    };
    // Each case spoils one condition and leaves the others good, so each alone must be enough to
    // send the wave to GStreamer.
    for (const Case& c : {Case{"no sound server", false, false, nullptr},
                          Case{"a format the server does not take", true, true, nullptr},
                          Case{"a sink named by the environment", true, false, "fakesink"}}) {
        SCOPED_TRACE(c.why);
        module.loaded = sound.loaded = true;
        media.Log.clear();
        // Both are set in every pass, so that nothing is left over from the case before.
        gReachable = c.reachable;
        pcm.OpenFails = c.pcmRefuses;
        if (c.sink)
            ::setenv("QUINLET_AUDIO_SINK", c.sink, 1);
        LazyMediaBackend backend = Backend();
        backend.openAsync(wav, [](bool) {});
        backend.play();
        ::unsetenv("QUINLET_AUDIO_SINK");
        EXPECT_EQ(media.Log, (std::vector<std::string>{"open " + wav, "play"}));
        EXPECT_EQ(backend.state(), MediaBackend::State::Playing);
    }
}

TEST_F(LazyMediaTest, AWaveWhoseServerTurnsOutUnreachableGoesOnInGstreamer)
{
    module.loaded = sound.loaded = true;
    LazyMediaBackend backend = Backend();
    backend.openAsync(wav, [](bool) {});
    backend.seek(700);
    backend.play();
    ASSERT_EQ(pcm.Log, (std::vector<std::string>{"open " + wav, "seek 700", "play"}));
    // As the wave player tells it: stopped where it stood, its stream never made.
    pcm.stop();
    // The stop comes first because the wave player reports in that order. The position must
    // survive it: GStreamer is sent to 700, not to 0.
    gLastPcm->onUnreachable();
    EXPECT_EQ(media.Log, (std::vector<std::string>{"open " + wav, "seek 700", "play"}));
    EXPECT_EQ(backend.state(), MediaBackend::State::Playing);
    EXPECT_EQ(pcm.Log.back(), "close");
}

TEST_F(LazyMediaTest, TheEndOfAHandedOverFileReachesTheListener)
{
    LazyMediaBackend backend = Backend();
    int ended = 0;
    backend.onEnded = [&] { ++ended; };
    sound.loaded = true;
    // The fake device needs a length to end at: the 5000 it is advanced by then stops at 3000.
    pcm.SetLength(wav, 3000);
    backend.openAsync(wav, [](bool) {});
    backend.play();
    pcm.Advance(5000);
    // This is the callback the player installed on the shared device, so the call passes through
    // the player and the backend to the listener.
    pcm.onEnded();  // as the wave player tells it
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(backend.state(), MediaBackend::State::Stopped);
    EXPECT_EQ(backend.position(), 3000);
}

TEST_F(LazyMediaTest, OtherFilesWaitForTheModuleAndOnlyTheLastOpenIsAnswered)
{
    LazyMediaBackend backend = Backend();
    std::vector<std::string> answered;
    backend.openAsync(other, [&](bool ok) { answered.push_back("first " + std::to_string(ok)); });
    // Headers that would measure it do not make a missing file open.
    backend.openAsync(dir.File("missing.wav"),
                      [&](bool ok) { answered.push_back("second " + std::to_string(ok)); });
    backend.openAsync(other, [&](bool ok) { answered.push_back("third " + std::to_string(ok)); });
    Turns();
    // Each open replaces the one before while the request is still put off, so three opens in one
    // turn lead to one request.
    EXPECT_EQ(module.waiting.size(), 1u) << "only the last open waits";
    EXPECT_TRUE(answered.empty());
    EXPECT_EQ(backend.state(), MediaBackend::State::Closed);
    module.Arrive();
    // The replaced opens get no answer at all, not even a failure, so a caller must not count on
    // one for each open.
    EXPECT_EQ(answered, std::vector<std::string>{"third 1"});
    EXPECT_EQ(media.Log, std::vector<std::string>{"open " + other});

    // Once the module is there, opens go straight to it.
    backend.openAsync(other, [&](bool ok) { answered.push_back("fourth " + std::to_string(ok)); });
    // Answered within the call, as the module is loaded by now.
    EXPECT_EQ(answered.back(), "fourth 1");
    EXPECT_EQ(media.Log.back(), "open " + other);
    EXPECT_EQ(media.Calls.close, 1) << "the file before it was let go";
}

TEST_F(LazyMediaTest, ACloseOrTheEndOfTheBackendDropsAWaitingOpen)
{
    bool answered = false;
    {
        LazyMediaBackend backend = Backend();
        backend.openAsync(other, [&](bool) { answered = true; });
        Turns();
        backend.close();
        module.Arrive();
        EXPECT_FALSE(answered);
    }
    // The arrival above left the module loaded, and the next open would go straight to it instead
    // of waiting.
    module.loaded = false;
    {
        LazyMediaBackend backend = Backend();
        backend.openAsync(other, [&](bool) { answered = true; });
        Turns();
    }
    // The backend was destroyed while its request waited, so the answer must reach neither it nor
    // the listener.
    module.Arrive();
    EXPECT_FALSE(answered);
    EXPECT_EQ(media.Calls.open, 0);
}

TEST_F(LazyMediaTest, WithoutTheModulesOpensFailAndTheVolumeHasNoDriver)
{
    module.module = nullptr;
    sound.module = nullptr;
    LazyMediaBackend backend = Backend();
    std::optional<bool> opened;
    backend.openAsync(other, [&](bool ok) { opened = ok; });
    Turns();
    // Delivers null, which the waiting open has to turn into a failure.
    module.Arrive();
    EXPECT_EQ(opened, false);
    EXPECT_EQ(backend.state(), MediaBackend::State::Closed);
    // A wave opens from its headers, and Play finds nothing to play it.
    EXPECT_TRUE(backend.open(wav));
    backend.play();
    // The media source was already answered with null above, so no player is left to fall back on
    // and the state ends as Closed, although the open succeeded.
    sound.Arrive();
    EXPECT_EQ(backend.state(), MediaBackend::State::Closed);

    LazyWaveOut volume(sound.Source());
    EXPECT_EQ(volume.SetVolume(0xFFFFFFFF), WaveOut::kNoDriver);
    EXPECT_EQ(volume.GetVolume(), 0u);
    LazyLengthProbe probe(module.Source());
    EXPECT_EQ(probe.probe(other), std::nullopt);
}

TEST_F(LazyMediaTest, AFirstVolumeReadingDoesNotWaitAndTheRealOneFollowsAsAChange)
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
    // Two readings, one request.
    EXPECT_EQ(sound.waiting.size(), 1u);
    sound.Arrive();
    EXPECT_EQ(gVolumesMade, 1);
    // The 0 from before was only provisional, so a listener learns of the real value by this one
    // change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(volume.GetVolume(), 0x80004000u);
    EXPECT_EQ(module.asked, 0) << "the volume does not need GStreamer";
}

TEST_F(LazyMediaTest, VolumeAndProbeReachTheirModulesOnFirstUseOnly)
{
    gVolumesMade = 0;
    sound.loaded = true;
    LazyWaveOut volume(sound.Source());
    EXPECT_EQ(gVolumesMade, 0);
    EXPECT_EQ(volume.GetVolume(), 0x80004000u);
    EXPECT_EQ(volume.SetVolume(1), WaveOut::kNoError);
    // The reading made the real volume and the setting used the same one again.
    EXPECT_EQ(gVolumesMade, 1);
    LazyLengthProbe probe(module.Source());
    // The module has not arrived here, so the probe has to take the blocking call: it returns its
    // result directly and cannot answer later.
    EXPECT_EQ(probe.probe(other), 4321);
}

} // namespace
