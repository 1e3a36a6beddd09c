/*
 * Checks the playlist functions on text held in memory. ReadM3u turns the bytes of a list into
 * entries of path and caption, taking the list's own path as the base for relative ones;
 * HasM3uHeader looks at the first line only; WriteM3u8 produces text that ReadM3u can take back,
 * or throws EQuinletError for an entry that would not survive the trip. Bytes matter throughout: a
 * path keeps the ones it came with, whatever its encoding.
 */
#include "core/M3uPlaylist.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "support/PlaylistEntryPrinter.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using Entries = std::vector<PlaylistEntry>;

TEST(ReadM3u, Cases)
{
    // Relative entries resolve against /lists/sub. Going up stops at the root, so
    // ../../../../d.wav, with more steps than there are folders, becomes /d.wav.
    const std::string list = "/lists/sub/x.m3u";
    const struct {
        const char* what;
        // A std::string and not a char pointer, so that the case with a NUL, written with the s
        // suffix, keeps the bytes after it.
        std::string bytes;
        // The caption is empty when no info line with a title stands before the path. A caption
        // belongs to the next path alone and is used up by it.
        Entries entries;
    } cases[] = {
        {"extended, LF", "#EXTM3U\n#EXTINF:12,First\n/m/a.wav\n#EXTINF:-1,Second\n/m/b.wav\n",
         {{"/m/a.wav", "First"}, {"/m/b.wav", "Second"}}},
        {"BOM and CR LF", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:3,A\r\n/m/a.wav\r\n/m/b.wav\r\n",
         {{"/m/a.wav", "A"}, {"/m/b.wav", ""}}},
        {"lone CR, no last line end", "#EXTM3U\r#EXTINF:1,A\r/m/a.wav\r/m/b.wav",
         {{"/m/a.wav", "A"}, {"/m/b.wav", ""}}},
        {"no header: paths, comments and blank lines", "# made by hand\n\n/m/a.wav\n  \n\t\n#x\n/m/b.wav\n",
         {{"/m/a.wav", ""}, {"/m/b.wav", ""}}},
        {"missing titles", "#EXTM3U\n#EXTINF:123\n/m/a.wav\n#EXTINF:5,\n/m/b.wav\n#EXTINF:\n/m/c.wav\n",
         {{"/m/a.wav", ""}, {"/m/b.wav", ""}, {"/m/c.wav", ""}}},
        {"title keeps later commas, loses outer blanks", "#EXTINF:5,  Me, Myself \t\n/m/a.wav\n",
         {{"/m/a.wav", "Me, Myself"}}},
        {"a comma in a quoted attribute", "#EXTINF:-1 tvg-name=\"a,b\" group=\"x\",Title\n/m/a.wav\n",
         {{"/m/a.wav", "Title"}}},
        {"lower-case tag", "#extinf:5,T\n/m/a.wav\n", {{"/m/a.wav", "T"}}},
        {"the later of two infos counts, a caption is not carried on",
         "#EXTINF:1,Lost\n#EXTGRP:g\n#EXTINF:2,Kept\n/m/a.wav\n/m/b.wav\n#EXTINF:3,Dangling\n",
         {{"/m/a.wav", "Kept"}, {"/m/b.wav", ""}}},
        {"relative paths from the list's folder",
         "a.wav\n../b/./c.wav\n../../../../d.wav\nsub2/e f.wav\n",
         {{"/lists/sub/a.wav", ""}, {"/lists/b/c.wav", ""}, {"/d.wav", ""},
          {"/lists/sub/sub2/e f.wav", ""}}},
        {"file URLs decoded",
         "file:///m/a%20b.wav\nfile://localhost/m/c.wav\nfile:///m/%E9t%E9.wav\n",
         {{"/m/a b.wav", ""}, {"/m/c.wav", ""}, {"/m/\xE9t\xE9.wav", ""}}},
        {"other schemes and foreign paths kept",
         "#EXTINF:-1,Radio\nhttp://radio.example:8000/live\nhttps://h/a.mp3\nsmb://srv/share/a.mp3\n"
         "file://srv/share/b.mp3\nC:\\Music\\a.mp3\n",
         {{"http://radio.example:8000/live", "Radio"}, {"https://h/a.mp3", ""},
          {"smb://srv/share/a.mp3", ""}, {"file://srv/share/b.mp3", ""}, {"C:\\Music\\a.mp3", ""}}},
        {"Latin-1 bytes unchanged", "#EXTINF:1,\xE9t\xE9\n/m/\xE9t\xE9.wav\n\xC4rger.wav\n",
         {{"/m/\xE9t\xE9.wav", "\xE9t\xE9"}, {"/lists/sub/\xC4rger.wav", ""}}},
        {"UTF-8 bytes unchanged", "#EXTINF:1,\xC3\xA9t\xC3\xA9\n/m/\xC3\xA9t\xC3\xA9.wav\n",
         {{"/m/\xC3\xA9t\xC3\xA9.wav", "\xC3\xA9t\xC3\xA9"}}},
        {"blanks inside and around a path are part of it", "/m/a b .wav\n/m/c.wav \n",
         {{"/m/a b .wav", ""}, {"/m/c.wav ", ""}}},
        {"a line holding NUL is dropped, the rest is read",
         "/m/a.wav\n/m/b\0.wav\n#EXTINF:1,T\n/m/c.wav\n"s,
         {{"/m/a.wav", ""}, {"/m/c.wav", "T"}}},
        {"empty", "", {}},
        {"header only", "#EXTM3U", {}},
        {"tags and comments after leading blanks",
         "#EXTM3U\n\t#EXTINF:5,Tabbed\n/m/a.wav\n  # a comment\n \t#extinf:6,Spaced\n/m/b.wav\n",
         {{"/m/a.wav", "Tabbed"}, {"/m/b.wav", "Spaced"}}},
        {"relative paths written with backslashes, no such names here",
         "Music\\Artist\\01 Song.mp3\n..\\up\\b.wav\n.\\c.wav\n",
         {{"/lists/sub/Music/Artist/01 Song.mp3", ""}, {"/lists/up/b.wav", ""},
          {"/lists/sub/c.wav", ""}}},
        {"drive-letter and UNC paths stay as written",
         "C:\\Music\\a.mp3\nd:/Music/b.mp3\n\\\\srv\\share\\c.mp3\n",
         {{"C:\\Music\\a.mp3", ""}, {"d:/Music/b.mp3", ""}, {"\\\\srv\\share\\c.mp3", ""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadM3u(list, c.bytes), c.entries) << c.what;
}

// After the tag the line must end or go on with a blank, so #EXTM3Ux is no header. Case counts
// here, unlike for #EXTINF, which ReadM3u also accepts in lower case. A byte order mark before the
// tag is skipped, but a blank or an empty line is not.
TEST(HasM3uHeader, OnlyTheFirstLineAndTheWholeTag)
{
    const struct {
        std::string bytes;
        bool header;
    } cases[] = {
        {"#EXTM3U", true},          {"#EXTM3U\r\n/a", true},
        {"\xEF\xBB\xBF#EXTM3U\n", true}, {"#EXTM3U x-tvg-url=\"u\"\n", true},
        {"#EXTM3Ux\n", false},      {"#extm3u\n", false},
        {"\n#EXTM3U\n", false},     {" #EXTM3U\n", false},
        {"/a\n#EXTM3U\n", false},   {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasM3uHeader(c.bytes), c.header) << c.bytes;
}

TEST(WriteM3u8, HeaderInfoAndPathPerEntryWithLf)
{
    const Entries entries = {{"/m/a.wav", "First"},
                             {"/m/b c.wav", ""},
                             {"http://radio.example/live", "Radio, live"},
                             {"/m/\xC3\xA9.wav", "\xC3\xA9"}};
    // Each entry gets an info line, even without a caption, and its duration is written as -1. The
    // comma in "Radio, live" needs no escape because a reader splits at the first comma outside
    // quotes.
    EXPECT_EQ(WriteM3u8(entries), "#EXTM3U\n"
                                  "#EXTINF:-1,First\n/m/a.wav\n"
                                  "#EXTINF:-1,\n/m/b c.wav\n"
                                  "#EXTINF:-1,Radio, live\nhttp://radio.example/live\n"
                                  "#EXTINF:-1,\xC3\xA9\n/m/\xC3\xA9.wav\n");
    EXPECT_EQ(WriteM3u8({}), "#EXTM3U\n");
}

TEST(WriteM3u8, Latin1PathKeepsItsBytesItsCaptionLooksTheSame)
{
    const Entries entries = {{"/m/\xE9t\xE9.wav", "\xE9t\xE9"}};
    const std::string text = WriteM3u8(entries);
    // The caption's single byte E9 is written as the UTF-8 pair C3 A9, while the path keeps E9:
    // converted, it would name a different file.
    EXPECT_EQ(text, "#EXTM3U\n#EXTINF:-1,\xC3\xA9t\xC3\xA9\n/m/\xE9t\xE9.wav\n");
    const Entries back = ReadM3u("/l/x.m3u8", text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].path, entries[0].path);
    // The captions are compared as displayed, since their bytes now differ.
    EXPECT_EQ(DisplayText(back[0].caption), DisplayText(entries[0].caption));
}

TEST(WriteM3u8, AnEntryALineCannotHoldIsNamed)
{
    const struct {
        PlaylistEntry bad;
        // shown is the path as the message prints it, with a line break or NUL turned into a
        // space. The NUL path is built with its length of 10, four bytes before the NUL and five
        // after, since a plain literal would stop at /m/a.
        std::string shown, reason;
    } cases[] = {
        {{"/m/a\nb.wav", "A"}, "/m/a b.wav", "line break"},
        {{"/m/a\rb.wav", "A"}, "/m/a b.wav", "line break"},
        {{std::string("/m/a\0b.wav", 10), "A"}, "/m/a b.wav", "NUL"},
        {{"/m/a.wav", "two\nlines"}, "/m/a.wav", "caption"},
        {{"/m/a.wav", "two\r\nlines"}, "/m/a.wav", "caption"},
        {{"", "caption only"}, "", "no path"},
        {{"#hash.wav", "A"}, "#hash.wav", "\"#\""},
    };
    for (const auto& c : cases) {
        // The bad entry stands between a good one and another bad one, so the message has to count
        // from 1 and name the first failure: entry 2, not 3.
        const Entries entries = {{"/m/ok.wav", "Ok"}, c.bad, {"/m/b\nad.wav", "later"}};
        try {
            WriteM3u8(entries, "/l/x.m3u8");
            ADD_FAILURE() << "no error for " << c.shown;
        } catch (const EQuinletError& e) {
            // what() is a C string, so a NUL left in the message would cut it short here and the
            // search for the shown path would fail.
            const std::string message = e.what();
            EXPECT_NE(message.find("entry 2 (" + c.shown + ")"), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            // The view is given its length of 3 so that the NUL belongs to the characters searched
            // for.
            EXPECT_EQ(message.find_first_of(std::string_view("\r\n\0", 3)), std::string::npos);
        }
    }
}

} // namespace
