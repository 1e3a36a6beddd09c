/*
 * Checks XdgFileTypes, which keeps each FileTypeItem value in a user's XDG files: a MIME package,
 * two icons, a desktop entry and mimeapps.list. The tests point it at data and config folders in a
 * temporary directory, call Open and Write, and then compare values read back or the exact file
 * text. A second fixture adds a system folder and a program on PATH, to see when installed files
 * stand in for the user's. Cache updates start in Release and run on afterwards, so tests that
 * look at their outcome call WaitForUpdates first.
 */
#include "core/Errors.h"
#include "core/FileTypes.h"
#include "support/TempDir.h"
#include "platform/XdgFileTypes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Item = FileTypeItem;

namespace {

// What identifies one version of a file: an atomic write gives a new inode.
std::pair<ino_t, long long> Stamp(const std::string& path)
{
    struct stat st {};
    // A missing file gets the stamp {0, 0}, so creating or deleting a file also counts as a
    // change.
    if (::stat(path.c_str(), &st) != 0)
        return {0, 0};
    // The time in nanoseconds goes with the inode because a file system may give a freed inode
    // number to the next file.
    return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

// A folder nobody may write into, root included (root ignores the mode bits, but not the
// immutable flag).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& path) : path_(path)
    {
        fs::create_directories(path);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec);
        // Setting the immutable flag takes a privilege that ordinary users lack, and for them the
        // mode bits are enough.
        if (::geteuid() == 0)
            immutable_ = SetImmutable(true);
    }
    // The order matters: while the folder is immutable its mode cannot be changed either. Without
    // both steps the temporary folder around it could not be cleared.
    ~ReadOnlyFolder()
    {
        if (immutable_)
            SetImmutable(false);
        fs::permissions(path_, fs::perms::owner_all);
    }
    // False for root on a file system that does not support the flag. The folder is then still
    // writable, and a test relying on it has to be skipped.
    bool Works() const { return ::geteuid() != 0 || immutable_; }

private:
    bool SetImmutable(bool on)
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        // The present flags are read first and written back with one bit changed, so the folder's
        // other flags survive. If reading fails, the && below keeps the second ioctl from writing
        // flags made up from zero.
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    std::string path_;
    bool immutable_ = false;
};

// The quotes are not needed for this path, so reading it back unchanged shows that a command is
// kept as given. %f is the desktop entry code for a single file.
const std::string kExec = "\"/opt/quinlet/quinlet\" %f";

// The types the installed desktop entry opens, as its MimeType value.
std::string InstalledEntryMimeTypes()
{
    // The expected list comes from the entry in the source tree, so a type added there is expected
    // in written entries without a change to these tests.
    const std::string entry = ReadAll(QUINLET_SOURCE_DIR "/resources/quinlet.desktop");
    // The leading newline ties the match to the start of a line.
    const size_t at = entry.find("\nMimeType=");
    if (at == std::string::npos)
        return {};
    const size_t start = at + std::strlen("\nMimeType=");
    // If the value is the last line and has no newline, find returns npos and the length becomes
    // huge; substr cuts it at the end of the text.
    return entry.substr(start, entry.find('\n', start) - start);
}

// A value of every item, as a first run writes them.
const std::vector<std::pair<Item, std::string>> kValues = {
    {Item::Glob, PlaylistMimeType},
    {Item::Comment, "Quinlet List"},
    {Item::Icon, ProgramIconName},
    {Item::IconImage, std::string("\x89PNG\r\n\x1a\n\0small", 14)},
    {Item::IconImage2x, std::string("\x89PNG\r\n\x1a\n\0large", 14)},
    {Item::Command, kExec},
    {Item::DefaultApplication, ProgramDesktopId},
};

// The file each item lives in.
std::string FileOf(const XdgFileTypes& types, Item item)
{
    // Three items share the package file, so writing one of them rewrites the file that holds the
    // other two. The test for untouched files relies on this grouping.
    switch (item) {
    case Item::Glob:
    case Item::Comment:
    case Item::Icon: return types.PackagePath();
    case Item::IconImage: return types.IconPath(32);
    case Item::IconImage2x: return types.IconPath(64);
    case Item::Command: return types.DesktopEntryPath();
    case Item::DefaultApplication: return types.MimeAppsPath();
    }
    return {};
}

class XdgFileTypesTest : public ::testing::Test {
protected:
    std::string Data() const { return dir.File("data"); }
    std::string Config() const { return dir.File("config"); }

