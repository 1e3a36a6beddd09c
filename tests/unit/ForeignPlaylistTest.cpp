/*
 * Checks how playlists of other formats are recognised, read and written back as M3U8. Tables fix
 * the rules first: which names count as foreign, when content overrules the extension, and how
 * relative paths resolve against the folder of the list. Round trips then show that what the
 * writer produces is read back as the same entries. Finally a seeded fuzz test feeds random and
 * damaged lists through the reader under several names, and passes each result on to a check that
 * writes and rereads it. Throughout, no value means the text is not a foreign list, while an empty
 * list means it is one without usable entries.
 */
#include "core/ForeignPlaylist.h"
#include "core/PlsPlaylist.h"
#include "core/XspfPlaylist.h"
#include "core/Text.h"
#include "support/PlaylistEntryPrinter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace std::string_literals;
using Entries = std::vector<PlaylistEntry>;

// The location is relative on purpose: read as a list in /l it must become "/l/a.wav".
const std::string XspfList = "<?xml version=\"1.0\"?><playlist xmlns=\"http://xspf.org/ns/0/\">"
                             "<trackList><track><location>a.wav</location><title>X</title></track>"
                             "</trackList></playlist>";

// Only the end of the last path component counts. "/l/.m3u" qualifies with nothing before the dot,
// while "/l/a.m3u/b" does not, because there the extension belongs to a folder.
TEST(IsForeignPlaylistName, TheFourExtensionsInAnyCase)
{
    const struct {
        std::string path;
        bool foreign;
    } cases[] = {
        {"/l/a.m3u", true},    {"/l/a.M3U8", true},   {"/l/a.pls", true},    {"/l/a.Xspf", true},
        {"a.m3u", true},       {"/l/.m3u", true},     {"/l/a.qnl", false},   {"/l/a.m3u.qnl", false},
        {"/l/m3u", false},     {"/l/a.m3u/b", false}, {"/l.pls/a", false},   {"/l/a.m3", false},
        {"/l/a.m3u8x", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsForeignPlaylistName(c.path), c.foreign) << c.path;
}

TEST(ReadForeignPlaylist, ContentFirstThenExtension)
{
    // The same bytes can give different results under different names. "/m/a.wav\n" is no foreign
    // list as .xspf, but an empty one as .pls. With "#EXTM3U" in front, a .pls file is read as
    // M3U, so its line "File1=x" becomes the path "/l/File1=x" and not a key.
    const struct {
        std::string path, bytes;
        std::optional<Entries> entries;
    } cases[] = {
        // Content that says so wins whatever the name.
        {"/l/a.qnl", "#EXTM3U\n/m/a.wav\n", Entries{{"/m/a.wav", ""}}},
        {"/l/a.qnl", "\xEF\xBB\xBF#EXTM3U\r\nb.wav\r\n", Entries{{"/l/b.wav", ""}}},
        {"/l/a.qnl", "[playlist]\nFile1=/m/a.wav\nTitle1=A\n", Entries{{"/m/a.wav", "A"}}},
        {"/l/a.qnl", XspfList, Entries{{"/l/a.wav", "X"}}},
        {"/l/a", "#EXTM3U\n/m/a.wav\n", Entries{{"/m/a.wav", ""}}},
        {"/l/a.pls", "#EXTM3U\nFile1=x\n", Entries{{"/l/File1=x", ""}}},
        {"/l/a.m3u", "[playlist]\nFile1=/m/a.wav\n", Entries{{"/m/a.wav", ""}}},
        {"/l/a.m3u", XspfList, Entries{{"/l/a.wav", "X"}}},
        {"/l/a.pls", XspfList, Entries{{"/l/a.wav", "X"}}},
        // Our own lists stay ours, even when they would make sense as another format.
        {"/l/a.qnl", "/m/a.wav\bA\r\n/m/b.wav\bB\r\n", std::nullopt},
        {"/l/a.qnl", "/m/a.wav\n/m/b.wav\n", std::nullopt},
        {"/l/a.qnl", "File1=/m/a.wav\n", std::nullopt},
        {"/l/a.qnl", "\bCaption\r\n\b[playlist]\r\n", std::nullopt},
        {"/l/a.qnl", "/m/a\b#EXTM3U\r\n", std::nullopt},
        {"/l/a.qnl", "#EXTM3Ux\n/m/a.wav\n", std::nullopt},
        {"/l/a.qnl", "<b>bold caption</b>\r\n", std::nullopt},
        {"/l/a.qnl", "<playlist><trackList/></playlist>", std::nullopt},
        {"/l/a.qnl", "", std::nullopt},
        {"/l/a.txt", "#EXTINF:1,A\n/m/a.wav\n", std::nullopt},
        // Without a marker the extension decides.
        {"/l/a.m3u", "/m/a.wav\n#EXTINF:1,B\nb.wav\n", Entries{{"/m/a.wav", ""}, {"/l/b.wav", "B"}}},
        {"/l/a.M3U8", "/m/\xC3\xA9.wav\n", Entries{{"/m/\xC3\xA9.wav", ""}}},
        {"/l/a.m3u", "", Entries{}},
        {"/l/a.PLS", "File2=/m/b.wav\nFile1=/m/a.wav\n", Entries{{"/m/a.wav", ""}, {"/m/b.wav", ""}}},
        {"/l/a.pls", "/m/a.wav\n", Entries{}},
        {"/l/a.xspf", XspfList, Entries{{"/l/a.wav", "X"}}},
        {"/l/a.xspf", "/m/a.wav\n", std::nullopt},
        {"/l/a.xspf", "<playlist/>", Entries{}},
        // XML that is no list is no list of ours either.
        {"/l/a.xspf", "<?xml version=\"1.0\"?>\n<playlist version=\"1\">\n<trackList><track>"
                      "<location>a.wav</location></track></trackList>\n</playlist>\n",
         Entries{{"/l/a.wav", ""}}},
        {"/l/a.xspf", "<?xml version=\"1.0\"?>\n<html>\n<body>/m/a.wav</body>\n</html>\n", Entries{}},
        {"/l/a.xspf", "<playlist xmlns=\"http://xspf.org/ns/1/\"/>", Entries{}},
        {"/l/a.m3u", "<?xml version=\"1.0\"?>\n<html>\n<body>/m/a.wav</body>\n</html>\n", Entries{}},
        {"/l/a.txt", "<html>\n<body>/m/a.wav</body>\n</html>\n", Entries{}},
        {"/l/a.m3u", "<Artist> 01.mp3\n", Entries{{"/l/<Artist> 01.mp3", ""}}},
        {"/l/a.qnl", "<?xml version=\"1.0\"?>\n<html/>\n", std::nullopt},
        {"/l/a.xspf", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadForeignPlaylist(c.path, c.bytes), c.entries) << c.path << ": " << c.bytes;
}

TEST(ReadForeignPlaylist, WrittenM3u8ReadsBackTheSame)
{
    // Each entry holds something a reader could trip over: spaces at the end, "#" and "=" in a
    // path, a comma in a caption, bytes that are not valid UTF-8, and dots that must not be
    // resolved.
    const Entries entries = {
        {"/m/a.wav", "First"},
        {"/m/with space/b c.wav", ""},
        {"/m/x=y #1.wav", "Hash # and = inside"},
        {"/m/\xC3\xA9t\xC3\xA9.wav", "\xC3\xA9t\xC3\xA9"},
        {"/m/\xE9t\xE9.wav", "Latin-1 path"},
        {"/m/trailing .wav ", "Comma, \"quotes\", tab\tinside"},
        {"http://radio.example:8000/live", "Radio"},
        {"/m/../kept/as/written.wav", "Dots"},
    };
    // No list path is given here, so the text does not depend on where the list will be stored.
    const std::string text = WriteM3u8(entries);
    EXPECT_EQ(ReadForeignPlaylist("/l/out.m3u8", text), entries);
    // The header makes it an M3U list whatever it is called.
    EXPECT_EQ(ReadForeignPlaylist("/l/out.qnl", text), entries);
}

TEST(WriteM3u8, ReadsBackTheSameWhereverTheListIs)
{
    const struct {
        std::string list;
        Entries entries;
    } cases[] = {
        {"/l/out.m3u8", {{"/l/a.wav", "A"}, {"/l/sub/b c.wav", ""}, {"/m/c.wav", ""},
                         {"/l/#d.wav", ""}, {"/l/http://e", ""}, {"/l/file:/f", ""},
                         {"/l/Music\\g.wav", ""}, {"/l/../h.wav", ""}, {"/l//i.wav", ""},
                         {"http://radio.example/live", "Radio"}}},
        {"/out.m3u8", {{"/a.wav", ""}, {"/m/b.wav", ""}}},
        // A name without a folder part: paths that are relative already stay so.
        {"out.m3u8", {{"/m/a.wav", ""}, {"b.wav", ""}, {"../c.wav", ""}, {"file:/m/d%2541", ""},
                      {"#e.wav", ""}, {"http:/f", ""}, {"C:\\g.mp3", ""},
                      {"http://radio.example/live", "Radio"}}},
        {"sub/out.m3u8", {{"sub/a.wav", ""}, {"/m/b.wav", ""}}},
    };
    // Writer and reader must be given the same list path, since relative lines are resolved
    // against the folder they were shortened by.
    for (const auto& c : cases)
        EXPECT_EQ(ReadForeignPlaylist(c.list, WriteM3u8(c.entries, c.list)), c.entries)
            << c.list << ":\n" << WriteM3u8(c.entries, c.list);
}

TEST(WriteM3u8, PathsInTheListsFolderAreWrittenRelative)
{
    // "/lx/e.wav" shares the letters "/l" but not the folder, so it stays absolute. "#d.wav" gets
    // "./" in front to keep it from being read as a comment.
    const Entries entries = {{"/l/a.wav", "A"}, {"/l/sub/b.wav", ""}, {"/m/c.wav", ""},
                             {"/l/#d.wav", ""}, {"/lx/e.wav", ""}};
    // An entry without a caption still gets its #EXTINF line, with nothing after the comma.
    EXPECT_EQ(WriteM3u8(entries, "/l/out.m3u8"), "#EXTM3U\n"
                                                 "#EXTINF:-1,A\na.wav\n"
                                                 "#EXTINF:-1,\nsub/b.wav\n"
                                                 "#EXTINF:-1,\n/m/c.wav\n"
                                                 "#EXTINF:-1,\n./#d.wav\n"
                                                 "#EXTINF:-1,\n/lx/e.wav\n");
}

TEST(ReadForeignPlaylist, LargeAndBrokenInputsStayBounded)
{
    // 4 << 20 is 4194304 bytes, used below both as a caption and as a file name; neither may be
    // cut short.
    const std::string big(4 << 20, 'b');
    EXPECT_EQ(ReadForeignPlaylist("/l/a.m3u", "#EXTINF:1," + big + "\n/m/" + big + "\n"),
              (Entries{{"/m/" + big, big}}));
    // The key number only orders entries. It must not size anything, so this huge number yields a
    // list of one.
    EXPECT_EQ(ReadForeignPlaylist("/l/a.pls", "[playlist]\nFile999999999=/m/z.wav\n"),
              (Entries{{"/m/z.wav", ""}}));
    // The s suffix keeps the embedded zero bytes; as a plain literal the text would end at the
    // first of them. Lines made of zeros alone give no entry.
    EXPECT_EQ(ReadForeignPlaylist("/l/a.m3u", "#EXTM3U\n\0\0\0\n/m/a.wav\n\0"s),
              (Entries{{"/m/a.wav", ""}}));

    // Climbing far above the root ends at the root.
    std::string climb;
    for (int i = 0; i < 100000; ++i)
        climb += "../";
    EXPECT_EQ(ReadForeignPlaylist("/l/a.m3u", climb + "x.wav\n"), (Entries{{"/x.wav", ""}}));

    // Many keys, written from the last number to the first.
    std::string pls = "[playlist]\n";
    // Counting down makes the keys arrive in exactly the reverse of the order expected from the
    // reader, which sorts them by number.
    for (int n = 20000; n >= 1; --n)
        pls += "File" + std::to_string(n) + "=/m/" + std::to_string(n) + "\n";
    const auto many = ReadForeignPlaylist("/l/a.pls", pls);
    ASSERT_TRUE(many.has_value());
    // Fatal, because front() and back() below need a list that is not empty.
    ASSERT_EQ(many->size(), 20000u);
    EXPECT_EQ(many->front().path, "/m/1");
    EXPECT_EQ(many->back().path, "/m/20000");

    // Nesting far deeper than any list.
    std::string deep = "<playlist xmlns=\"http://xspf.org/ns/0/\"><trackList><track>";
    // None of these elements is ever closed. The namespace on the root already marks the text as
    // XSPF even under a .qnl name, so the result is an empty list and not a missing one.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    EXPECT_EQ(ReadForeignPlaylist("/l/a.qnl", deep), std::optional<Entries>(Entries{}));
}

// Inputs for the fuzz table: valid lists of each kind, to be mutated.
const std::vector<std::string>& Seeds()
{
    // Built once, on the first call. The fuzz test picks seeds by a random index, so adding or
    // removing one changes the inputs of all later runs.
    static const std::vector<std::string> seeds = {
        "#EXTM3U\n#EXTINF:12,A, b\n/m/a.wav\nrel/b.wav\nfile:///m/%E9.wav\nhttp://h/x\n",
        "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1 tvg=\"a,b\",T\r\n../c.wav\r\n",
        "[playlist]\r\nFile1=/m/a.wav\r\nTitle1=A\r\nFile2=b.wav\r\nNumberOfEntries=2\r\n",
        "[playlist]\nFile999999999=file://localhost/m/a%20b.wav\nTitle999999999=\xE9\n",
        XspfList,
        "<playlist xmlns=\"http://xspf.org/ns/0/\"><trackList><track><location>file:///m/%C3%A9"
        "</location><title>&amp;<![CDATA[x]]></title></track></trackList></playlist>",
        "/m/a.wav\bA\r\n\bno path\r\n/m/b.wav\b\r\n",
        "#EXTM3U\n \t#EXTINF:1,T\nMusic\\Artist\\01 Song.mp3\n  # note\n./file:/m/a%2541\n./#b\n",
        "[playlist]\nFile1=\"/abs/a.mp3\"\nTitle1=\"A\"\nFile2=..\\b.wav\nFile3=C:\\c.mp3\n",
        "<?xml version=\"1.0\"?><playlist><trackList><track><location>a.wav</location></track>"
        "</trackList></playlist>",
        "<playlist xmlns=\"http://xspf.org/ns/0/\" xml:base=\"file:///b/\"><trackList xml:base=\"m/\">"
        "<track xml:base=\"http://h/d/\"><location>x%20y.mp3</location></track><track>"
        "<location>Caf%C3%A9</location></track></trackList></playlist>",
        "<?xml version=\"1.0\"?><html><body>/m/a.wav</body></html>",
    };
    return seeds;
}

// Applies one to eight random edits to its own copy of text. The generator is passed by reference,
// so each call continues the same sequence and gets different edits.
std::string Mutated(std::string text, std::mt19937& rng)
{
    // Fragments with a meaning in one of the formats, so that insertions reach deeper than random
    // bytes would. "\0"s holds one zero byte, where a plain "\0" would make an empty string.
    static const std::string pieces[] = {"\n", "\r", "\r\n", "\0"s, "#EXTM3U", "#EXTINF:", ",",
                                         "[playlist]", "File", "Title", "=", "%", "%0", "file://",
                                         "<", ">", "</", "&", "\"", "../", "/", "\xEF\xBB\xBF",
                                         "\xE9", "\xC3", "99999999999999999999"};
    const int steps = 1 + int(rng() % 8);
    for (int s = 0; s < steps; ++s) {
        // The position may equal the size, meaning the end of the text. That is valid for insert,
        // erase and resize, but there is no byte to overwrite there, hence the check in the first
        // case.
        const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (rng() % 5) {
        case 0:
            if (at < text.size())
                text[at] = char(rng());
            break;
        case 1:
            text.insert(at, pieces[rng() % std::size(pieces)]);
            break;
        case 2:
            // Removes up to 15 bytes; erase stops at the end of the text by itself.
            text.erase(at, rng() % 16);
            break;
        case 3:
            // Repeats a piece of up to 31 bytes elsewhere. substr returns a copy, so inserting
            // into the same string does not disturb it.
            text.insert(at, text.substr(rng() % (text.size() + 1), rng() % 32));
            break;
        case 4:
            // Cuts the text off at a random point, as an incomplete file would be.
            text.resize(at);
            break;
        }
    }
    return text;
}

std::string RandomBytes(std::mt19937& rng)
{
    static const std::string alphabet = "#EXTM3UINF:,[]=plisyFleTt0123456789/.%<>&;\"\r\n \t";
    // Between 0 and 199 bytes, so empty input occurs as well.
    std::string text(rng() % 200, '\0');
    // About half the characters come from the alphabet of the formats' own markers and the rest
    // are arbitrary bytes, zeros and invalid UTF-8 included.
    for (char& c : text)
        c = rng() % 2 ? alphabet[rng() % alphabet.size()] : char(rng());
    return text;
}

// What every reader promises about its entries: each names something and fits on a line, and
// the M3U8 it is written to beside the list read reads back with the same display.
void ExpectSound(const Entries& entries, const std::string& input, const std::string& read)
{
    // The explicit length makes the zero byte part of the set; without it the view would end
    // before it.
    constexpr std::string_view breaks("\r\n\0", 3);
    for (const PlaylistEntry& entry : entries) {
        EXPECT_FALSE(entry.path.empty()) << input;
        EXPECT_EQ(entry.path.find_first_of(breaks), std::string::npos) << input;
        EXPECT_EQ(entry.caption.find_first_of(breaks), std::string::npos) << input;
    }
    // A list read under a bare name has relative entries, so it is written under a bare name too.
    // "x.m3u8" leads to "out.m3u8", while "/l/x.pls" leads to "/l/out.m3u8" in the same folder.
    const std::string list = read.find('/') == std::string::npos ? "out.m3u8" : "/l/out.m3u8";
    const auto once = ReadForeignPlaylist(list, WriteM3u8(entries, list));
    // This leaves only the helper, so the caller has to ask HasFatalFailure before going on.
    ASSERT_TRUE(once.has_value());
    ASSERT_EQ(once->size(), entries.size()) << input;
    // Captions are compared as they are displayed, not byte for byte; the paths are held to strict
    // equality only from the second trip on.
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(DisplayText(once->at(i).caption), DisplayText(entries[i].caption)) << input;
    // From then on the paths stay as they are (an XSPF "urn:" location becomes a file name
    // in the list's folder on the first trip: an M3U path needs "://" to be a URL).
    EXPECT_EQ(ReadForeignPlaylist(list, WriteM3u8(*once, list)), once) << list << ": " << input;
}

TEST(ReadForeignPlaylist, RandomAndMutatedInputs)
{
    // A fixed seed gives the same generator sequence on every run, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    const std::string names[] = {"/l/x.m3u", "/l/x.pls", "/l/x.xspf", "/l/x.qnl", "x.m3u8"};
    for (int i = 0; i < 3000; ++i) {
        // Every third input is random bytes and the other two are damaged seeds: 1000 and 2000 of
        // the 3000, each read under all five names.
        const std::string input =
            i % 3 == 0 ? RandomBytes(rng) : Mutated(Seeds()[rng() % Seeds().size()], rng);
        for (const std::string& name : names) {
            const auto entries = ReadForeignPlaylist(name, input);
            // A list named as M3U or PLS is always read as some foreign list; any other name
            // only when the content says so.
            const bool marked = HasM3uHeader(input) || HasPlsHeader(input) ||
                                ReadXspf(name, input, !name.ends_with(".qnl")).has_value() ||
                                (!name.ends_with(".qnl") && IsXmlDocument(input));
            // .xspf is missing here on purpose: unlike the other two formats, it needs content
            // that is XML.
            const bool byName = name.ends_with(".m3u") || name.ends_with(".m3u8") ||
                                name.ends_with(".pls");
            // Checks both directions: nothing foreign is missed and no list of ours is taken for
            // foreign. The .qnl name is held to stricter rules in marked: "<playlist/>" without a
            // namespace counts as foreign under .xspf but not under .qnl.
            ASSERT_EQ(entries.has_value(), marked || byName) << name << ": " << input;
            if (entries)
                ExpectSound(*entries, input, name);
            // Stops at the first broken input; otherwise one fault could repeat its output for
            // thousands of others.
            if (HasFatalFailure())
                return;
        }
    }
}

} // namespace
