#pragma once
#include "core/PlaylistFile.h"

#include <string>
#include <string_view>
#include <vector>

// M3U and M3U8 lists, with or without the "#EXTM3U" header.
//
// Both are read the same way, as bytes: .m3u8 is UTF-8 by definition and a .m3u is UTF-8 or
// the writer's 8-bit code page, but the program keeps every path and caption as the bytes of
// the file and decodes them only to show them (UTF-8, or Latin-1 where that fails). A Latin-1
// name on disk therefore is found through the Latin-1 bytes of the list; recoding them would
// lose the file.

// True when the first line is the "#EXTM3U" header (after a UTF-8 byte order mark).
bool HasM3uHeader(std::string_view bytes);

// The entries of a list: one path a line, "#EXTINF:<seconds>,<title>" giving the caption of the
// next path, other "#" lines and blank lines skipped (tags and comments may follow blanks), as are lines holding a NUL byte. Paths
// go through ResolveListPath against the folder of listPath.
std::vector<PlaylistEntry> ReadM3u(std::string_view listPath, std::string_view bytes);

// An extended M3U list in UTF-8 with LF line ends: "#EXTM3U", then "#EXTINF:-1,<caption>" and
// the path for each entry. Paths are written as their bytes (the file must be found again),
// each so that ReadM3u of the list at listPath gives it back where a line can: relative to the
// list's folder for a file below it, with "./" before a path that would read as something
// else. A caption that is not valid UTF-8 is the Latin-1 text the program shows, so it is
// written as that text in UTF-8 and looks the same when read back. Raises EQuinletError naming
// the first entry that a list of lines cannot hold: an empty path, a path that only a line
// starting with "#" would give, or a line break or NUL byte in its path or caption.
std::string WriteM3u8(const std::vector<PlaylistEntry>& entries, std::string_view listPath = {});
