/*
 * Checks how a path and the first bytes of its file are sorted into playlist, media or unknown,
 * and what start arguments and playlist entries come out of that. KindOf is tested on bytes held
 * in memory, KindOfFile on real files in a temporary directory. ParseStartArguments gets its kinds
 * from a lookup table, so its rules are tested apart from the sniffing, and its result is passed
 * on to HandedPaths. The last test turns media arguments into entries with absolute paths and
 * captions.
 */
#include "core/MediaFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace std::string_literals;

// Gives the kinds as words so that a failed comparison prints "media" rather than a bare enum
// value. The return after the switch serves values outside the enumerators.
const char* KindName(FileKind kind)
{
    switch (kind) {
    case FileKind::Playlist: return "playlist";
    case FileKind::Media: return "media";
    case FileKind::Unknown: return "unknown";
    }
    return "?";
}

// An MPEG-1 layer III frame header: 128 kbit/s, 44.1 kHz.
const std::string Mp3Frame = "\xFF\xFB\x90\x64"s + std::string(60, '\0');

}  // namespace

TEST(MediaFilesTest, TheContentSettlesTheKindBeforeTheName)
{
    // An empty head stands for a file with no bytes to judge by, which leaves only the path to
    // decide.
    struct Case {
        const char* name;
        std::string path;
        std::string head;
        FileKind kind;
    };
    // Many heads hold NUL bytes, which the s suffix keeps; a plain literal would end at the first
    // one. The ISO media literal is split after \x20 because the f of "ftyp" is a hex digit and
    // would join the escape. The rows also fix the exceptions to content first: a .qnl name wins
    // even over an MPEG frame, and an http or https address is media whatever its extension or the
    // case of its scheme.
    const Case cases[] = {
        {"an ID3 tag", "/m/song", "ID3\x03\x00\x00\x00\x00\x00\x10"s + "TIT2", FileKind::Media},
        {"an MPEG audio frame", "/m/song.bin", Mp3Frame, FileKind::Media},
        {"an ADTS frame", "/m/x", "\xFF\xF1\x50\x80\x02\x1F\xFC"s, FileKind::Media},
        {"a frame with a free bitrate index of 15 is none", "/m/x", "\xFF\xFB\xF0\x64"s,
         FileKind::Unknown},
        {"FLAC", "/m/x", "fLaC\0\0\0\x22"s, FileKind::Media},
        {"Ogg", "/m/x", "OggS\0\2"s, FileKind::Media},
        {"ISO media", "/m/x", "\0\0\0\x20" "ftypM4A "s, FileKind::Media},
        {"Matroska", "/m/x", "\x1A\x45\xDF\xA3\x01"s, FileKind::Media},
        {"RIFF WAVE", "/m/x", "RIFF\x24\0\0\0WAVEfmt "s, FileKind::Media},
        {"RIFF AVI", "/m/x", "RIFF\x24\0\0\0AVI LIST"s, FileKind::Media},
        {"another RIFF form", "/m/x", "RIFF\x24\0\0\0WEBPVP8 "s, FileKind::Unknown},
        {"MIDI", "/m/x", "MThd\0\0\0\6"s, FileKind::Media},
        {"an MPEG program stream", "/m/x", "\0\0\1\xBA\x44"s, FileKind::Media},
        {"an M3U list named .mp3 is a list", "/m/list.mp3", "#EXTM3U\n/m/a.mp3\n",
         FileKind::Playlist},
        {"a PLS list with no name", "/m/list", "[playlist]\nFile1=/m/a.mp3\n", FileKind::Playlist},
        {"an XSPF list", "/m/list", "<?xml version=\"1.0\"?>\n<playlist version=\"1\">",
         FileKind::Playlist},
        {"an M3U by name", "/m/list.M3U8", "/m/a.mp3\n", FileKind::Playlist},
        {"a PLS by name", "/m/list.pls", "", FileKind::Playlist},
        {"a .qnl even when it holds an MP3", "/m/odd.qnl", Mp3Frame, FileKind::Playlist},
        {"a .qnl", "/m/list.qnl", "/m/a.mp3\b a\r\n", FileKind::Playlist},
        {"an MP3 by its name when the head is empty", "/m/gone.MP3", "", FileKind::Media},
        {"a video by its name", "/m/film.mkv", "", FileKind::Media},
        {"a text list of our own", "/m/list.txt", "/m/a.mp3\b a\r\n", FileKind::Unknown},
        {"a missing file of no known name", "/m/gone", "", FileKind::Unknown},
        {"an extension in a folder name does not count", "/m/x.mp3/list", "", FileKind::Unknown},
        {"an http URL", "http://radio.example/live", "", FileKind::Media},
        {"an https URL named like a list", "HTTPS://radio.example/x.m3u", "", FileKind::Media},
        {"a file URL is no stream", "file:///m/list", "", FileKind::Unknown},
    };
    // The row's name is added to the message, since all rows share this one assertion.
    for (const Case& c : cases)
        EXPECT_STREQ(KindName(KindOf(c.path, c.head)), KindName(c.kind)) << c.name;
}

