#include "platform/LazyMedia.h"
#include "platform/MediaModule.h"
#include "support/FakeMediaBackend.h"
#include "support/TempDir.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

FakeMediaBackend* gMedia = nullptr;
int gVolumesMade = 0;

class FixedVolume final : public WaveOut {
public:
    uint32_t GetVolume() override { return 0x80004000; }
    int SetVolume(uint32_t) override { return kNoError; }
};

class FixedProbe final : public LengthProbe {
public:
    std::optional<int64_t> probe(const std::string&) override { return 4321; }
};

std::unique_ptr<MediaBackend> MakeBackend(MediaHeaders::FactsOfPath) { return gMedia->Handle(); }
std::unique_ptr<LengthProbe> MakeProbe() { return std::make_unique<FixedProbe>(); }
std::unique_ptr<WaveOut> MakeVolume()
{
    ++gVolumesMade;
    return std::make_unique<FixedVolume>();
}
void NoInit() {}

const MediaModule kFakeModule{MediaModule::kVersion, MakeBackend, MakeProbe, MakeVolume, NoInit};

// A module that arrives when the test says so, or not at all.
struct ScriptedModule {
    const MediaModule* module = &kFakeModule;
    bool loaded = false;
    int asked = 0;  // how often something waited for the module
    std::vector<std::pair<QPointer<QObject>, std::function<void(const MediaModule*)>>> waiting;

    MediaModuleSource Source()
    {
        return {[this] { return loaded; },
                [this] {
                    ++asked;
                    loaded = true;
                    return module;
                },
                [this](QObject* context, std::function<void(const MediaModule*)> done) {
                    ++asked;
                    waiting.emplace_back(context, std::move(done));
                }};
    }
    void Arrive()
    {
        loaded = true;
        for (auto& [context, done] : std::exchange(waiting, {}))
            if (context)
                done(module);
    }
};

class LazyMediaTest : public ::testing::Test {
protected:
    void SetUp() override { gMedia = &media; }
    void TearDown() override { gMedia = nullptr; }

    MediaHeaders::FactsOfPath Headers()
    {
        return [this](const std::string& path) -> std::optional<MediaHeaders::Facts> {
            if (path.ends_with(".wav"))
                return MediaHeaders::Facts{3000, true};
            return std::nullopt;
        };
    }

    TempDir dir;
    std::string wav = dir.Write("a.wav", "RIFF");
    std::string other = dir.Write("b.ogg", "OggS");
    FakeMediaBackend media;
    ScriptedModule module;
};

TEST_F(LazyMediaTest, AFileTheHeadersMeasureOpensWithoutTheModuleAndPlayHandsItOver)
{
    LazyMediaBackend backend(Headers(), module.Source());
    std::optional<bool> opened;
    backend.openAsync(wav, [&](bool ok) { opened = ok; });
    EXPECT_EQ(opened, true);
    EXPECT_EQ(module.asked, 0);
    EXPECT_EQ(media.Calls.made, 0);
    EXPECT_EQ(backend.state(), MediaBackend::State::Stopped);
    EXPECT_EQ(backend.length(), 3000);

    backend.seek(5000);
    EXPECT_EQ(backend.position(), 3000);
    backend.seek(-5);
    EXPECT_EQ(backend.position(), 0);
    backend.seek(1200);
    backend.stop();
    EXPECT_EQ(backend.position(), 1200);
    EXPECT_EQ(module.asked, 0);

    backend.play();
    EXPECT_EQ(media.Calls.made, 1);
    EXPECT_EQ(media.Log, (std::vector<std::string>{"open " + wav, "seek 1200", "play"}));
    EXPECT_EQ(backend.state(), MediaBackend::State::Playing);
    media.Advance(300);
    EXPECT_EQ(backend.position(), 1500);
}

TEST_F(LazyMediaTest, PauseOfAHeldFileAlsoGoesToTheModule)
{
    LazyMediaBackend backend(Headers(), module.Source());
    backend.openAsync(wav, [](bool) {});
    backend.pause();
    EXPECT_EQ(media.Log, (std::vector<std::string>{"open " + wav, "pause"}));
}

