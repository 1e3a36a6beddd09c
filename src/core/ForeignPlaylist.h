#pragma once
#include "core/M3uPlaylist.h"
#include "core/PlaylistFile.h"

#include <optional>
#include <string>
#include <vector>

// Playlists of other programs: M3U, M3U8, PLS and XSPF. Writing goes through WriteM3u8.

// True for a name ending in .m3u, .m3u8, .pls or .xspf, in any case.
bool IsForeignPlaylistName(const std::string& path);

// The entries of a list of another program, or none when the bytes are none of those formats
// and the caller reads them as a list of our own. The content decides first: an "#EXTM3U"
// first line, a "[playlist]" section header as the first line, or an XML root "playlist" in
// the XSPF namespace (or in none, for any name but .qnl). Other XML, for any name but .qnl,
// is an empty list: its lines are no entries. Content without those is taken by the name's
// extension: a .m3u or .m3u8 as a plain list of paths, a .pls as PLS keys. Any other name,
// .qnl included, is never read as a foreign list unless its content says so. listPath is the
// list's own path, against whose folder relative entries are resolved.
std::optional<std::vector<PlaylistEntry>> ReadForeignPlaylist(const std::string& listPath,
                                                               const std::string& bytes);
