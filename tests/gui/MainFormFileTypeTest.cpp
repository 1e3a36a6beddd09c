/*
 * Checks how the main window registers the playlist file type with the desktop at its start, first
 * on an in-memory fake that logs the calls, then on XdgFileTypes with real files below the test's
 * folder. AddServices passes one or the other to the form, and Start also runs the event loop
 * turns in which the registration happens. The tests then compare the log, the values or the file
 * stamps with what Wanted, Steps and Stamps give. A test that starts the form again calls Exit
 * first.
 */
#include "core/Errors.h"
#include "core/FileTypes.h"
#include "support/MainFormFixture.h"
#include "platform/XdgFileTypes.h"

#include <QCoreApplication>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace {

using Item = FileTypeItem;
namespace fs = std::filesystem;

const char* Name(Item item)
{
    // Without a default case, a compiler that checks switches over enums can point out an item
    // added later and missing here.
    switch (item) {
    case Item::Glob: return "Glob";
    case Item::Comment: return "Comment";
    case Item::Icon: return "Icon";
    case Item::IconImage: return "IconImage";
    case Item::IconImage2x: return "IconImage2x";
    case Item::Command: return "Command";
    case Item::DefaultApplication: return "DefaultApplication";
    }
    return "?";
}

// Values in memory; every call is logged as "open X", "read X", "write X" or "release".
class FakeFileTypes : public FileTypes {
public:
    bool Open(Item item) override
    {
        // Logged before the answer, so a place that does not open still leaves its "open" line.
        log.push_back(std::string("open ") + Name(item));
        return !closed.count(item);
    }
    std::string Read(Item item) override
    {
        log.push_back(std::string("read ") + Name(item));
        // An item without a value reads as an empty string, because operator[] inserts one.
        return values[item];
    }
    void Write(Item item, const std::string& value) override
    {
        // Logged before the refusal, so a write that throws is still in the log while the old
        // value stays in place.
        log.push_back(std::string("write ") + Name(item));
        if (refused.count(item))
            throw EQuinletError(std::string("Cannot write ") + Name(item));
        values[item] = value;
    }
    void Release() override { log.push_back("release"); }

    std::map<Item, std::string> values;
    std::set<Item> closed;   // places that do not open
    std::set<Item> refused;  // writes the system refuses
    std::vector<std::string> log;
};

std::string SourceFile(const std::string& name)
{
    return ReadAll(std::string(QUINLET_SOURCE_DIR) + "/" + name);
}

// What a registration wants, item by item, in the order of its steps.
std::vector<std::pair<Item, std::string>> Wanted()
{
    // Keep this order: it must match kAll, and one test takes the command as element 5. The
    // command is built from the running program's own path, so it holds wherever the tests are
    // built.
    return {
        {Item::Glob, "application/x-quinlet-list"},
        {Item::Comment, "Quinlet List"},
        {Item::Icon, "quinlet"},
        {Item::IconImage, SourceFile("resources/icons/app.png")},
        {Item::IconImage2x, SourceFile("resources/icons/app@2x.png")},
        {Item::Command, DesktopExecArgument(ExecutablePath()) + " %f"},
        {Item::DefaultApplication, "quinlet.desktop"},
    };
}

// The log of a registration that opens, reads and (when written) writes the given items.
std::vector<std::string> Steps(const std::vector<Item>& items, bool written)
{
    std::vector<std::string> log;
    for (const Item item : items) {
        log.push_back(std::string("open ") + Name(item));
        log.push_back(std::string("read ") + Name(item));
        // An item that already matches ends with its read. The release comes once, after the last
        // item.
        if (written)
            log.push_back(std::string("write ") + Name(item));
    }
    log.push_back("release");
    return log;
}

const std::vector<Item> kAll = {Item::Glob,        Item::Comment, Item::Icon,
                                Item::IconImage,   Item::IconImage2x, Item::Command,
                                Item::DefaultApplication};

class MainFormFixtureWithLoop : public MainFormFixture {
protected:
    // The start checks the file type from the event loop, once the window is up.
    TVelmorinQuinletMainForm& Start(StringList arguments = {})
    {
        // The base is named because this Start hides the inherited one and would otherwise call
        // itself.
        auto& form = MainFormFixture::Start(std::move(arguments));
        RunStartTurns();
        return form;
    }
};

