/*
 * Checks reading PLS text, where numbered File and Title keys are gathered and paired by their
 * number, and recognising such text by its first line. The reader takes the list's name and its
 * bytes as separate arguments, so no file has to exist. Malformed input costs only the lines
 * concerned: the tables expect the remaining entries, or an empty list, and no error.
 */
#include "core/PlsPlaylist.h"
#include "support/PlaylistEntryPrinter.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using Entries = std::vector<PlaylistEntry>;

TEST(ReadPls, Cases)
{
    // Only the folder of this name shows in the results: relative entries are joined to
    // "/lists/sub".
    const std::string list = "/lists/sub/x.pls";
    const struct {
        const char* what;
        std::string bytes;
        // Entries come in the order of their numbers, not of their lines, and gaps close up: 10,
        // 2, 7 gives three entries in the order 2, 7, 10. A missing title stays empty at this
        // level; ReadPlaylistFile is what fills it from the file name.
        Entries entries;
    } cases[] = {
        {"plain", "[playlist]\nFile1=/m/a.wav\nTitle1=A\nLength1=12\nNumberOfEntries=1\nVersion=2\n",
         {{"/m/a.wav", "A"}}},
        {"keys in any order, entries by N",
         "[playlist]\nTitle3=C\nFile3=/m/c.wav\nFile1=/m/a.wav\nFile2=/m/b.wav\nTitle1=A\n",
         {{"/m/a.wav", "A"}, {"/m/b.wav", ""}, {"/m/c.wav", "C"}}},
        {"gaps in N and numbers past 9", "[playlist]\nFile10=/m/j.wav\nFile2=/m/b.wav\nFile7=/m/g.wav\n",
         {{"/m/b.wav", ""}, {"/m/g.wav", ""}, {"/m/j.wav", ""}}},
        {"a wrong NumberOfEntries is ignored", "[playlist]\nNumberOfEntries=7\nFile1=/m/a.wav\n",
         {{"/m/a.wav", ""}}},
        {"keys and the section without regard to case",
         "[PlayList]\nFILE1=/m/a.wav\ntitle1=A\nfile2=/m/b.wav\nTiTlE2=B\n",
         {{"/m/a.wav", "A"}, {"/m/b.wav", "B"}}},
        {"BOM, CR LF and blanks around keys",
         "\xEF\xBB\xBF[playlist]\r\n  File1 = /m/a.wav\r\n Title1 =  A b  \r\n",
         {{"/m/a.wav", "A b"}}},
        {"lone CR line ends", "[playlist]\rFile1=/m/a.wav\rTitle1=A", {{"/m/a.wav", "A"}}},
        {"a title without a file names nothing", "[playlist]\nTitle1=Lost\nFile2=/m/b.wav\n",
         {{"/m/b.wav", ""}}},
        {"the later of two keys for one N counts, leading zeros are the same N",
         "[playlist]\nFile1=/m/old.wav\nFile01=/m/new.wav\nTitle1=Old\ntitle001=New\n",
         {{"/m/new.wav", "New"}}},
        {"keys of other sections are ignored",
         "[playlist]\nFile1=/m/a.wav\n[other]\nFile2=/m/x.wav\n[playlist]\nFile3=/m/c.wav\n",
         {{"/m/a.wav", ""}, {"/m/c.wav", ""}}},
        {"keys before any section count", "File1=/m/a.wav\nTitle1=A\n", {{"/m/a.wav", "A"}}},
        {"relative paths from the list's folder", "[playlist]\nFile1=a.wav\nFile2=../b/../c.wav\n",
         {{"/lists/sub/a.wav", ""}, {"/lists/c.wav", ""}}},
        {"URLs: file decoded, others kept",
         "[playlist]\nFile1=file:///m/a%20b.wav\nFile2=http://radio.example:8000/\nFile3=smb://s/a.mp3\n",
         {{"/m/a b.wav", ""}, {"http://radio.example:8000/", ""}, {"smb://s/a.mp3", ""}}},
        {"Latin-1 and UTF-8 bytes unchanged",
         "[playlist]\nFile1=/m/\xE9t\xE9.wav\nTitle1=\xE9t\xE9\nFile2=/m/\xC3\xA9.wav\nTitle2=\xC3\xA9\n",
         {{"/m/\xE9t\xE9.wav", "\xE9t\xE9"}, {"/m/\xC3\xA9.wav", "\xC3\xA9"}}},
        {"a path keeps '=' and trailing blanks", "[playlist]\nFile1=/m/a=b.wav \n",
         {{"/m/a=b.wav ", ""}}},
        {"malformed lines are skipped",
         "[playlist]\ngarbage\n=x\nFile=/m/n.wav\nFilex=/m/x.wav\nFile-1=/m/m.wav\nFile1=\n"
         "File2=   \n[\nFile3=/m/c.wav\n",
         {{"/m/c.wav", ""}}},
        {"a line holding NUL is dropped", "[playlist]\nFile1=/m/a\0.wav\nFile2=/m/b.wav\n"s,
         {{"/m/b.wav", ""}}},
        {"a huge N is one entry", "[playlist]\nFile999999999=/m/z.wav\nFile1=/m/a.wav\n",
         {{"/m/a.wav", ""}, {"/m/z.wav", ""}}},
        {"an N near or past 64 bits is no entry number",
         "[playlist]\nFile99999999999999999999999=/m/x.wav\nFile18446744073709551615=/m/y.wav\n", {}},
        {"empty", "", {}},
        {"one pair of double quotes around a value is removed",
         "[playlist]\nFile1=\"/abs/a.mp3\"\nTitle1=\"A, quoted\"\nFile2= \"/m/b c.wav \" \n"
         "File3=/m/c\"d\".wav\nFile4=\"\"/m/e.wav\"\"\nFile5=\"/m/f.wav\n",
         {{"/abs/a.mp3", "A, quoted"}, {"/m/b c.wav ", ""}, {"/m/c\"d\".wav", ""},
          {"/lists/sub/\"/m/e.wav\"", ""}, {"/lists/sub/\"/m/f.wav", ""}}},
        {"relative paths written with backslashes",
         "[playlist]\nFile1=Music\\Artist\\01 Song.mp3\nFile2=C:\\Music\\a.mp3\n"
         "File3=\\\\srv\\share\\c.mp3\n",
         {{"/lists/sub/Music/Artist/01 Song.mp3", ""}, {"C:\\Music\\a.mp3", ""},
          {"\\\\srv\\share\\c.mp3", ""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadPls(list, c.bytes), c.entries) << c.what;
}

// Blank lines, a byte order mark, letter case and blanks around or inside the brackets do not
// matter, but the first line with content must be the section itself. A backspace is no blank:
// "\b[playlist]" is an entry of the plain form with that caption, and must not turn its file into
// a PLS list.
TEST(HasPlsHeader, TheFirstLineThatIsNotBlank)
{
    const struct {
        std::string bytes;
        bool header;
    } cases[] = {
        {"[playlist]\n", true},       {"\xEF\xBB\xBF[playlist]", true},
        {"\r\n  \n [Playlist] \n", true}, {"[ playlist ]\n", true},
        {"File1=/a\n[playlist]\n", false}, {"[playlists]\n", false},
        {"/m/[playlist]\n", false},  {"\b[playlist]\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasPlsHeader(c.bytes), c.header) << c.bytes;
}

} // namespace
