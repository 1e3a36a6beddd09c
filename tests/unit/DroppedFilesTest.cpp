/*
 * Follows a drop from its URLs to playlist entries. DroppedPath and DroppedPaths turn URLs into
 * path bytes, or into the URL's own text for a stream; DroppedEntries expands such paths into
 * entries of path and title, opening folders and playlists on the way. MediaMask picks from a
 * filter string the kind of mask list that DroppedEntries applies to folders. Results are compared
 * as whole lists, so order counts as much as content.
 */
#include "editor/DroppedFiles.h"
#include "support/PlaylistEntryPrinter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <filesystem>

namespace {

using Entries = std::vector<PlaylistEntry>;

// Applied to what is found inside a folder, without regard to case: c.FLAC matches *.flac. A file
// dropped by itself is kept whatever its extension, as song.opus and c.txt show below.
const char* const kMedia = "*.wav;*.mid;*.mp3;*.flac";

}  // namespace

// A folder's own files come before those of its subfolders, at each level: Alpha/x.wav precedes
// Alpha/deep/y.mp3, and all of Alpha precedes zeta. The folder "empty" adds nothing, since
// readme.txt matches no mask.
TEST(DroppedEntries, FoldersGiveTheirMediaFilesSortedAsTheFilePaneThenSubfoldersInOrder)
{
    TempDir dir;
    const std::string top = dir.Path() + "/Music";
    for (const char* name : {"Music/b.mp3", "Music/A.wav", "Music/notes.txt", "Music/c.FLAC",
                             "Music/zeta/z.mid", "Music/Alpha/x.wav", "Music/Alpha/deep/y.mp3",
                             "Music/empty/readme.txt"})
        dir.Write(name, "x");
    const Entries expected = {
        {top + "/A.wav", "A"},           {top + "/b.mp3", "b"},
        {top + "/c.FLAC", "c"},          {top + "/Alpha/x.wav", "x"},
        {top + "/Alpha/deep/y.mp3", "y"}, {top + "/zeta/z.mid", "z"},
    };
    EXPECT_EQ(DroppedEntries({top}, kMedia), expected);
    // A trailing slash names the same folder.
    EXPECT_EQ(DroppedEntries({top + "/"}, kMedia), expected);
}

TEST(DroppedEntries, ListsGiveTheirEntriesOtherFilesAndStreamsThemselves)
{
    TempDir dir;
    // In this list format a backspace character separates the path from the title.
    const std::string qnl = dir.Write("a.qnl", "/m/one.wav\bOne\r\n");
    // The relative name two.ogg is resolved against the list's folder. It is kept although *.ogg
    // is not in kMedia, so the mask does not filter what a list names.
    const std::string m3u = dir.Write("b.m3u", "#EXTM3U\n#EXTINF:1,Two\ntwo.ogg\n");
    const std::string text = dir.Write("c.txt", "#EXTM3U\n/m/x.wav\n");
    const std::string song = dir.Write("song.opus", "x");
    const Entries expected = {
        {"/m/one.wav", "One"},
        {dir.Path() + "/two.ogg", "Two"},
        {text, "c"},  // a dropped text file is a file, whatever its lines
        {song, "song"},
        {"http://radio.example/live", "live"},
        {dir.Path() + "/gone.wav", "gone"},  // missing files are kept, as lists keep them
    };
    // Seven items go in and six entries come out: the empty string at the end gives none.
    EXPECT_EQ(DroppedEntries({qnl, m3u, text, song, "http://radio.example/live",
                              dir.Path() + "/gone.wav", ""},
                             kMedia),
              expected);
}

TEST(DroppedEntries, ALinkBackUpTheTreeEnds)
{
    TempDir dir;
    dir.Write("loop/a.wav", "x");
    // The link points to its own parent, so loop/again/again/... names the same folder at any
    // depth. The test fixes only the first entry and an upper bound, which leaves open how many
    // levels are walked before the end.
    std::filesystem::create_directory_symlink(dir.Path() + "/loop", dir.Path() + "/loop/again");
    const Entries entries = DroppedEntries({dir.Path() + "/loop"}, kMedia);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().path, dir.Path() + "/loop/a.wav");
    EXPECT_LT(entries.size(), 100u);
}

// A lone %E9 is not valid UTF-8 and must reach the path as that single byte, or the file could not
// be opened by its name. The http case keeps its query, since only file URLs are turned into
// paths.
TEST(DroppedPath, FileUrlsGiveTheNameBytesOthersTheirText)
{
    struct Case {
        const char* url;
        std::string path;
    } const cases[] = {
        {"file:///m/a%20b.wav", "/m/a b.wav"},
        {"file:///m/%E9t%E9.wav", "/m/\xE9t\xE9.wav"},  // Latin-1 name on disk
        {"file:///m/%C3%A9.wav", "/m/\xC3\xA9.wav"},
        {"file:///m/100%25.wav", "/m/100%.wav"},
        {"file:///m/Caf%C3%A9", "/m/Caf\xC3\xA9"},
        {"http://radio.example/live?x=1", "http://radio.example/live?x=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DroppedPath(QUrl::fromEncoded(c.url)), c.path) << c.url;
}

// A uri-list separates its lines with CR LF, and lines starting with # are comments, even one that
// holds a file URL. A bare path without a scheme is dropped too, so of the six filled lines two
// remain.
TEST(DroppedPaths, AUriListGivesItsUrisAndPassesOverCommentsAndOtherLines)
{
    QMimeData drop;
    drop.setData("text/uri-list", "# made by a file manager\r\n"
                                  "file:///m/a.wav\r\n"
                                  "#file:///m/commented.wav\r\n"
                                  "not a uri\r\n"
                                  "/m/plain/path.wav\r\n"
                                  "http://radio.example/live\r\n"
                                  "\r\n");
    EXPECT_EQ(DroppedPaths(drop.urls()), (StringList{"/m/a.wav", "http://radio.example/live"}));
}

// The filter string alternates descriptions and masks between bars. The second pair is ignored,
// and an empty filter falls back to "*.*".
TEST(MediaMask, TheFirstItemsMasks)
{
    EXPECT_EQ(MediaMask("All|*.wav;*.mp3|Sounds|*.wav"), "*.wav;*.mp3");
    EXPECT_EQ(MediaMask(""), "*.*");
}