class MainFormFileType : public MainFormFixtureWithLoop {
protected:
    // The form gets the address of the member, so a test can assign a fresh fake to types between
    // two starts and the pointer stays good.
    void AddServices(Platform& platform) override { platform.fileTypes = &types; }
    FakeFileTypes types;
};

TEST_F(MainFormFileType, AFreshDesktopGetsEveryValueInTheStepsOrder)
{
    Start();
    EXPECT_EQ(types.log, Steps(kAll, true));
    for (const auto& [item, value] : Wanted())
        EXPECT_EQ(types.values[item], value) << Name(item);
    // The loop above would also pass if the wanted and the stored image were both empty, so the
    // content is checked on its own.
    EXPECT_FALSE(types.values[Item::IconImage].empty());
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST_F(MainFormFileType, MatchingValuesAreOnlyReadAndAnyDifferenceIsWritten)
{
    // Filled in before the start, so that the first check finds nothing to change.
    for (const auto& [item, value] : Wanted())
        types.values[item] = value;
    Start();
    EXPECT_EQ(types.log, Steps(kAll, false));

    // Exact comparison: letter case counts, and the program file's new place too.
    types.values[Item::Glob] = "Application/X-Quinlet-List";
    types.values[Item::Command] = "\"/old/place/quinlet\" %f";
    // Leaves only the second start in the log. The values stay, because types belongs to the
    // fixture and outlives the form.
    types.log.clear();
    Exit();
    Start();
    std::vector<std::string> writes;
    // rfind with position 0 can match only at the beginning, which makes it a prefix test.
    for (const std::string& entry : types.log)
        if (entry.rfind("write ", 0) == 0)
            writes.push_back(entry);
    EXPECT_EQ(writes, (std::vector<std::string>{"write Glob", "write Command"}));
    EXPECT_EQ(types.values[Item::Glob], "application/x-quinlet-list");
    EXPECT_EQ(types.values[Item::Command], Wanted()[5].second);
}

TEST_F(MainFormFileType, WithoutCheckExtTheStartLeavesTheFileTypeAlone)
{
    StoreText("[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings]\r\n"
              "\"CheckExt\"=\"0\"\r\n");
    Start();
    EXPECT_FALSE(CheckExt);
    // Not even a release is logged: with the setting off the service is not called at all.
    EXPECT_TRUE(types.log.empty());
}

TEST_F(MainFormFileType, APlaceThatDoesNotOpenSkipsItsStepQuietly)
{
    struct Case {
        Item closed;
        std::vector<Item> done;  // the items read and written
    };
    // What a closed place costs differs by item. Comment stops all that follows it, Icon takes
    // both images with it, and Command takes DefaultApplication; Glob, IconImage and
    // DefaultApplication lose only their own step.
    const std::vector<Case> cases = {
        {Item::Glob, {Item::Comment, Item::Icon, Item::IconImage, Item::IconImage2x,
                      Item::Command, Item::DefaultApplication}},
        {Item::Comment, {Item::Glob}},
        {Item::Icon, {Item::Glob, Item::Comment, Item::Command, Item::DefaultApplication}},
        {Item::IconImage, {Item::Glob, Item::Comment, Item::Icon, Item::IconImage2x,
                           Item::Command, Item::DefaultApplication}},
        {Item::Command, {Item::Glob, Item::Comment, Item::Icon, Item::IconImage,
                         Item::IconImage2x}},
        {Item::DefaultApplication, {Item::Glob, Item::Comment, Item::Icon, Item::IconImage,
                                    Item::IconImage2x, Item::Command}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.closed));
        // Values left from the round before would match and suppress the writes, and the old log
        // would still be there.
        types = FakeFileTypes();
        types.closed = {c.closed};
        Start();
        // The closed place is tried but neither read nor written; the items it stands in
        // front of are not even tried.
        std::vector<std::string> expected;
        // For a closed Icon this expects open, read and write for Glob and Comment, a lone open
        // for Icon, nothing for the two images, then all three steps for Command and
        // DefaultApplication.
        for (const Item item : kAll) {
            const bool done = std::find(c.done.begin(), c.done.end(), item) != c.done.end();
            const bool opened = done || item == c.closed;
            if (opened)
                expected.push_back(std::string("open ") + Name(item));
            if (done) {
                expected.push_back(std::string("read ") + Name(item));
                expected.push_back(std::string("write ") + Name(item));
            }
        }
        expected.push_back("release");
        EXPECT_EQ(types.log, expected);
        EXPECT_TRUE(errors.texts.isEmpty());
        Exit();
    }
}

