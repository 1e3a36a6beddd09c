/*
 * Checks wildcard matching, folder listing by mask and attributes, and the attributes of single
 * paths. The listing tests share a fixture that fills a new temporary folder for each test with
 * one entry of every interesting kind: plain, hidden, read-only, linked, dangling and special.
 * Most of them go through a helper that turns a listing into a map from name to attributes, so
 * they do not depend on directory order. An entry added to the fixture therefore changes the
 * expected sets of several tests at once.
 */
#include "core/FindFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A socket file at path, left behind by a listener that has gone.
void MakeSocketFile(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Fatal assertions need a function returning void, and they leave only this function, not the
    // SetUp that called it.
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The strict comparison leaves at least one byte for the terminating zero. copy does not write
    // one; it comes from the zeroed address.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    // bind creates the file, and closing the descriptor does not remove it.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(WildcardMatch, Table)
{
    // The dot is literal except in a trailing ".*", which may match nothing: "*.*" takes "README",
    // yet "*.wav" refuses "songwav". The two accented letters differ only in bit 0x20 of their
    // second byte, 0x89 against 0xA9, just as ASCII cases do, so folding bytes blindly would match
    // them.
    const struct {
        const char* mask;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "song.wav", true},
        {"*.*", "README", true},          // no extension still matches
        {"*.*", ".profile", true},
        {"*.*", "", true},
        {"*", "a.b.c", true},
        {"*.wav", "SONG.WAV", true},
        {"*.WAV", "song.wav", true},
        {"*.wav", "song.wav.bak", false},
        {"*.wav", "songwav", false},
        {"*.qnl", "list.qnl", true},
        {"*.qnl", "list.qn", false},
        {"s?ng.*", "song.mid", true},
        {"s?ng.*", "sng.mid", false},
        {"s?ng.*", "song", true},         // a trailing ".*" also matches no extension
        {"?", "", false},
        {"?", "ab", false},
        {"?.wav", "\xc3\xa9.wav", true},  // "?" takes a whole UTF-8 character
        {"\xc3\x89.wav", "\xc3\xa9.wav", false},  // only ASCII folds
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*.mp?", "x.mp3", true},
        {"*.mpe", "x.mpeg", false},
        {"*a", "banana", true},
        {"**", "x", true},
        {"exact", "Exact", true},
        {"exact", "exactly", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.mask, c.name), c.matches) << c.mask << " vs " << c.name;
}

class FindFilesFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(dir.File("sub"));
        fs::create_directory(dir.File(".hiddendir"));
        dir.Write("file.txt", "x");
        dir.Write(".dotfile", "x");
        dir.Write("Song.WAV", "x");
        dir.Write("ro.txt", "x");
        // Without any write bit the file has to be reported with faReadOnly.
        fs::permissions(dir.File("ro.txt"), fs::perms::owner_read | fs::perms::group_read |
                                                fs::perms::others_read);
        fs::create_directory_symlink("sub", dir.File("linkdir"));
        // A link to nothing is left out of listings, so this name appears in no expected set.
        fs::create_symlink("nowhere", dir.File("dangling"));
        fs::create_symlink("file.txt", dir.File("linkfile.txt"));
        // Special files are neither files nor folders, whatever their name or mode.
        ASSERT_EQ(::mkfifo(dir.File("pipe.qnl").c_str(), 0644), 0);
        // A mode without write bits must not earn a special file faReadOnly; compare ro.txt.
        ASSERT_EQ(::mkfifo(dir.File("ro-pipe.qnl").c_str(), 0444), 0);
        fs::create_symlink("pipe.qnl", dir.File("linkpipe.qnl"));
        MakeSocketFile(dir.File("sock.qnl"));
    }

    // Lists the fixture folder as a map from name to attributes. emplace refuses a name it already
    // holds, so an entry reported twice fails here instead of vanishing in the map.
    std::map<std::string, int> Found(const std::string& mask, int attrMask) const
    {
        std::map<std::string, int> found;
        for (const FoundFile& f : FindFiles(dir.Path() + "/", mask, attrMask))
            EXPECT_TRUE(found.emplace(f.name, f.attr).second) << "twice: " << f.name;
        return found;
    }

    TempDir dir;
};

