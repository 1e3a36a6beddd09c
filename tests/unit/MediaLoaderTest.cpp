#include "core/FileTypes.h"
#include "platform/MediaLoader.h"
#include "platform/MediaModule.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(MediaLoaderTest, TheModuleIsLookedForBesideTheProgramThenInTheLibraryFolder)
{
    TempDir dir;
    const std::string program = dir.Write("bin/quinlet", "");
    const std::string installed = MediaModulePath(program);
    EXPECT_TRUE(installed.starts_with(dir.Path() + "/bin/../"));
    EXPECT_TRUE(installed.ends_with("/quinlet/quinlet-media.so"));

    const std::string beside = dir.Write("bin/quinlet-media.so", "");
    EXPECT_EQ(MediaModulePath(program), beside);
}

// The build puts the module beside the test programs: it loads with nothing left undefined
// and makes every service.
TEST(MediaLoaderTest, TheBuiltModuleLoadsAndMakesItsServices)
{
    ASSERT_TRUE(std::filesystem::exists(MediaModulePath(ExecutablePath())));
    const MediaModule* module = MediaModuleNow();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->version, MediaModule::kVersion);
    EXPECT_TRUE(MediaModuleLoaded());
    EXPECT_NE(module->makeMediaBackend({}), nullptr);
    EXPECT_NE(module->makeLengthProbe(), nullptr);
    EXPECT_EQ(MediaModuleNow(), module);
}
