/*
 * Checks which message catalogue is picked for a given environment and set of files, and what
 * loading it at the start does. The lookup half is table driven: each row's files are created in a
 * temporary folder and the path returned is compared with the expected one. The start half sets
 * the real process environment, calls LoadCatalogue and then reads the global results, with
 * message boxes captured instead of shown.
 */
#include "core/InitUnit.h"
#include "core/CataloguePath.h"
#include "support/ScriptedBoxes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace {

// A program in <dir>/bin with its shared folder <dir>/share/quinlet and a home <dir>/home.
struct LookupCase {
    const char* name;
    std::vector<std::string> files;  // below the folder
    // The five strings stand for XDG_CONFIG_HOME, HOME, LC_ALL, LC_MESSAGES and LANG, in that
    // order; an empty one counts as not set.
    CatalogueEnvironment env;        // "~" at the start of a path stands for the folder
    std::string found;               // below the folder
};

// The first eight are in the order of preference for de_AT, so removing the leading ones exposes
// the next. The C and POSIX files are decoys: a lookup that took those locale names for languages
// would pick them and fail its row. This list must stay above kLookups, which copies it while
// globals are initialised in order of definition.
const std::vector<std::string> kEveryFile = {
    "config/quinlet/Quinlet.msg",        "home/.config/quinlet/Quinlet.msg",
    "bin/Quinlet.de_AT.msg",             "share/quinlet/Quinlet.de_AT.msg",
    "bin/Quinlet.de.msg",                "share/quinlet/Quinlet.de.msg",
    "bin/Quinlet.msg",                   "share/quinlet/Quinlet.msg",
    "bin/Quinlet.C.msg",                 "bin/Quinlet.POSIX.msg",
    "bin/Quinlet.fr.msg"};

// Names are matched exactly, so a misspelt one removes nothing.
std::vector<std::string> Without(std::initializer_list<std::string> gone)
{
    std::vector<std::string> files;
    for (const std::string& file : kEveryFile)
        if (std::find(gone.begin(), gone.end(), file) == gone.end())
            files.push_back(file);
    return files;
}

// Each row leaves lower-ranked files in place where it tests an order. For de_AT.UTF-8@euro, the
// encoding and modifier are dropped; with the user's file and bin/Quinlet.de_AT.msg gone, the
// shared de_AT file must win although bin/Quinlet.de.msg is there too.
const std::vector<LookupCase> kLookups = {
    {"the user's own file first", kEveryFile,
     {"~/config", "~/home", "", "", "de_AT.UTF-8"}, "config/quinlet/Quinlet.msg"},
    {"no XDG_CONFIG_HOME means ~/.config", kEveryFile,
     {"", "~/home", "", "", "de_AT.UTF-8"}, "home/.config/quinlet/Quinlet.msg"},
    {"a relative XDG_CONFIG_HOME counts as none", kEveryFile,
     {"config", "~/home", "", "", "de_AT.UTF-8"}, "home/.config/quinlet/Quinlet.msg"},
    {"locale with its region", Without({"config/quinlet/Quinlet.msg"}),
     {"~/config", "~/nohome", "", "", "de_AT.UTF-8"}, "bin/Quinlet.de_AT.msg"},
    {"the region's file in the shared folder before the language's",
     Without({"config/quinlet/Quinlet.msg", "bin/Quinlet.de_AT.msg"}),
     {"~/config", "", "", "", "de_AT.UTF-8@euro"}, "share/quinlet/Quinlet.de_AT.msg"},
    {"region falls back to the language",
     {"bin/Quinlet.de.msg", "share/quinlet/Quinlet.de.msg", "bin/Quinlet.msg"},
     {"~/config", "", "", "", "de_AT.UTF-8"}, "bin/Quinlet.de.msg"},
    {"locale without a region", {"bin/Quinlet.de_AT.msg", "bin/Quinlet.de.msg", "bin/Quinlet.msg"},
     {"~/config", "", "", "", "de"}, "bin/Quinlet.de.msg"},
    {"the language only in the shared folder",
     {"share/quinlet/Quinlet.de.msg", "bin/Quinlet.msg"},
     {"~/config", "", "", "", "de_DE.UTF-8"}, "share/quinlet/Quinlet.de.msg"},
    {"no catalogue for the locale", {"bin/Quinlet.de.msg", "bin/Quinlet.msg"},
     {"~/config", "", "", "", "fr_FR.UTF-8"}, "bin/Quinlet.msg"},
    {"the C locale has none", kEveryFile, {"~/nowhere", "", "", "", "C"}, "bin/Quinlet.msg"},
    {"nor C.UTF-8", kEveryFile, {"~/nowhere", "", "", "", "C.UTF-8"}, "bin/Quinlet.msg"},
    {"nor POSIX", kEveryFile, {"~/nowhere", "", "POSIX", "de", "de"}, "bin/Quinlet.msg"},
    {"no locale set at all", kEveryFile, {"~/nowhere", "", "", "", ""}, "bin/Quinlet.msg"},
    {"LC_ALL before LC_MESSAGES and LANG", kEveryFile,
     {"~/nowhere", "", "fr_CA", "de_AT", "de_AT"}, "bin/Quinlet.fr.msg"},
    {"LC_MESSAGES before LANG", kEveryFile,
     {"~/nowhere", "", "", "fr_CA", "de_AT"}, "bin/Quinlet.fr.msg"},
    {"a locale name that is a path is none", kEveryFile,
     {"~/nowhere", "", "", "", "../../x"}, "bin/Quinlet.msg"},
    {"the installed English one", {"share/quinlet/Quinlet.msg"},
     {"~/nowhere", "", "", "", "de_AT.UTF-8"}, "share/quinlet/Quinlet.msg"},
    {"nothing at all: the English name beside the program", {},
     {"~/nowhere", "~/home", "", "", "de_AT.UTF-8"}, "bin/Quinlet.msg"},
};

class CatalogueLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(CatalogueLookupTest, FirstFileThatExistsWins)
{
    TempDir dir;
    // Gives the case a bin folder even when none of its catalogues lie there.
    dir.Write("bin/quinlet", "");
    for (const std::string& file : GetParam().files)
        dir.Write(file, "1.4\r\n");
    // "~/config" becomes the temporary folder plus "/config". An empty or relative value passes
    // through unchanged, because the rows about a missing or relative XDG_CONFIG_HOME depend on
    // it.
    const auto place = [&](const std::string& path) {
        return path.rfind("~", 0) == 0 ? dir.Path() + path.substr(1) : path;
    };
    CatalogueEnvironment env = GetParam().env;
    env.configHome = place(env.configHome);
    env.home = place(env.home);
    // Makes differently spelled paths to one file compare equal. The weak form also accepts a path
    // that doesn't exist, which the row without any files needs.
    const auto same = [](const std::string& path) {
        return std::filesystem::weakly_canonical(path).string();
    };
    EXPECT_EQ(same(FindCatalogue(dir.File("bin"), env)), same(dir.File(GetParam().found)))
        << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Order, CatalogueLookupTest, ::testing::ValuesIn(kLookups));

// The start itself: the file found is loaded, and a broken one is not passed over for the
// English catalogue beside this test program.
class CatalogueStartTest : public ::testing::Test {
protected:
    // Makes UserFile the first candidate by pointing XDG_CONFIG_HOME at the temporary folder.
    // LC_ALL and LC_MESSAGES are cleared because either would outrank the LANG set here.
    void SetUp() override
    {
        boxes.onShow = [this](const QString&, const QString& text) {
            failures.push_back(text.toStdString());
        };
        ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", "C.UTF-8", 1);
    }
    std::string UserFile() const { return dir.File("quinlet/Quinlet.msg"); }

    TempDir dir;
    ScriptedBoxes boxes;
    std::vector<std::string> failures;
};

// The first line of a catalogue is its version: 1.3 is refused where the other tests' 1.4 is
// accepted. The box's text is compared character for character, and no text of the refused file
// may remain.
TEST_F(CatalogueStartTest, UserFileOfAnotherVersionEndsTheStart)
{
    dir.Write("quinlet/Quinlet.msg", "1.3\r\nMine\r\n");
    LoadCatalogue();
    EXPECT_TRUE(CatalogueFailed);
    EXPECT_EQ(failures, std::vector<std::string>{"Incompatiable version of Quinlet.msg. Program aborted"});
    EXPECT_TRUE(UITexts.empty());
}

TEST_F(CatalogueStartTest, UserFileThatCannotBeReadEndsTheStart)
{
    std::filesystem::create_directories(dir.File("quinlet"));
    // A FIFO exists, so the lookup finds it, yet it is no regular file. Unlike a file without read
    // permission, it also serves when the tests run as root. A plain blocking open would wait for
    // a writer, so a loader that tried one would hang here.
    ASSERT_EQ(::mkfifo(UserFile().c_str(), 0600), 0);
    LoadCatalogue();
    EXPECT_TRUE(CatalogueFailed);
    EXPECT_EQ(failures, std::vector<std::string>{"Error reading Quinlet.msg. Program aborted"});
}

TEST_F(CatalogueStartTest, UserFileIsLoaded)
{
    // Message numbers start after the version line, so the second line is message 0. The German
    // LANG set next must not draw the lookup away from the user's file.
    dir.Write("quinlet/Quinlet.msg", "1.4\r\nMine\r\n");
    ::setenv("LANG", "de_DE.UTF-8", 1);
    LoadCatalogue();
    EXPECT_FALSE(CatalogueFailed);
    EXPECT_EQ(Msg(0), "Mine");
    EXPECT_TRUE(failures.empty());
}

}  // namespace