TEST_F(FindFilesFolder, AttributesOfEachKindOfEntry)
{
    // Links carry the attributes of what they point to: linkdir counts as a folder and
    // linkpipe.qnl, like the pipe itself, has none.
    const std::map<std::string, int> expected = {
        {".", faDirectory},
        {"..", faDirectory},
        {"sub", faDirectory},
        {".hiddendir", faDirectory | faHidden},
        {"linkdir", faDirectory},
        {"file.txt", faArchive},
        {".dotfile", faArchive | faHidden},
        {"Song.WAV", faArchive},
        {"ro.txt", faArchive | faReadOnly},
        {"linkfile.txt", faArchive},
        {"pipe.qnl", 0},
        {"ro-pipe.qnl", 0},
        {"linkpipe.qnl", 0},
        {"sock.qnl", 0},
    };
    auto found = Found("*.*", faAnyFile);
    // The parent folder's attributes depend on where the test runs.
    ASSERT_TRUE(found.count(".."));
    found[".."] &= ~faReadOnly;
    EXPECT_EQ(found, expected);
}

TEST_F(FindFilesFolder, AttributeMaskSkipsWhatItLacks)
{
    auto names = [&](int attrMask) {
        std::set<std::string> result;
        for (const auto& [name, attr] : Found("*.*", attrMask))
            result.insert(name);
        return result;
    };
    // What every mask returns, even 0. Only the folder and hidden bits exclude entries when the
    // mask lacks them: ro.txt is listed without faReadOnly being asked for. .hiddendir needs both
    // bits, so it is missing from all the sets below.
    const std::set<std::string> visible = {"file.txt", "Song.WAV", "ro.txt", "linkfile.txt",
                                           "pipe.qnl", "ro-pipe.qnl", "linkpipe.qnl", "sock.qnl"};
    // Both sets are taken by value, because merge moves elements out of more and visible has to
    // stay intact for the next check.
    auto plus = [](std::set<std::string> names, std::set<std::string> more) {
        names.merge(more);
        return names;
    };
    // Folders asked for: plain files come too, hidden entries do not.
    EXPECT_EQ(names(faDirectory), plus(visible, {".", "..", "sub", "linkdir"}));
    // Files of every kind but no folders.
    EXPECT_EQ(names(faReadOnly | faHidden | faSysFile | faArchive), plus(visible, {".dotfile"}));
    EXPECT_EQ(names(0), visible);
}

TEST_F(FindFilesFolder, MaskIsAppliedCaseInsensitively)
{
    const auto found = Found("*.wav", faAnyFile);
    // Fatal, since begin() of an empty map must not be dereferenced below.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, "Song.WAV");
    EXPECT_TRUE(Found("*.mid", faAnyFile).empty());
}

// The slash after the folder is optional. A folder that is missing, or is really a file, gives an
// empty list and not an error.
TEST_F(FindFilesFolder, FolderWithoutTrailingSlashAndMissingFolder)
{
    EXPECT_EQ(FindFiles(dir.Path(), "file.txt", faAnyFile).size(), 1u);
    EXPECT_TRUE(FindFiles(dir.File("missing/"), "*.*", faAnyFile).empty());
    EXPECT_TRUE(FindFiles(dir.File("file.txt/"), "*.*", faAnyFile).empty());
}

TEST_F(FindFilesFolder, FileAttributesOfOneEntry)
{
    EXPECT_EQ(FileAttributes(dir.File("file.txt")), faArchive);
    EXPECT_EQ(FileAttributes(dir.File("ro.txt")), faArchive | faReadOnly);
    EXPECT_EQ(FileAttributes(dir.File("linkfile.txt")), faArchive);
    // An empty optional does not equal 0, so this tells an existing entry without attributes from
    // a path that leads nowhere, such as the dangling link below.
    EXPECT_EQ(FileAttributes(dir.File("pipe.qnl")), 0);
    EXPECT_EQ(FileAttributes(dir.File("sub")), faDirectory);
    EXPECT_EQ(FileAttributes(dir.File("sub/")), faDirectory);
    // The hidden flag comes from the name before the trailing slash, not from the empty text after
    // it.
    EXPECT_EQ(FileAttributes(dir.File(".hiddendir/")), faDirectory | faHidden);
    EXPECT_EQ(FileAttributes(dir.File("missing")), std::nullopt);
    EXPECT_EQ(FileAttributes(dir.File("dangling")), std::nullopt);
    EXPECT_EQ(FileAttributes(""), std::nullopt);
}

} // namespace
