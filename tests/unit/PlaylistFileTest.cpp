/*
 * Pins down the plain playlist form, in which a line is a path, a backspace and a caption, from
 * its smallest steps up to whole files. The first tests feed strings to the helpers that cut text
 * into lines, cut a line into an entry and derive a caption from a path. The later ones go through
 * real files in a temporary folder, comparing exact bytes after a write and entries after a read.
 * The failure tests check the wording of the error and what remains on disk, since a refused save
 * must not cost the user the list already there.
 */
#include "core/PlaylistFile.h"
#include "core/Errors.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// A line end closes a line and does not start another, so "a\r\nb\r\n" gives two lines, while a
// lone "\r\n" gives one empty line. Only CR followed by LF counts as a pair: in "a\n\rb" the LF
// ends "a" and the CR then ends an empty line.
TEST(SplitLines, LineEndsNulAndLastLine)
{
    // The case with a NUL passes its length, 8, because building the string from the bare literal
    // would stop at the NUL. The rest of that line, "c", is dropped, but the line itself stays.
    const struct {
        std::string text;
        StringList lines;
    } cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},
        {"\r\n", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

// A line without a backspace is all caption and has no path. Later backspaces belong to the
// caption, so "/m/a\bB\bC" splits into "/m/a" and "B\bC".
TEST(SplitEntry, FirstBackspaceSplits)
{
    const struct {
        std::string line, path, caption;
    } cases[] = {
        {"/m/a.wav\bSong", "/m/a.wav", "Song"},
        {"/m/a.wav", "", "/m/a.wav"},
        {"/m/a.wav\b", "/m/a.wav", ""},
        {"\bCaption", "", "Caption"},
        {"/m/a\bB\bC", "/m/a", "B\bC"},
        {"", "", ""},
        {"/m/x=y.wav\bA=B", "/m/x=y.wav", "A=B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitEntry(c.line), (PlaylistEntry{c.path, c.caption})) << c.line;
}

// Both slash and backslash end a folder name, so the dot in "Music.old" is not taken for an
// extension. Only the last dot of the name counts: "track.01.mid" keeps "track.01", and ".wav"
// leaves nothing.
TEST(ExtractCaption, FileNameWithoutLastExtension)
{
    const struct {
        std::string path, caption;
    } cases[] = {
        {"C:\\Music\\song.wav", "song"},      {"C:\\Music.old\\track.01.mid", "track.01"},
        {"C:\\Music\\README", "README"},      {"C:\\Music\\.wav", ""},
        {"D:intro.avi", "intro"},             {"C:\\Music\\", ""},
        {"", ""},                             {"/home/u/song.wav", "song"},
        {"/home/u.v/notes", "notes"},         {"/home/u/", ""},
        // A colon is a drive's only at the start; elsewhere it belongs to the name.
        {"/m/Live: 1999.wav", "Live: 1999"},  {"Live: 1999.wav", "Live: 1999"},
        {"::x.wav", "::x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractCaption(c.path), c.caption) << c.path;
}

TEST(PlaylistFile, WriteThenReadGivesTheSameEntries)
{
    TempDir dir;
    // The entries cover an empty path, an empty caption, bytes that are not valid UTF-8 and an
    // equals sign, all of which must come back unchanged.
    const StringList files = {"/music/a b.wav", "", "/m/\xE9t\xE9.mid", "/m/x=y"};
    const StringList captions = {"First", "no path", "", "a=b"};
    const std::string name = dir.File("list.qnl");
    WritePlaylistFile(name, files, captions);
    // The backspace is written even when one side is empty. Without it a path with no caption
    // would read back as a caption with no path.
    EXPECT_EQ(ReadAll(name), "/music/a b.wav\bFirst\r\n\bno path\r\n/m/\xE9t\xE9.mid\b\r\n/m/x=y\ba=b\r\n");
    const auto entries = ReadPlaylistFile(name);
    ASSERT_EQ(entries.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(entries[i], (PlaylistEntry{files[i], captions[i]}));
    // The same bytes whatever the extension.
    WritePlaylistFile(dir.File("list.txt"), files, captions);
    EXPECT_EQ(ReadAll(dir.File("list.txt")), ReadAll(name));
}

TEST(PlaylistFile, ZeroBytesAndEmptyLines)
{
    TempDir dir;
    EXPECT_TRUE(ReadPlaylistFile(dir.Write("empty.qnl", "")).empty());
    // The blank line in the middle stays as an entry with both parts empty, so later entries keep
    // their positions. The last line counts although no line end closes it.
    const auto entries = ReadPlaylistFile(dir.Write("gap.qnl", "/a\bA\r\n\r\n/b\bB"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], (PlaylistEntry{"", ""}));
    EXPECT_EQ(entries[2], (PlaylistEntry{"/b", "B"}));
}

TEST(PlaylistFile, ErrorsNameTheFileAndKeepTheOldContent)
{
    TempDir dir;
    try {
        ReadPlaylistFile(dir.File("missing.qnl"));
        FAIL() << "no error";
    } catch (const EQuinletError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + dir.File("missing.qnl"));
    }
    // A path below a plain file cannot be created, whoever runs the test.
    const std::string target = dir.Write("plain", "x") + "/list.qnl";
    try {
        WritePlaylistFile(target, {"/new"}, {"New"});
        FAIL() << "no error";
    } catch (const EQuinletError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + target);
    }
    // A failed save leaves the old playlist as it was.
    const std::string old = dir.Write("old.qnl", "/old\bOld\r\n");
    const std::string folder = dir.Path() + "/old.qnl.d";
    ::mkdir(folder.c_str(), 0700);
    EXPECT_THROW(WritePlaylistFile(folder, {"/a"}, {"A"}), EQuinletError);
    EXPECT_EQ(ReadAll(old), "/old\bOld\r\n");
}

TEST(PlaylistFile, EntryThatCannotBeWrittenIsRefusedAndNothingIsWritten)
{
    // Legal file names on Linux that the line format cannot carry: each would read back as
    // other entries. The refusal names the first such entry and leaves the old file alone.
    const struct {
        // The message shows the control character in a path as an escape, and names the path even
        // when the caption is at fault. In the fourth case entries 2 and 3 are both unwritable,
        // and entry 2 is the one reported.
        StringList files, captions;
        std::string named;
    } cases[] = {
        {{"/m/a", "/m/b\nc.wav"}, {"A", "B"}, "entry 2 (/m/b\\nc.wav)"},
        {{"/m/a\r.wav"}, {"A"}, "entry 1 (/m/a\\r.wav)"},
        {{"/m/a\b.wav"}, {"A"}, "entry 1 (/m/a\\b.wav)"},
        {{"/m/a", "/m/b", "/m/c\n"}, {"A", "two\nlines", "C"}, "entry 2 (/m/b)"},
        {{"/m/a"}, {"cr\r"}, "entry 1 (/m/a)"},
        {{"/m/a"}, {std::string("nul\0x", 5)}, "entry 1 (/m/a)"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string old = dir.Write("old.qnl", "/old\bOld\r\n");
        try {
            WritePlaylistFile(old, c.files, c.captions);
            // This records the failure without leaving the test, so the file checks below and the
            // remaining cases still run.
            ADD_FAILURE() << "no error for " << c.named;
        } catch (const EQuinletError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Stream write error: " + c.named +
                          " holds a line end or a backspace, which a playlist file cannot "
                          "hold");
        }
        EXPECT_EQ(ReadAll(old), "/old\bOld\r\n") << c.named;
        const std::string fresh = dir.File("new.qnl");
        // The same list goes to a name that does not exist yet: the refusal must not leave an
        // empty or partial file behind.
        EXPECT_THROW(WritePlaylistFile(fresh, c.files, c.captions), EQuinletError);
        EXPECT_FALSE(std::filesystem::exists(fresh)) << c.named;
    }
}

TEST(PlaylistFile, BackspaceInACaptionStaysInTheCaption)
{
    TempDir dir;
    const std::string name = dir.File("list.qnl");
    // This is allowed because reading splits at the first backspace only: "/m/a.wav\bx\by" gives
    // the path back whole. A backspace in the path would move that split, which is why it is
    // refused there.
    WritePlaylistFile(name, {"/m/a.wav"}, {"x\by"});
    const auto entries = ReadPlaylistFile(name);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (PlaylistEntry{"/m/a.wav", "x\by"}));
}

} // namespace
