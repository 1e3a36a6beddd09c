#pragma once
#include "core/Text.h"

#include <string>
#include <vector>

// One playlist item: a full file path and a caption (possibly empty).
struct PlaylistEntry {
    std::string path;
    std::string caption;
    bool operator==(const PlaylistEntry&) const = default;
};

constexpr char PlaylistSeparator = '\b';

// Splits a playlist line at its first backspace; without one the path is empty and the
// caption is the whole line.
PlaylistEntry SplitEntry(const std::string& line);

// The text form of one entry: path, backspace, caption.
std::string JoinEntry(const std::string& path, const std::string& caption);

// The file-name part of a path without its last extension. The name is cut at the last
// "/", "\" or ":", so lists written on other systems give the same captions.
std::string ExtractCaption(const std::string& path);
// The name without its last period and what follows it.
std::string WithoutLastExtension(const std::string& name);

// The entries of a playlist file's bytes. A .qnl is always a list of our own, one entry a line;
// any other name is an M3U, PLS or XSPF list when its content or name says so
// (ReadForeignPlaylist), an entry without a title then captioned by ExtractCaption, and
// otherwise read as ours too.
std::vector<PlaylistEntry> PlaylistEntriesOf(const std::string& fileName, const std::string& bytes);

// Reads a playlist file; raises EQuinletError "Cannot open file <name>" when it cannot be read.
std::vector<PlaylistEntry> ReadPlaylistFile(const std::string& fileName);

// The lines of a file, or none when it cannot be read.
StringList ReadLinesOrNone(const std::string& fileName);

// The entries of a playlist file, or none when it cannot be read.
std::vector<PlaylistEntry> ReadPlaylistOrNone(const std::string& fileName);

// Each line as an entry.
std::vector<PlaylistEntry> EntriesOf(const StringList& lines);

// Writes one line per entry, each ended by CR LF, replacing the file atomically; a name
// ending in .m3u or .m3u8 is written as M3U8 instead (WriteM3u8, paths below the list's
// folder relative to it, which raises on an entry such a list cannot hold). Raises
// EQuinletError "Cannot create file <name>" or "Stream write error"; the old file then stays.
// An entry the format cannot carry (a line end, a NUL, a backspace in its path) raises
// "Stream write error: entry <n> (<path>) ..." before anything is written.
void WritePlaylistFile(const std::string& fileName, const StringList& files,
                       const StringList& captions);
