#pragma once
#include <optional>
#include <string>
#include <string_view>

// Turns the locations written in other programs' playlists into the paths the program keeps.
// Bytes stay as they are: a Latin-1 name stays Latin-1, a UTF-8 name stays UTF-8.

// The folder holding a list: "/m/list.m3u" -> "/m", "/list.m3u" -> "/", "list.m3u" -> "".
std::string ListFolder(std::string_view listPath);

// Lexical normalisation: "." and empty parts go, ".." takes back the part before it (and
// stops at the root of an absolute path). Links are not followed: the file need not exist.
std::string NormalisePath(std::string_view path);

// The local path of a file URL ("file:///p", "file://localhost/p", "file:/p") with its
// percent escapes decoded to bytes; none for another host or a URL without a path. "%00",
// "%0D" and "%0A" stay as written: a path cannot hold a NUL byte, nor a list line a break.
std::optional<std::string> FileUrlPath(std::string_view url);

// A path line of an M3U or PLS list: file URLs are decoded, other URLs ("scheme://...") and
// paths of the drive-letter system ("C:\...", "\\server\...") are kept as written so the
// program shows them as missing files, absolute paths are kept, and relative paths are taken
// from the list's folder and normalised. A relative path holding backslashes, as lists made on
// the drive-letter system write them, reads them as separators unless a file of the name as
// written is there.
std::string ResolveListPath(std::string_view folder, std::string_view text);

// An XSPF location, which is always a URI: as ResolveListPath, except that every URI with a
// scheme is one ("urn:x" too) and relative references are percent-decoded.
std::string ResolveListUrl(std::string_view folder, std::string_view url);

// What relative XSPF locations resolve against: a folder of this system, or the URL of a
// base that is no local file.
struct ListBase {
    std::string folder;
    std::string url;
};

// The base an xml:base value (a URI reference) gives inside the base around it, as URI
// references resolve: "music/" is that folder, "music/x" the folder holding x.
ListBase ResolveListBase(const ListBase& outer, std::string_view reference);

// ResolveListUrl against a base; a relative reference against a URL base is that URL resolved.
std::string ResolveListUrl(const ListBase& base, std::string_view url);