TEST_F(MainFormFileType, ARefusedWriteEndsTheRegistrationAndIsShown)
{
    types.refused = {Item::Comment};
    Start();
    // The exception from Write ends the steps there: Icon and the items after it are not opened,
    // but the release still comes. Glob, written before, is not undone.
    EXPECT_EQ(types.log, (std::vector<std::string>{"open Glob", "read Glob", "write Glob",
                                                   "open Comment", "read Comment",
                                                   "write Comment", "release"}));
    EXPECT_EQ(errors.texts, QStringList{QStringLiteral("Cannot write Comment")});
}

// The real desktop files in a temporary home.
class MainFormFileTypeOnDisk : public MainFormFixtureWithLoop {
protected:
    void AddServices(Platform& platform) override { platform.fileTypes = &types; }

    // Pairs each file's inode with its modification time in nanoseconds, for example 5 s and 7 ns
    // as 5000000007. A file replaced by a new one shows in the inode, one rewritten in place in
    // the time.
    std::map<std::string, std::pair<ino_t, long long>> Stamps() const
    {
        std::map<std::string, std::pair<ino_t, long long>> stamps;
        for (const std::string& path : Files()) {
            struct stat st {};
            // A file that does not exist gets no entry, so the size of the map tells how many were
            // written.
            if (::stat(path.c_str(), &st) == 0)
                stamps[path] = {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
        }
        return stamps;
    }
    std::vector<std::string> Files() const
    {
        return {types.PackagePath(), types.IconPath(32), types.IconPath(64),
                types.DesktopEntryPath(), types.MimeAppsPath()};
    }

    // The base class is constructed before this member, so dir can already be used here.
    XdgFileTypes types{dir.File("share"), dir.File("xdgconfig"), ""};
};

TEST_F(MainFormFileTypeOnDisk, TheFirstStartWritesEveryFileAndTheNextOneNone)
{
    Start();
    Exit();
    const auto first = Stamps();
    EXPECT_EQ(first.size(), Files().size());
    EXPECT_EQ(ReadAll(types.IconPath(64)), SourceFile("resources/icons/app@2x.png"));
    EXPECT_NE(ReadAll(types.DesktopEntryPath())
                  .find("Exec=" + DesktopExecArgument(ExecutablePath()) + " %f\n"),
              std::string::npos);

    Start();
    Exit();
    // Equal stamps say more than equal contents: a rewrite with the same bytes would fail here.
    EXPECT_EQ(Stamps(), first);

    // A program file in another place: only the desktop entry follows it.
    const std::string entry = ReadAll(types.DesktopEntryPath());
    const std::string exec = "Exec=" + DesktopExecArgument(ExecutablePath());
    std::string moved = entry;
    // exec ends before " %f", so that part stays and only the program's path differs. If exec were
    // not found, replace would throw.
    moved.replace(moved.find(exec), exec.size(), "Exec=\"/old/place/quinlet\"");
    dir.Write("share/applications/quinlet.desktop", moved);
    // Taken after the edit, which itself changes the stamp of the desktop entry.
    const auto before = Stamps();
    Start();
    const auto after = Stamps();
    // at() throws for a path without a stamp, so a file that has vanished fails the test too.
    for (const std::string& path : Files())
        if (path == types.DesktopEntryPath())
            EXPECT_NE(after.at(path), before.at(path));
        else
            EXPECT_EQ(after.at(path), before.at(path)) << path;
    EXPECT_EQ(ReadAll(types.DesktopEntryPath()), entry);
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST_F(MainFormFileTypeOnDisk, AnUnwritableConfigFolderLeavesTheRestRegisteredSilently)
{
    // A file where the configuration folder must be: no folder can be made, root or not.
    dir.Write("xdgconfig", "");
    Start();
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
    // The desktop entry lies below share, away from the blocked path, so its step still succeeds.
    EXPECT_TRUE(fs::exists(types.DesktopEntryPath()));
    EXPECT_TRUE(fs::exists(types.PackagePath()));
}

}  // namespace
