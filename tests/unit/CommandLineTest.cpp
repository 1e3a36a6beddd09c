/*
 * Checks when the command line is answered with a text instead of being treated as things to open,
 * and what those texts contain. The decision is tested against a made-up set of file names, so it
 * needs no real folder; the last test covers the real check by changing the process's working
 * folder.
 */
#include "core/CommandLine.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::set<std::string> files;  // names present in the working folder
    // Empty when the arguments are not a request for a text.
    std::optional<std::string> answer;
};

}  // namespace

TEST(CommandLineTest, AnswersOnlyALoneHelpOrVersionThatNamesNoFile)
{
    const std::string usage = UsageText();
    const std::string version = VersionText();
    const std::vector<Case> cases = {
        {"help", {"--help"}, {}, usage},
        {"version", {"--version"}, {}, version},
        {"a file named --help is a playlist", {"--help"}, {"--help"}, std::nullopt},
        {"a file named --version is a playlist", {"--version"}, {"--version"}, std::nullopt},
        {"another file does not count", {"--help"}, {"--version"}, usage},
        {"two arguments", {"--help", "--version"}, {}, std::nullopt},
        {"with /M", {"/M", "--version"}, {}, std::nullopt},
        {"after a playlist", {"list.qnl", "--help"}, {}, std::nullopt},
        {"no arguments", {}, {}, std::nullopt},
        {"/M alone", {"/M"}, {}, std::nullopt},
        {"an ordinary path", {"/home/u/list.qnl"}, {}, std::nullopt},
        {"a short option", {"-h"}, {}, std::nullopt},
        {"upper case", {"--HELP"}, {}, std::nullopt},
        {"with a value", {"--version=1"}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Stands in for the look into the working folder. With "--help" in the set, the same lone
        // argument that otherwise gives the usage text must give no answer.
        const auto exists = [&c](const std::string& name) { return c.files.count(name) > 0; };
        EXPECT_EQ(CommandLineAnswer(c.arguments, exists), c.answer) << c.name;
    }
}

TEST(CommandLineTest, TheTextsNameTheProgramAndItsVersion)
{
    EXPECT_EQ(VersionText(), std::string("Quinlet ") + QUINLET_TEST_VERSION + "\n");
    const std::string usage = UsageText();
    // "M3U," keeps its comma because a bare "M3U" would also be found inside "M3U8" and prove
    // nothing.
    for (const char* word : {"Usage: quinlet", "/M", "--help", "--version", "PLAYLIST", "MEDIA",
                             ".qnl", "M3U,", "M3U8", "PLS", "XSPF", "Audio and video files",
                             "known by their content"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    // A terminal's width.
    for (size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
}

TEST(CommandLineTest, LooksForTheFileInTheWorkingFolder)
{
    TempDir dir;
    // The working folder belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    const std::string before = std::filesystem::current_path();
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    // Has to come before the file is written, to show that the name alone isn't enough.
    EXPECT_FALSE(FileInWorkingFolder("--help"));
    dir.Write("--help", "x");
    ::symlink("missing-target", dir.File("--version").c_str());
    EXPECT_TRUE(FileInWorkingFolder("--help"));
    // The link's target is missing, so a check that follows links would say no; the directory
    // entry itself has to count.
    EXPECT_TRUE(FileInWorkingFolder("--version"));
    // Without a second argument the answer depends on the real working folder, so this must run
    // before the folder is changed back.
    EXPECT_EQ(CommandLineAnswer({"--help"}), std::nullopt);
    ASSERT_EQ(::chdir(before.c_str()), 0);
}
