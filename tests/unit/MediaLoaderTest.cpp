#include "core/FileTypes.h"
#include "platform/MediaLoader.h"
#include "platform/GstModule.h"
#include "platform/PulseModule.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(MediaLoaderTest, TheModuleIsLookedForBesideTheProgramThenInTheLibraryFolder)
{
    TempDir dir;
    const std::string program = dir.Write("bin/quinlet", "");
    const std::string installed = ModulePath(program, "quinlet-gstreamer.so");
    EXPECT_TRUE(installed.starts_with(dir.Path() + "/bin/../"));
    EXPECT_TRUE(installed.ends_with("/quinlet/quinlet-gstreamer.so"));

    const std::string beside = dir.Write("bin/quinlet-gstreamer.so", "");
    EXPECT_EQ(ModulePath(program, "quinlet-gstreamer.so"), beside);
}

// The build puts the modules beside the test programs: they load with nothing left undefined
// and make every service.
TEST(MediaLoaderTest, TheBuiltModulesLoadAndMakeTheirServices)
{
    ASSERT_TRUE(std::filesystem::exists(ModulePath(ExecutablePath(), QUINLET_PULSE_FILE)));
    const PulseModule* sound = PulseModuleNow();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->version, PulseModule::kVersion);
    EXPECT_TRUE(PulseModuleLoaded());
    EXPECT_NE(sound->makeWaveStream(), nullptr);
    EXPECT_NE(sound->makeVolume(), nullptr);

    ASSERT_TRUE(std::filesystem::exists(ModulePath(ExecutablePath(), QUINLET_GST_FILE)));
    const GstModule* module = GstModuleNow();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->version, GstModule::kVersion);
    EXPECT_TRUE(GstModuleLoaded());
    EXPECT_NE(module->makeStream({}), nullptr);
    EXPECT_NE(module->makeFileCheck(), nullptr);
    EXPECT_NE(module->makeLengthProbe(), nullptr);
    EXPECT_EQ(GstModuleNow(), module);
}
