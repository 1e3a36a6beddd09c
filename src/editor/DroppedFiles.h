#pragma once
#include "core/PlaylistFile.h"
#include "core/Text.h"

#include <QList>
#include <QUrl>

#include <string>
#include <vector>

// What files, folders and lists dropped from other programs add to a playlist.

// The path of a dropped URL: the bytes of a file URL's path exactly as the file system names
// it, else the URL's text (a stream, kept as an entry that is no local file).
std::string DroppedPath(const QUrl& url);
// The paths of the URLs that are absolute URIs: comment lines and other text of a text/uri-list
// drop are passed over.
StringList DroppedPaths(const QList<QUrl>& urls);

// The entries of dropped paths in order. A folder gives its files matching one of the masks
// of mediaMask (";" between masks), with captions and order as the editor's file list shows
// them, then each subfolder's in name order; a playlist file (by name: .qnl, .m3u, .m3u8,
// .pls, .xspf) gives its entries; anything else is one entry captioned by its name.
std::vector<PlaylistEntry> DroppedEntries(const StringList& paths, const std::string& mediaMask);

// The masks of the first item of a file-type filter: the media files a dropped folder gives.
std::string MediaMask(const std::string& filter);
