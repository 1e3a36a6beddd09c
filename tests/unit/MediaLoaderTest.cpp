/*
 * Checks how the program finds its loadable modules, loads them and reports a load that fails.
 * ModulePath turns a program path and a file name into a candidate path. LoadModule takes that
 * path with an entry name and a version, and gives back an entry pointer or a reason, which
 * ModuleFailureText words for the user. The second and third tests need the built modules to lie
 * beside the test program.
 */
#include "core/FileTypes.h"
#include "core/InitUnit.h"
#include "platform/MediaLoader.h"
#include "platform/GstModule.h"
#include "platform/PulseModule.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(MediaLoaderTest, TheModuleIsLookedForBesideTheProgramThenInTheLibraryFolder)
{
    // The folder holds no module at first, so the first lookup gives the library folder. Once the
    // file is written beside the program, the same call gives that one, so the order of the steps
    // matters.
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
    EXPECT_NE(sound->makeWaveStream({}), nullptr);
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

// A broken install names the file and why: missing, not a module of ours, another version.
TEST(MediaLoaderTest, AModuleThatDoesNotLoadSaysWhichFileAndWhy)
{
    // Two folders are needed because two cases use the same file name: one must lack the file, the
    // other holds it as plain text.
    TempDir dir;
    TempDir empty;
    const std::string pulse = ModulePath(ExecutablePath(), QUINLET_PULSE_FILE);
    const struct {
        const char* what;
        std::string path;
        const char* entry;
        int version;
        size_t reason;
    } cases[] = {
        {"missing", empty.File("quinlet-gstreamer.so"), QUINLET_GST_ENTRY, GstModule::kVersion, kMsgModuleMissing},
        {"not a library", dir.Write("quinlet-gstreamer.so", "not a module"), QUINLET_GST_ENTRY,
         GstModule::kVersion, kMsgModuleForeign},
        {"another library", pulse, QUINLET_GST_ENTRY, GstModule::kVersion, kMsgModuleForeign},
        {"another version", pulse, QUINLET_PULSE_ENTRY, PulseModule::kVersion + 1, kMsgModuleStale},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ModuleLoad load = LoadModule(c.path, c.entry, c.version);
        EXPECT_EQ(load.entry, nullptr);
        EXPECT_EQ(load.reason, c.reason);
        const QString text = ModuleFailureText(load);
        EXPECT_TRUE(text.contains(QString::fromStdString(c.path))) << text.toStdString();
        EXPECT_TRUE(text.contains(MsgQ(c.reason))) << text.toStdString();
        EXPECT_FALSE(MsgQ(c.reason).isEmpty()) << "no built-in English";
    }
    // The same file loads with the right entry and version, so the last two cases fail by what was
    // asked of the file.
    EXPECT_NE(LoadModule(pulse, QUINLET_PULSE_ENTRY, PulseModule::kVersion).entry, nullptr);
}