TEST(MediaFilesTest, KindOfFileReadsTheHeadOfARegularFileOnly)
{
    TempDir dir;
    // Neither this name nor the next has an extension, so the right answer can only come from the
    // bytes in the file.
    EXPECT_EQ(KindOfFile(dir.Write("song", "ID3\x04\0\0\0\0\0\0"s + std::string(8000, 'x'))),
              FileKind::Media);
    EXPECT_EQ(KindOfFile(dir.Write("list", "#EXTM3U\n" + std::string(8000, '#'))),
              FileKind::Playlist);
    // Lines of paths without a list marker do not make a playlist, and the name gives no hint
    // either.
    EXPECT_EQ(KindOfFile(dir.Write("plain", "/m/a.wav\ba\r\n")), FileKind::Unknown);
    EXPECT_EQ(KindOfFile(dir.File("missing")), FileKind::Unknown);
    std::filesystem::create_directory(dir.File("folder.mp3"));
    // A folder is no file, but its name still says media; it shows as a missing file.
    EXPECT_EQ(KindOfFile(dir.File("folder.mp3")), FileKind::Media);
}

TEST(MediaFilesTest, APlaylistArgumentWinsAndMediaArgumentsKeepTheirOrder)
{
    // These names stand for no real files; the kinds come from this table alone.
    const std::map<std::string, FileKind> kinds = {
        {"a.mp3", FileKind::Media},     {"b.ogg", FileKind::Media},
        {"l.qnl", FileKind::Playlist},  {"m.m3u", FileKind::Playlist},
        {"t.txt", FileKind::Unknown},
    };
    // at() throws for a path that is not in the table. The /M switch is not listed, so the parser
    // has to recognise it, in either case, before it asks for a kind.
    const auto kindOf = [&kinds](const std::string& path) { return kinds.at(path); };
    struct Case {
        const char* name;
        StringList arguments;
        StartArguments parsed;
    };
    // The expected values are, in order, whether /M was given, the playlists and the media files.
    // One playlist empties the media list: a.mp3, l.qnl, b.ogg leaves just l.qnl. An unknown file
    // counts as a playlist here, so t.txt pushes out a.mp3 too.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"/M alone", {"/m"}, {true, {}, {}}},
        {"media in order", {"b.ogg", "a.mp3", "b.ogg"}, {false, {}, {"b.ogg", "a.mp3", "b.ogg"}}},
        {"media and /M", {"a.mp3", "/M", "b.ogg"}, {true, {}, {"a.mp3", "b.ogg"}}},
        {"a playlist among media wins", {"a.mp3", "l.qnl", "b.ogg"}, {false, {"l.qnl"}, {}}},
        {"every playlist is kept", {"m.m3u", "l.qnl", "/M"}, {true, {"m.m3u", "l.qnl"}, {}}},
        {"an unknown file is read as a list", {"t.txt", "a.mp3"}, {false, {"t.txt"}, {}}},
    };
    for (const Case& c : cases) {
        const StartArguments parsed = ParseStartArguments(c.arguments, kindOf);
        EXPECT_EQ(parsed, c.parsed) << c.name;
        // A second start hands over its first playlist, or all its media files.
        EXPECT_EQ(HandedPaths(parsed),
                  c.parsed.HasPlaylist() ? StringList{c.parsed.playlists.front()} : c.parsed.media)
            << c.name;
    }
}

TEST(MediaFilesTest, MediaEntriesAreAbsoluteAndCaptionedByTheirNames)
{
    TempDir dir;
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the assertion; later tests would otherwise run inside the temporary directory.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    // The relative path needs the changed working directory to become absolute. Neither "sub" nor
    // the song is created, so "sub/.." has to be resolved from the text of the path.
    const std::vector<PlaylistEntry> entries =
        MediaEntries({"sub/../song.mp3", "/m/Other Song.ogg", "http://radio.example/live.mp3"});
    std::filesystem::current_path(before);
    // The directory is normalised here as well, so that both sides have the same form. The address
    // keeps its text, while its caption still loses the extension: live.mp3 becomes "live".
    const std::vector<PlaylistEntry> expected = {
        {std::filesystem::path(dir.Path()).lexically_normal().string() + "/song.mp3", "song"},
        {"/m/Other Song.ogg", "Other Song"},
        {"http://radio.example/live.mp3", "live"},
    };
    EXPECT_EQ(entries, expected);
}
