#pragma once
#include "core/PlaylistFile.h"

#include <string_view>
#include <vector>

// PLS lists: an INI-style "[playlist]" section with FileN= and TitleN= keys.
//
// Like M3U, a PLS list is read as bytes: paths and titles keep the bytes of the file, whether
// they are UTF-8 or an 8-bit code page, and are decoded only to be shown.

// True when the first line that is not blank is the "[playlist]" section header.
bool HasPlsHeader(std::string_view bytes);

// The entries of a list, ordered by N whatever the order of the keys. Keys are matched
// without regard to case; NumberOfEntries, LengthN and Version are not needed. A TitleN without
// a FileN names nothing and is dropped; of two keys for the same N the later one counts. Keys
// of other sections are ignored; keys before any section count, for lists without a header.
// One pair of double quotes around a value is removed.
// Paths go through ResolveListPath against the folder of listPath.
std::vector<PlaylistEntry> ReadPls(std::string_view listPath, std::string_view bytes);
