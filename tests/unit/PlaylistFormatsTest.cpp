// Which reader a playlist file goes through, and saving as M3U8.
#include "core/PlaylistFile.h"
#include "support/PlaylistEntryPrinter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Entries = std::vector<PlaylistEntry>;

// One file to write and the entries it must give. The text in what labels a failure.
struct ReadCase {
    const char* what;
    const char* name;  // below the test folder, "<dir>" there stands for the folder itself
    std::string bytes;
    Entries expected;  // "<dir>" in a path stands for the test folder
};

// Replaces each "<dir>" in the text, 5 being the length of that marker. The search starts again
// from the front after each replacement, so dir must not contain the marker itself or the loop
// would not end.
std::string Expand(std::string text, const std::string& dir)
{
    for (size_t at; (at = text.find("<dir>")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

}  // namespace

// The .qnl extension, in either case, is decided first and rules out the other formats, even if
// the content starts like one. For other names the content comes next, and the extension decides
// only when the content has no header, as with the bare "sub/l.m3u".
TEST(PlaylistEntriesOf, RecognisesTheFormatByContentThenByNameAndLeavesQnlAlone)
{
    TempDir dir;
    // Relative paths start from the list's own folder: "../b.ogg" in "sub/l.m3u" becomes
    // "<dir>/b.ogg". A missing title is filled from the decoded file name, so "c%20d.flac" gives
    // "c d". The HTML case holds a path in its body to show that XML is not read line by line as
    // the plain form when it is no playlist.
    const ReadCase cases[] = {
        {"a .qnl is ours even when it starts like M3U", "a.qnl", "#EXTM3U\r\n/m/a.wav\bA\r\n",
         {{"", "#EXTM3U"}, {"/m/a.wav", "A"}}},
        {"a .QNL too", "a.QNL", "[playlist]\r\nFile1=/m/a.wav\r\n",
         {{"", "[playlist]"}, {"", "File1=/m/a.wav"}}},
        {"a .txt with the M3U header is M3U", "a.txt", "#EXTM3U\n#EXTINF:1,One\n/m/a.wav\n",
         {{"/m/a.wav", "One"}}},
        {"a .txt without a header is ours", "b.txt", "/m/a.wav\bA\r\n", {{"/m/a.wav", "A"}}},
        {"an .m3u without header, relative paths, missing titles take the name", "sub/l.m3u",
         "a.wav\r\n../b.ogg\r\nfile:///m/c%20d.flac\r\n",
         {{"<dir>/sub/a.wav", "a"}, {"<dir>/b.ogg", "b"}, {"/m/c d.flac", "c d"}}},
        {"an .m3u8 with BOM and CRLF", "l.m3u8",
         "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:5,\xC3\xA9t\xC3\xA9\r\nx.wav\r\n",
         {{"<dir>/x.wav", "\xC3\xA9t\xC3\xA9"}}},
        {"a stream is kept", "s.m3u", "#EXTINF:-1,Radio\nhttp://radio.example/live\n",
         {{"http://radio.example/live", "Radio"}}},
        {"PLS by content under any name", "p.list",
         "[playlist]\nFile1=a.wav\nTitle1=A\nFile2=/m/b.wav\nNumberOfEntries=2\n",
         {{"<dir>/a.wav", "A"}, {"/m/b.wav", "b"}}},
        {"XSPF by content", "x.xspf",
         "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
         "<trackList><track><location>file:///m/a.wav</location><title>T</title></track>"
         "<track><location>b.wav</location></track></trackList></playlist>",
         {{"/m/a.wav", "T"}, {"<dir>/b.wav", "b"}}},
        {"XSPF without the namespace", "n.xspf",
         "<?xml version=\"1.0\"?>\n<playlist version=\"1\">\n<trackList>\n"
         "<track><location>b.wav</location><title>T</title></track>\n</trackList>\n</playlist>\n",
         {{"<dir>/b.wav", "T"}}},
        {"XML that is no list is an empty list", "h.txt",
         "<?xml version=\"1.0\"?>\n<html>\n<body>/m/a.wav</body>\n</html>\n", {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Write(c.name, c.bytes);
        // A copy, because the table is const and the folder is known only at run time.
        Entries expected = c.expected;
        for (PlaylistEntry& entry : expected)
            entry.path = Expand(entry.path, dir.Path());
        // Both readers must agree on a readable file; they differ only in how they report one that
        // cannot be read.
        EXPECT_EQ(ReadPlaylistOrNone(path), expected);
        EXPECT_EQ(ReadPlaylistFile(path), expected);
    }
}

TEST(PlaylistEntriesOf, RelativeListNameResolvesAgainstTheWorkingFolder)
{
    TempDir dir;
    dir.Write("lists/l.m3u", "a.wav\n");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    const Entries entries = ReadPlaylistOrNone("lists/l.m3u");
    // The working folder belongs to the whole process, so it is put back before the entries are
    // checked. A failing ASSERT returns at once and would otherwise leave later tests running in
    // the temporary folder.
    ASSERT_EQ(chdir(old), 0);
    // The folder may be reached through a link; what counts is that the path is absolute.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path.front(), '/');
    EXPECT_NE(entries[0].path.find("/lists/a.wav"), std::string::npos) << entries[0].path;
}

// A missing file gives an empty list from one reader and an exception from the other, so a caller
// of ReadPlaylistOrNone cannot tell it from a list without entries.
TEST(PlaylistEntriesOf, UnreadableFileIsNoneOrRaises)
{
    TempDir dir;
    EXPECT_TRUE(ReadPlaylistOrNone(dir.File("none.m3u")).empty());
    EXPECT_ANY_THROW(ReadPlaylistFile(dir.File("none.pls")));
}

TEST(WritePlaylistFile, M3uNamesSaveAsM3u8AndReadBackTheSame)
{
    TempDir dir;
    // The second path is not valid UTF-8, yet it must read back byte for byte even from an .m3u8.
    // The first caption holds a comma to show that only the comma after the duration separates the
    // title.
    const StringList files = {"/m/a b.wav", "/m/\xE9t\xE9.mid", "http://radio.example/live"};
    const StringList captions = {"First, with comma", "\xC3\xA9t\xC3\xA9", "Radio"};
    for (const char* name : {"list.m3u8", "list.m3u", "LIST.M3U8"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        WritePlaylistFile(path, files, captions);
        const std::string bytes = ReadAll(path);
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix. The duration is written as -1, and the lines end in LF, not in CR LF as in
        // the plain form.
        EXPECT_EQ(bytes.rfind("#EXTM3U\n#EXTINF:-1,First, with comma\n/m/a b.wav\n", 0), 0u) << bytes;
        EXPECT_EQ(ReadPlaylistOrNone(path),
                  (Entries{{files[0], captions[0]}, {files[1], captions[1]}, {files[2], captions[2]}}));
    }
    // Every other name keeps our own form, byte for byte.
    WritePlaylistFile(dir.File("list.qnl"), files, captions);
    WritePlaylistFile(dir.File("list.txt"), files, captions);
    // Only the last extension decides, so this name is not taken for M3U.
    WritePlaylistFile(dir.File("list.m3u.bak"), files, captions);
    // The 22 bytes are 10 of path, the backspace and 11 of caption, which is enough to show the
    // plain form.
    EXPECT_EQ(ReadAll(dir.File("list.qnl")).substr(0, 22), "/m/a b.wav\bFirst, with");
    EXPECT_EQ(ReadAll(dir.File("list.txt")), ReadAll(dir.File("list.qnl")));
    EXPECT_EQ(ReadAll(dir.File("list.m3u.bak")), ReadAll(dir.File("list.qnl")));
}

TEST(WritePlaylistFile, AnEntryM3uCannotHoldFailsAndLeavesTheOldFile)
{
    TempDir dir;
    const std::string path = dir.Write("keep.m3u8", "#EXTM3U\n/m/old.wav\n");
    // In M3U a line starting with "#" is a comment or directive, so the second path would vanish
    // on reading. The first entry is valid, so the old content survives only if the whole list is
    // checked before the file is replaced.
    EXPECT_ANY_THROW(WritePlaylistFile(path, {"/m/a.wav", "#not-a-path"}, {"A", "B"}));
    EXPECT_EQ(ReadAll(path), "#EXTM3U\n/m/old.wav\n");
}
