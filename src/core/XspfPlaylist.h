#pragma once
#include "core/PlaylistFile.h"

#include <optional>
#include <string_view>
#include <vector>

// XSPF lists: XML in the namespace http://xspf.org/ns/0/ (or in none, as some programs write
// them), read with QXmlStreamReader.

// The tracks of playlist/trackList/track: the first location (through ResolveListUrl against
// the folder of listPath, or the xml:base of the playlist, trackList and track around it) and
// the title, both as UTF-8 with line breaks made blanks. A track without a location names no
// file and is dropped. None when the document's root is not a playlist in the XSPF namespace
// (or in none, unless orNone is false). After an XML error the list holds the tracks completed before it (perhaps
// none): the root said the file is an XSPF list, so it is not read as anything else, and a
// cut-off download still plays.
std::optional<std::vector<PlaylistEntry>> ReadXspf(std::string_view listPath,
                                                   std::string_view bytes, bool orNone = true);

// True for bytes that are an XML document: an XML declaration first, or XML that reads to its
// end without an error.
bool IsXmlDocument(std::string_view bytes);