TEST_F(LazyMediaTest, OtherFilesWaitForTheModuleAndOnlyTheLastOpenIsAnswered)
{
    LazyMediaBackend backend(Headers(), module.Source());
    std::vector<std::string> answered;
    backend.openAsync(other, [&](bool ok) { answered.push_back("first " + std::to_string(ok)); });
    // Headers that would measure it do not make a missing file open.
    backend.openAsync(dir.File("missing.wav"),
                      [&](bool ok) { answered.push_back("second " + std::to_string(ok)); });
    backend.openAsync(other, [&](bool ok) { answered.push_back("third " + std::to_string(ok)); });
    EXPECT_TRUE(answered.empty());
    EXPECT_EQ(backend.state(), MediaBackend::State::Closed);
    module.Arrive();
    EXPECT_EQ(answered, std::vector<std::string>{"third 1"});
    EXPECT_EQ(media.Log, std::vector<std::string>{"open " + other});

    // Once the module is there, opens go straight to it.
    backend.openAsync(wav, [&](bool ok) { answered.push_back("fourth " + std::to_string(ok)); });
    EXPECT_EQ(answered.back(), "fourth 1");
    EXPECT_EQ(media.Log.back(), "open " + wav);
}

TEST_F(LazyMediaTest, ACloseOrTheEndOfTheBackendDropsAWaitingOpen)
{
    bool answered = false;
    {
        LazyMediaBackend backend(Headers(), module.Source());
        backend.openAsync(other, [&](bool) { answered = true; });
        backend.close();
        module.Arrive();
        EXPECT_FALSE(answered);
    }
    module.loaded = false;
    {
        LazyMediaBackend backend(Headers(), module.Source());
        backend.openAsync(other, [&](bool) { answered = true; });
    }
    module.Arrive();
    EXPECT_FALSE(answered);
    EXPECT_EQ(media.Calls.open, 0);
}

TEST_F(LazyMediaTest, WithoutTheModuleOpensFailAndTheVolumeHasNoDriver)
{
    module.module = nullptr;
    LazyMediaBackend backend(Headers(), module.Source());
    std::optional<bool> opened;
    backend.openAsync(other, [&](bool ok) { opened = ok; });
    module.Arrive();
    EXPECT_EQ(opened, false);
    EXPECT_EQ(backend.state(), MediaBackend::State::Closed);
    EXPECT_FALSE(backend.open(wav));

    LazyWaveOut volume(module.Source());
    EXPECT_EQ(volume.SetVolume(0xFFFFFFFF), WaveOut::kNoDriver);
    EXPECT_EQ(volume.GetVolume(), 0u);
    LazyLengthProbe probe(module.Source());
    EXPECT_EQ(probe.probe(other), std::nullopt);
}

TEST_F(LazyMediaTest, AFirstVolumeReadingDoesNotWaitAndTheRealOneFollowsAsAChange)
{
    gVolumesMade = 0;
    LazyWaveOut volume(module.Source());
    int changes = 0;
    volume.onChanged = [&] { ++changes; };
    EXPECT_EQ(volume.GetVolume(), 0u);
    EXPECT_EQ(volume.GetVolume(), 0u);
    EXPECT_EQ(gVolumesMade, 0);
    EXPECT_EQ(module.waiting.size(), 1u);
    module.Arrive();
    EXPECT_EQ(gVolumesMade, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(volume.GetVolume(), 0x80004000u);
}

TEST_F(LazyMediaTest, VolumeAndProbeReachTheModuleOnFirstUseOnly)
{
    gVolumesMade = 0;
    module.loaded = true;
    LazyWaveOut volume(module.Source());
    EXPECT_EQ(gVolumesMade, 0);
    EXPECT_EQ(volume.GetVolume(), 0x80004000u);
    EXPECT_EQ(volume.SetVolume(1), WaveOut::kNoError);
    EXPECT_EQ(gVolumesMade, 1);
    LazyLengthProbe probe(module.Source());
    EXPECT_EQ(probe.probe(other), 4321);
}

} // namespace
