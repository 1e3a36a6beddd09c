// The store under a writer that is killed at random moments, and under a second process.
#include "core/Registry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kKey = "Software\\Velmorin Soft\\Quinlet";
const std::string kFilesPath = "HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Files";
const int kValues = 2000;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Entry(const std::string& tag, int i)
{
    return "/home/user/Music/" + tag + "/track-" + std::to_string(i) + ".wav\bTrack " + std::to_string(i);
}

// One complete content: every value carries the same tag.
void WriteGeneration(Registry& registry, const std::string& tag)
{
    TRegIniFile ini(registry, kKey);
    ini.WriteString("Settings", "Generation", tag);
    ini.EraseSection("Files");
    for (int i = 0; i < kValues; ++i)
        ini.WriteString("Files", std::to_string(i), Entry(tag, i));
    ini.UpdateFile();
}

// The tag of a complete content, or a failure describing what is wrong with the file.
::testing::AssertionResult CompleteGeneration(const std::string& text, std::string& tag)
{
    RegistryData data;
    if (!data.Parse(text))
        return ::testing::AssertionFailure() << "the store does not parse";
    if (data.Serialize() != text)
        return ::testing::AssertionFailure() << "the store holds more than its data";
    const RegKey* settings = data.FindKey("HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings");
    const RegValue* generation = settings ? settings->Find("Generation") : nullptr;
    const RegKey* files = data.FindKey(kFilesPath);
    if (!generation || !files)
        return ::testing::AssertionFailure() << "keys are missing";
    tag = generation->data;
    if (files->values.size() != size_t(kValues))
        return ::testing::AssertionFailure() << files->values.size() << " values in Files";
    for (int i = 0; i < kValues; ++i) {
        const auto& [name, value] = files->values[size_t(i)];
        if (name != std::to_string(i) || value.data != Entry(tag, i))
            return ::testing::AssertionFailure() << "value " << i << " belongs elsewhere: " << value.data;
    }
    return ::testing::AssertionSuccess();
}

class RegistryCrash : public ::testing::Test {
protected:
    std::string StorePath() const { return dir_.path().toStdString() + "/quinlet/quinlet.reg"; }
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(RegistryCrash, AKilledWriterLeavesTheOldOrANewCompleteContent)
{
    const int trials = 300;
    Registry registry(StorePath());
    // The kills land anywhere within about three writes, however fast this disk writes.
    const auto started = std::chrono::steady_clock::now();
    WriteGeneration(registry, "initial");
    const auto oneWrite = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    std::string previous = "initial";

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayUs(0, std::max(20000, int(3 * oneWrite.count())));
    int changed = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes generation after generation until it is killed.
            try {
                for (int generation = 0;; ++generation)
                    WriteGeneration(registry, "t" + std::to_string(trial) + "g" + std::to_string(generation));
            } catch (...) {
            }
            ::_exit(3);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in trial " << trial;

        std::string tag;
        ASSERT_TRUE(CompleteGeneration(ReadBytes(StorePath()), tag)) << "trial " << trial;
        const std::string prefix = "t" + std::to_string(trial) + "g";
        ASSERT_TRUE(tag == previous || tag.compare(0, prefix.size(), prefix) == 0)
            << "trial " << trial << " found " << tag << " after " << previous;
        changed += tag != previous;
        previous = tag;
    }
    std::cout << "[          ] " << changed << " of " << trials << " trials ended on a new content\n";
    // Without any completed write in the parent's view the kills proved nothing.
    EXPECT_GT(changed, 0);

    // The next writer clears what the killed ones left behind.
    WriteGeneration(registry, "final");
    std::string tag;
    EXPECT_TRUE(CompleteGeneration(ReadBytes(StorePath()), tag));
    EXPECT_EQ(tag, "final");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path().toStdString() + "/quinlet")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2);  // the store and its lock file
}

TEST_F(RegistryCrash, ASecondBlockWaitsForTheFirst)
{
    Registry registry(StorePath());
    WriteGeneration(registry, "parent");
    int go[2];
    int done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);

    // The child forks before the parent's block, so it shares no lock with it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1)
            ::_exit(2);
        Registry::Block block(registry);
        byte = 1;
        ::_exit(::write(done[1], &byte, 1) == 1 ? 0 : 2);
    }
    ::close(done[1]);
    std::optional<Registry::Block> held;
    held.emplace(registry);
    const char byte = 1;
    ASSERT_EQ(::write(go[1], &byte, 1), 1);

    // While the parent holds its block the child cannot get one.
    pollfd waiting {done[0], POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 300), 0);
    held.reset();
    EXPECT_EQ(::poll(&waiting, 1, 10000), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const int fd : {go[0], go[1], done[0]})
        ::close(fd);
}