    // A failed ASSERT returns from this helper only; the calling test goes on.
    void WriteAll(XdgFileTypes& target)
    {
        for (const auto& [item, value] : kValues) {
            ASSERT_TRUE(target.Open(item));
            target.Write(item, value);
        }
    }

    // Must stand before types, whose initializer calls Data() and Config() and so needs a finished
    // dir: members are built in order of declaration.
    TempDir dir;
    // The third argument is the program that rebuilds the MIME cache. Empty means that Release has
    // none to run.
    XdgFileTypes types{Data(), Config(), ""};
};

TEST_F(XdgFileTypesTest, EveryItemReadsEmptyFirstAndBackAsWrittenInItsXdgPlace)
{
    for (const auto& entry : kValues)
        EXPECT_EQ(types.Read(entry.first), "") << int(entry.first);
    WriteAll(types);
    // A second object has seen none of the writes, so equal values must have come from disk.
    XdgFileTypes fresh(Data(), Config(), "");
    // The icon values contain a zero byte: eight signature bytes, the zero and five letters make
    // the 14 given as their length. Handling them as C strings would lose the end.
    for (const auto& [item, value] : kValues)
        EXPECT_EQ(fresh.Read(item), value) << int(item);

    EXPECT_EQ(types.PackagePath(), Data() + "/mime/packages/quinlet.xml");
    EXPECT_EQ(types.IconPath(32), Data() + "/icons/hicolor/32x32/apps/quinlet.png");
    EXPECT_EQ(types.IconPath(64), Data() + "/icons/hicolor/64x64/apps/quinlet.png");
    EXPECT_EQ(types.DesktopEntryPath(), Data() + "/applications/quinlet.desktop");
    EXPECT_EQ(types.MimeAppsPath(), Config() + "/mimeapps.list");
    // Index 3 is Item::IconImage, so this check depends on the order of kValues.
    EXPECT_EQ(ReadAll(types.IconPath(32)), kValues[3].second);
    EXPECT_EQ(ReadAll(types.PackagePath()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"application/x-quinlet-list\">\n"
              "    <comment>Quinlet List</comment>\n"
              "    <icon name=\"quinlet\"/>\n"
              "    <glob pattern=\"*.qnl\"/>\n"
              "  </mime-type>\n"
              "</mime-info>\n");
    EXPECT_EQ(ReadAll(types.DesktopEntryPath()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Quinlet\n"
              "Icon=quinlet\n"
              "Exec=\"/opt/quinlet/quinlet\" %f\n"
              "Terminal=false\n"
              "MimeType=" + InstalledEntryMimeTypes() + "\n");
    EXPECT_EQ(ReadAll(types.MimeAppsPath()),
              "[Default Applications]\napplication/x-quinlet-list=quinlet.desktop\n");
}

TEST_F(XdgFileTypesTest, AWriteChangesOnlyItsOwnValueAndFile)
{
    // The value of Glob is the type that owns *.qnl, not a pattern. The comment contains &, < and
    // >, which the package must escape as XML and give back unescaped.
    const std::vector<std::pair<Item, std::string>> changes = {
        {Item::Glob, "text/x-other"},     {Item::Comment, "Tom & Jerry <list>"},
        {Item::Icon, "media-playlist"},   {Item::IconImage, "new small"},
        {Item::IconImage2x, "new large"}, {Item::Command, "\"/usr/bin/quinlet\" %f"},
        {Item::DefaultApplication, "other.desktop"},
    };
    for (const auto& [changed, value] : changes) {
        SCOPED_TRACE(int(changed));
        // Each change starts from a full set of the original values in a folder of its own, so
        // earlier changes cannot show up in the comparison.
        TempDir own;
        XdgFileTypes target(own.File("data"), own.File("config"), "");
        WriteAll(target);
        const auto paths = [&](Item item) { return FileOf(target, item); };
        std::map<Item, std::pair<ino_t, long long>> before;
        for (const auto& entry : kValues)
            before[entry.first] = Stamp(paths(entry.first));

        target.Write(changed, value);

        for (const auto& [item, original] : kValues) {
            EXPECT_EQ(target.Read(item), item == changed ? value : original) << int(item);
            // Changing Comment, for example, must give the package a new stamp while Glob and Icon
            // keep their values, and must leave the stamps of both icons, the entry and
            // mimeapps.list alone.
            if (paths(item) != paths(changed))
                EXPECT_EQ(Stamp(paths(item)), before[item]) << int(item);
            else
                EXPECT_NE(Stamp(paths(item)), before[item]) << int(item);
        }
    }
}

// Two layers of escaping meet here. The argument layer adds quotes and puts a backslash before ",
// `, $ and a backslash; the file layer then doubles each backslash and writes a tab as \t. One
// backslash in a path thus becomes two in the argument and four in the file. A percent sign is
// doubled because it starts a field code, but does not call for quotes by itself.
TEST_F(XdgFileTypesTest, ExecQuotesThePathOnlyWhenItHoldsAReservedCharacter)
{
    // path, Exec argument, the Exec line as the file holds it (string escapes on top).
    const std::vector<std::vector<std::string>> cases = {
        {"/usr/bin/quinlet", "/usr/bin/quinlet", "Exec=/usr/bin/quinlet %f"},
        {"/opt/q-1.4_x+y=z,@/quinlet", "/opt/q-1.4_x+y=z,@/quinlet",
         "Exec=/opt/q-1.4_x+y=z,@/quinlet %f"},
        {"/opt/100%/quinlet", "/opt/100%%/quinlet", "Exec=/opt/100%%/quinlet %f"},
        {"/opt/tab\there/quinlet", "\"/opt/tab\there/quinlet\"",
         "Exec=\"/opt/tab\\there/quinlet\" %f"},
        {"/opt/my apps/quinlet", R"("/opt/my apps/quinlet")",
         R"(Exec="/opt/my apps/quinlet" %f)"},
        {"/opt/\"q\" 'one'/quinlet", R"("/opt/\"q\" 'one'/quinlet")",
         R"(Exec="/opt/\\"q\\" 'one'/quinlet" %f)"},
        {"/opt/$HOME/`id`/quinlet", R"("/opt/\$HOME/\`id\`/quinlet")",
         R"(Exec="/opt/\\$HOME/\\`id\\`/quinlet" %f)"},
        {"/opt/back\\slash/quinlet", R"("/opt/back\\slash/quinlet")",
         R"(Exec="/opt/back\\\\slash/quinlet" %f)"},
        {"/opt/100% off/quinlet", R"("/opt/100%% off/quinlet")",
         R"(Exec="/opt/100%% off/quinlet" %f)"},
    };
    // Every other reserved character quotes the path on its own.
    for (const char c : std::string("\t\n'><~|&;*?#()")) {
        const std::string path = std::string("/opt/a") + c + "b/quinlet";
        // These characters call for quotes but get no backslash inside them, so the expected text
        // is the path with a quote at either end.
        EXPECT_EQ(DesktopExecArgument(path), "\"" + path + "\"") << int(c);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        const std::string argument = DesktopExecArgument(c[0]);
        EXPECT_EQ(argument, c[1]);
        ASSERT_TRUE(types.Open(Item::Command));
        types.Write(Item::Command, argument + " %f");
        const std::string entry = ReadAll(types.DesktopEntryPath());
        // The newlines on both sides make this a match of the whole line, so stray text before or
        // after it fails.
        EXPECT_NE(entry.find("\n" + c[2] + "\n"), std::string::npos) << entry;
        // Reading removes the file layer only: the argument comes back with its own quotes and
        // backslashes.
        EXPECT_EQ(types.Read(Item::Command), argument + " %f");
    }
}

TEST_F(XdgFileTypesTest, AnEntryThatIsNotExactlyOursReadsEmpty)
{
    types.Write(Item::Command, kExec);
    const std::string ours = ReadAll(types.DesktopEntryPath());
    // An added line, a missing MimeType line and a bare minimum. Each still holds the same Exec
    // value, so the command alone is not enough to recognise the entry: the whole text has to
    // match what a write would give.
    const std::vector<std::string> others = {
        ours + "NoDisplay=true\n",
        ours.substr(0, ours.find("MimeType=")),
        "[Desktop Entry]\nExec=" + kExec + "\n",
    };
    for (const std::string& text : others) {
        dir.Write("data/applications/quinlet.desktop", text);
        EXPECT_EQ(types.Read(Item::Command), "") << text;
    }
}

// An installed program: what its package puts in a system data folder.
class InstalledFileTypesTest : public XdgFileTypesTest {
protected:
    // The name quinlet on PATH is a link to program, so an entry that says just "quinlet" can be
    // matched only by searching PATH and following the link. The other file has the same name in a
    // different folder, which a comparison by name would take for the program.
    InstalledFileTypesTest()
    {
        program = dir.Write("bin/quinlet", "#!/bin/sh\n");
        fs::permissions(program, fs::perms::owner_all);
        fs::create_directories(dir.File("path"));
        fs::create_symlink(program, dir.File("path/quinlet"));
        other = dir.Write("elsewhere/quinlet", "#!/bin/sh\n");
        fs::permissions(other, fs::perms::owner_all);
        // The test's folder goes in front, so it is found before a quinlet installed on the
        // machine. The old value stays behind it and is kept for the destructor, since the
        // environment is shared by the whole test process.
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        ::setenv("PATH", (dir.File("path") + ":" + oldPath).c_str(), 1);
    }
    ~InstalledFileTypesTest() override { ::setenv("PATH", oldPath.c_str(), 1); }

    // The last argument holds the system data folders, the path of the running program and the
    // updater for the applications cache, here none.
    XdgFileTypes Installed() { return XdgFileTypes(Data(), Config(), "", {{System()}, program, ""}); }
    std::string System() const { return dir.File("system"); }
    // The package has a plain and a German comment, and the plain one is the value expected from
    // Read.
    void InstallPackage(const std::string& name = "quinlet.xml")
    {
        dir.Write("system/mime/packages/" + name,
                  "<?xml version=\"1.0\"?>\n"
                  "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                  "  <mime-type type=\"application/x-quinlet-list\">\n"
                  "    <comment>Quinlet List</comment>\n"
                  "    <comment xml:lang=\"de\">Quinlet-Liste</comment>\n"
                  "    <icon name=\"quinlet\"/>\n"
                  "    <glob pattern=\"*.qnl\"/>\n"
                  "  </mime-type>\n</mime-info>\n");
    }
    // The second group has an Exec line of its own. A reader that did not stop at the end of the
    // first group could take "other" for the program's command.
    void InstallEntry(const std::string& exec, const std::string& types)
    {
        dir.Write("system/applications/quinlet.desktop",
                  "[Desktop Entry]\nType=Application\nName=Quinlet\nExec=" + exec +
                      "\nMimeType=" + types + "\n\n[Desktop Action Next]\nName=Next\nExec=other\n");
    }

    std::string program;
    std::string other;
    std::string oldPath;
};

TEST_F(InstalledFileTypesTest, InstalledFilesReadAsTheValuesTheyProvide)
{
    // The package has another file name than the one the user's package gets, and its values must
    // be found all the same.
    InstallPackage("quinlet-mime.xml");
    dir.Write("system/icons/hicolor/32x32/apps/quinlet.png", "small");
    dir.Write("system/icons/hicolor/64x64/apps/quinlet.png", "large");
    InstallEntry("quinlet %F", "audio/x-mpegurl;application/x-quinlet-list;");
    XdgFileTypes types = Installed();
    EXPECT_EQ(types.Read(Item::Glob), PlaylistMimeType);
    EXPECT_EQ(types.Read(Item::Comment), "Quinlet List");
    EXPECT_EQ(types.Read(Item::Icon), ProgramIconName);
    EXPECT_EQ(types.Read(Item::IconImage), "small");
    EXPECT_EQ(types.Read(Item::IconImage2x), "large");
    // The installed entry says "quinlet %F", but the value is the command a write for this program
    // would have, so callers see it as already set.
    EXPECT_EQ(types.Read(Item::Command), OpenCommand(program));
    EXPECT_EQ(types.Read(Item::DefaultApplication), "") << "the user's choice is never installed";
    // Reading installed values must leave no trace: not even the user's data folder is created.
    EXPECT_FALSE(fs::exists(Data()));
}

// A type counts only as a whole list item, with or without the closing semicolon, so
// application/x-quinlet-listing does not pass. The command must lead to the same file: a quoted
// path to the link does, a program of the same name elsewhere does not.
TEST_F(InstalledFileTypesTest, AnInstalledEntryCountsOnlyWhenItStartsThisProgramForLists)
{
    // Exec, MimeType, whether it stands for the running program.
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"quinlet %F", "application/x-quinlet-list;", true},
        {"quinlet", "application/x-quinlet-list", true},
        {"/bin/sh -c x", "application/x-quinlet-list;", false},
        {"\"" + dir.File("path/quinlet") + "\" %f", "application/x-quinlet-list;", true},
        {other + " %F", "application/x-quinlet-list;", false},
        {"quinlet %F", "audio/x-mpegurl;", false},
        {"quinlet %F", "application/x-quinlet-listing;", false},
        {"quinlet-other %F", "application/x-quinlet-list;", false},
    };
    for (const auto& [exec, mimeTypes, ours] : cases) {
        InstallEntry(exec, mimeTypes);
        EXPECT_EQ(Installed().Read(Item::Command), ours ? OpenCommand(program) : "") << exec;
    }
}

// A user's file hides the installed one even when it provides nothing. The empty package, the
// empty icon and the foreign entry read as empty, with no fallback to the system folder.
TEST_F(InstalledFileTypesTest, TheUsersOwnFilesComeFirst)
{
    InstallPackage();
    dir.Write("system/icons/hicolor/32x32/apps/quinlet.png", "installed");
    InstallEntry("quinlet %F", "application/x-quinlet-list;");
    // Made before the user's files exist, so the reads must look at the folders at the time of the
    // call. It also hides the fixture's member of the same name, which knows no system folder.
    XdgFileTypes types = Installed();
    dir.Write("data/mime/packages/quinlet.xml", "<mime-info/>");
    dir.Write("data/icons/hicolor/32x32/apps/quinlet.png", "");
    dir.Write("data/applications/quinlet.desktop", "[Desktop Entry]\nExec=elsewhere\n");
    EXPECT_EQ(types.Read(Item::Glob), "");
    EXPECT_EQ(types.Read(Item::IconImage), "");
    EXPECT_EQ(types.Read(Item::Command), "");
}

// A run from a build folder wrote an entry of the installed one's name; once the installed
// program runs, that entry goes and the installed one shows again. The user's own entries,
// and ours while the installed entry starts some other program, stay.
TEST_F(InstalledFileTypesTest, AnEntryOfOursGivesWayToTheInstalledOneOfThisProgram)
{
    types.Write(Item::Command, OpenCommand(other));
    const std::string ours = ReadAll(types.DesktopEntryPath());
    const size_t mime = ours.find("MimeType=");
    // MimeType is the last line of a written entry, so cutting there and adding a shorter line
    // changes that value alone. The result has only the playlist type and must still be recognised
    // as the program's own.
    const std::string former = ours.substr(0, mime) + "MimeType=application/x-quinlet-list;\n";
    const struct {
        const char* name;
        std::string entry;
        bool ours;
    } entries[] = {
        {"ours", ours, true},
        {"ours as written before", former, true},
        {"ours, edited", ours + "NoDisplay=true\n", false},
        {"the user's own", "[Desktop Entry]\nExec=" + other + " %f\n", false},
    };
    for (const bool installedIsThisProgram : {true, false}) {
        InstallEntry(installedIsThisProgram ? "quinlet %F" : other + " %F",
                     "application/x-quinlet-list;audio/mpeg;");
        for (const auto& e : entries) {
            SCOPED_TRACE(std::string(e.name) + (installedIsThisProgram ? ", installed" : ""));
            // Written again in each round, because a round in which the entry gives way deletes
            // it.
            dir.Write("data/applications/quinlet.desktop", e.entry);
            XdgFileTypes target = Installed();
            const std::string read = target.Read(Item::Command);
            // Both conditions are needed for the entry to go. After Read has returned the user's
            // file is gone and the installed command is the value; in the other six of the eight
            // rounds the text stays byte for byte.
            if (e.ours && installedIsThisProgram) {
                EXPECT_EQ(read, OpenCommand(program));
                EXPECT_FALSE(fs::exists(target.DesktopEntryPath()));
            } else {
                // The former text stays in place but reads as empty, because it differs from what
                // a write gives now. Only the exact current text yields its command.
                EXPECT_EQ(read, e.entry == ours ? OpenCommand(other) : "");
                EXPECT_EQ(ReadAll(target.DesktopEntryPath()), e.entry);
            }
        }
    }
}

// The entry written for a user without the package opens what the installed one opens; only
// the playlist type becomes this program's by default.
TEST_F(XdgFileTypesTest, TheWrittenEntryOpensTheInstalledEntrysTypes)
{
    const std::string installed = InstalledEntryMimeTypes();
    // Guards against an empty or wrongly cut list, with which the comparison further down would
    // prove little.
    ASSERT_NE(installed.find("audio/mpeg;"), std::string::npos) << installed;
    types.Write(Item::Command, kExec);
    types.Write(Item::DefaultApplication, ProgramDesktopId);
    EXPECT_NE(ReadAll(types.DesktopEntryPath()).find("\nMimeType=" + installed + "\n"),
              std::string::npos);
    EXPECT_EQ(ReadAll(types.MimeAppsPath()),
              "[Default Applications]\napplication/x-quinlet-list=quinlet.desktop\n");
}

TEST_F(XdgFileTypesTest, ReleaseRefreshesTheApplicationsCacheAfterAnEntryChange)
{
    const std::string log = dir.File("desktop.log");
    // Stands in for update-desktop-database: it logs the folder it was given, then writes a cache
    // that lists the type. The log thus has one line for each run, and the cache is what a later
    // Release finds.
    const std::string updater =
        dir.Write("updater", "#!/bin/sh\necho \"$1\" >> '" + log + "'\n"
                             "printf '[MIME Cache]\\napplication/x-quinlet-list=quinlet.desktop;\\n'"
                             " > \"$1/mimeinfo.cache\"\n");
    fs::permissions(updater, fs::perms::owner_all);
    XdgFileTypes target(Data(), Config(), "", {{}, "", updater});
    // Each Release is followed by WaitForUpdates, since the script may still be running when
    // Release returns.
    target.Release();
    target.WaitForUpdates();
    EXPECT_FALSE(fs::exists(log)) << "no entry, nothing to list";
    target.Write(Item::Command, kExec);
    target.Release();
    target.WaitForUpdates();
    EXPECT_EQ(ReadAll(log), Data() + "/applications\n");
    // No second line is expected in the log: nothing was written since, and the cache now lists
    // the type.
    target.Release();
    target.WaitForUpdates();
    EXPECT_EQ(ReadAll(log), Data() + "/applications\n") << "the cache lists the type already";
}

// The updater goes on only once Release has returned: a Release that waited for it would
// see it killed at its time limit, and it would never finish.
TEST_F(XdgFileTypesTest, ReleaseDoesNotWaitForTheUpdater)
{
    const std::string go = dir.File("go");
    const std::string finished = dir.File("finished");
    const std::string updater = dir.Write(
        "updater", "#!/bin/sh\nwhile [ ! -e '" + go + "' ]; do sleep 0.01; done\n"
                   "echo \"$1\" >> '" + finished + "'\n");
    fs::permissions(updater, fs::perms::owner_all);
    // The same script serves as both updaters and both wait for the file "go". The expected text
    // has the mime folder first, so the order of the two updates is checked as well as their
    // completion.
    XdgFileTypes target(Data(), Config(), updater, {{}, "", updater});
    target.Write(Item::Glob, PlaylistMimeType);
    target.Write(Item::Command, kExec);
    target.Release();
    dir.Write("go", "");
    target.WaitForUpdates();
    EXPECT_EQ(ReadAll(finished), Data() + "/mime\n" + Data() + "/applications\n");
}

TEST_F(XdgFileTypesTest, TheRealDesktopDatabaseListsTheProgram)
{
    const char* const tool = "/usr/bin/update-desktop-database";
    // Not every machine has the tool, so its absence skips the test and does not fail it.
    if (::access(tool, X_OK) != 0)
        GTEST_SKIP() << "desktop-file-utils is not installed";
    XdgFileTypes target(Data(), Config(), "", {{}, "", tool});
    WriteAll(target);
    target.Release();
    target.WaitForUpdates();
    const std::string cache = ReadAll(Data() + "/applications/mimeinfo.cache");
    EXPECT_NE(cache.find("application/x-quinlet-list=quinlet.desktop;"), std::string::npos)
        << cache;
}

TEST_F(XdgFileTypesTest, MimeAppsKeepsEveryOtherLine)
{
    // The four files cover where the line goes. It joins the end of an existing group, ahead of
    // the blank line; it replaces an old value in place; or a new group is added after a blank
    // line, with a missing final newline supplied. The same key under [Added Associations] is no
    // default, so it reads as empty and stays as it is.
    const std::string key = "application/x-quinlet-list=";
    // before, value read before, after writing quinlet.desktop
    const std::vector<std::vector<std::string>> cases = {
        {"[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n"
         "text/plain=gedit.desktop\n\n[Removed Associations]\nimage/png=b.desktop;\n",
         "",
         "[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n"
         "text/plain=gedit.desktop\n" + key + "quinlet.desktop\n\n[Removed Associations]\n"
         "image/png=b.desktop;\n"},
        {"# mine\n[Default Applications]\ntext/plain=gedit.desktop\n" + key +
             "other.desktop;\nimage/png=eog.desktop\n",
         "other.desktop;",
         "# mine\n[Default Applications]\ntext/plain=gedit.desktop\n" + key +
             "quinlet.desktop\nimage/png=eog.desktop\n"},
        {"[Added Associations]\n" + key + "elsewhere.desktop;", "",
         "[Added Associations]\n" + key + "elsewhere.desktop;\n\n[Default Applications]\n" +
             key + "quinlet.desktop\n"},
        {"[Default Applications]", "", "[Default Applications]\n" + key + "quinlet.desktop\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        dir.Write("config/mimeapps.list", c[0]);
        // The old value is read as it stands, with its closing semicolon, while the written one
        // has none.
        EXPECT_EQ(types.Read(Item::DefaultApplication), c[1]);
        types.Write(Item::DefaultApplication, ProgramDesktopId);
        EXPECT_EQ(ReadAll(types.MimeAppsPath()), c[2]);
        EXPECT_EQ(types.Read(Item::DefaultApplication), ProgramDesktopId);
    }
}

TEST_F(XdgFileTypesTest, APackageEditedByHandIsReadByItsValues)
{
    const std::string head =
        "<?xml version=\"1.0\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    // package text, glob type, comment, icon
    const std::vector<std::vector<std::string>> cases = {
        {head + "<mime-type type=\"application/x-quinlet-list\">"
                "<comment xml:lang=\"de\">Quinlet-Liste</comment><comment>Lists</comment>"
                "</mime-type><mime-type type=\"text/plain\"><glob pattern=\"*.qnl\"/>"
                "</mime-type></mime-info>",
         "text/plain", "Lists", ""},
        {head + "<mime-type type=\"application/x-quinlet-list\"><glob pattern=\"*.QNL\"/>"
                "<icon name=\"x\"/></mime-type></mime-info>",
         "", "", "x"},
        {head + "<mime-type type=\"application/x-quinlet-list\"><glob pattern=\"*.qnl\"/>",
         "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        dir.Write("data/mime/packages/quinlet.xml", c[0]);
        EXPECT_EQ(types.Read(Item::Glob), c[1]);
        EXPECT_EQ(types.Read(Item::Comment), c[2]);
        EXPECT_EQ(types.Read(Item::Icon), c[3]);
    }
    // A write puts the glob back on our type and keeps what was readable.
    types.Write(Item::Glob, PlaylistMimeType);
    // These writes start from the broken text of the last case, so a package that cannot be parsed
    // must not block a new one.
    types.Write(Item::Comment, "Quinlet List");
    EXPECT_EQ(types.Read(Item::Glob), PlaylistMimeType);
    EXPECT_EQ(types.Read(Item::Comment), "Quinlet List");
}

// Each <mime-type> of the package names a type: one without a name makes the whole file
// invalid for update-mime-database.
TEST_F(XdgFileTypesTest, EveryMimeTypeOfThePackageHasAName)
{
    // Collects the type names in file order. An empty type="" would give an empty name, which none
    // of the expected lists contains.
    const auto types_of = [](const std::string& text) {
        std::vector<std::string> names;
        const std::string open = "<mime-type type=\"";
        for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
            const size_t from = at + open.size();
            names.push_back(text.substr(from, text.find('"', from) - from));
        }
        return names;
    };
    // A comment or icon belongs to the playlist type, so that element is needed even when nothing
    // has set the glob. With the glob on text/plain the package has two elements, the playlist
    // type first.
    const struct {
        std::vector<std::pair<Item, std::string>> writes;  // in order, on no package
        std::vector<std::string> types;
    } cases[] = {
        {{{Item::Comment, "Quinlet List"}}, {PlaylistMimeType}},
        {{{Item::Icon, "quinlet"}, {Item::Comment, "Quinlet List"}}, {PlaylistMimeType}},
        {{{Item::Glob, ""}}, {PlaylistMimeType}},
        {{{Item::Glob, PlaylistMimeType}}, {PlaylistMimeType}},
        {{{Item::Glob, "text/plain"}, {Item::Comment, "Lists"}}, {PlaylistMimeType, "text/plain"}},
    };
    for (const auto& c : cases) {
        // Each case starts without a package. In the first round there is none to remove, which
        // fs::remove accepts without an error.
        fs::remove(types.PackagePath());
        for (const auto& [item, value] : c.writes)
            types.Write(item, value);
        const std::string text = ReadAll(types.PackagePath());
        SCOPED_TRACE(text);
        EXPECT_EQ(types_of(text), c.types);
    }
}

TEST_F(XdgFileTypesTest, AnUnwritablePlaceDoesNotOpenAndAWriteThereRaises)
{
    ReadOnlyFolder locked(Data() + "/applications");
    if (!locked.Works())
        GTEST_SKIP() << "cannot make a folder read-only for root here";
    // A file where a folder must be stops the other items, for root as well.
    dir.Write("config", "not a folder");

    // Open answers false where Write throws, so a caller can ask first. Comment still opens
    // because the package lies in another folder of the data directory, which is not locked.
    EXPECT_FALSE(types.Open(Item::Command));
    EXPECT_FALSE(types.Open(Item::DefaultApplication));
    EXPECT_TRUE(types.Open(Item::Comment));
    const std::vector<std::pair<Item, std::string>> refused = {
        {Item::Command, types.DesktopEntryPath()},
        {Item::DefaultApplication, Config()},
    };
    for (const auto& [item, path] : refused) {
        try {
            // Write is called although Open has refused, and must raise its own error. The text
            // has to name the place: the entry's file, or at least the config path that blocks
            // mimeapps.list.
            types.Write(item, "x");
            ADD_FAILURE() << "no error for " << int(item);
        } catch (const EQuinletError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(fs::exists(types.DesktopEntryPath()));
}

TEST_F(XdgFileTypesTest, AFolderInTheFilesPlaceRaisesOnReadAndWrite)
{
    // A folder at the file's path is not the same as no file. Reading it as empty would suggest
    // that nothing is set, so Read raises as well.
    fs::create_directories(types.DesktopEntryPath());
    fs::create_directories(types.PackagePath());
    for (const Item item : {Item::Command, Item::Glob, Item::Comment}) {
        EXPECT_THROW(types.Read(item), EQuinletError) << int(item);
        EXPECT_THROW(types.Write(item, "x"), EQuinletError) << int(item);
    }
}

TEST_F(XdgFileTypesTest, ReleaseRebuildsTheMimeCacheOnlyAfterAPackageChange)
{
    // A stand-in for update-mime-database that records its argument.
    const std::string log = dir.File("updater.log");
    // The script writes a globs2 that lists the type, the file by which a later Release can tell
    // that the cache is up to date.
    const std::string updater =
        dir.Write("updater", "#!/bin/sh\necho \"$1\" >> '" + log + "'\n"
                             "printf '50:application/x-quinlet-list:*.qnl\\n' > \"$1/globs2\"\n");
    fs::permissions(updater, fs::perms::owner_all);
    XdgFileTypes target(Data(), Config(), updater);
    const auto release = [](XdgFileTypes& types) {
        types.Release();
        types.WaitForUpdates();
    };

    release(target);
    EXPECT_FALSE(fs::exists(log)) << "no package, nothing to rebuild";
    // The desktop entry is no part of the MIME package, so this write must not start the MIME
    // updater.
    target.Write(Item::Command, kExec);
    release(target);
    EXPECT_FALSE(fs::exists(log));
    target.Write(Item::Glob, PlaylistMimeType);
    release(target);
    EXPECT_EQ(ReadAll(log), Data() + "/mime\n");
    release(target);
    EXPECT_EQ(ReadAll(log), Data() + "/mime\n") << "the cache knows the type already";
    // With globs2 gone the package is still there. The new object has written nothing itself, so
    // it can learn only from the disk that a rebuild is due.
    fs::remove(Data() + "/mime/globs2");
    XdgFileTypes later(Data(), Config(), updater);
    release(later);
    EXPECT_EQ(ReadAll(log), Data() + "/mime\n" + Data() + "/mime\n")
        << "a cache that lacks the type is rebuilt";
}

TEST_F(XdgFileTypesTest, TheRealMimeDatabaseLearnsTheType)
{
    const char* const tool = "/usr/bin/update-mime-database";
    if (::access(tool, X_OK) != 0)
        GTEST_SKIP() << "shared-mime-info is not installed";
    XdgFileTypes target(Data(), Config(), tool);
    WriteAll(target);
    target.Release();
    target.WaitForUpdates();
    const std::string globs = ReadAll(Data() + "/mime/globs2");
    // The search starts at the colon, so the weight that the tool puts in front of the type is
    // left open.
    EXPECT_NE(globs.find(":application/x-quinlet-list:*.qnl"), std::string::npos) << globs;
    const std::string type = ReadAll(Data() + "/mime/application/x-quinlet-list.xml");
    EXPECT_NE(type.find("<comment>Quinlet List</comment>"), std::string::npos) << type;
    EXPECT_NE(ReadAll(Data() + "/mime/icons").find("application/x-quinlet-list:quinlet"),
              std::string::npos);
}

TEST(ExecutablePathTest, IsTheRunningTestProgram)
{
    // Goes through the installed file system and throws if there is none, so the test program must
    // have one in place by now.
    const std::string path = ExecutablePath();
    EXPECT_EQ(path.front(), '/');
    // equivalent compares the files and not the names. /proc/self/exe is the kernel's link to the
    // running binary, so a path spelled differently still passes.
    EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

}  // namespace
