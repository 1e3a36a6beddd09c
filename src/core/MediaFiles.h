#pragma once
#include "core/PlaylistFile.h"
#include "core/StreamUrl.h"
#include "core/Text.h"

#include <functional>
#include <string>
#include <string_view>

// What a path given to the player stands for: a stream on a server, a list of entries, or a
// file that plays itself.

// A name ending in one of the audio or video extensions the player knows, in any case.
bool HasMediaExtension(std::string_view path);

// The first bytes of an audio or video file: RIFF WAVE, AVI, MIDI, MPEG program streams and
// CD-XA (MediaHeaders::Sniff), ID3 tags and MPEG audio frames, FLAC, Ogg, ISO media (ftyp),
// Matroska and WebM.
bool IsMediaHead(std::string_view head);

enum class FileKind {
    Playlist,  // .qnl by name; M3U, PLS and XSPF by content or name
    Media,     // a stream URL, or audio or video by content or name
    Unknown,   // none of these: a missing file, a .txt, any other name
};
// head: the file's first bytes (kKindHeadBytes are enough), empty for a missing file.
FileKind KindOf(const std::string& path, std::string_view head);
constexpr size_t kKindHeadBytes = 4096;
// The same, reading the head from the file.
FileKind KindOfFile(const std::string& path);
using FileKindCheck = std::function<FileKind(const std::string& path)>;

// The arguments of a start (or of a hand-off): "/M", and what to play.
struct StartArguments {
    bool minimized = false;
    // Any playlist argument wins (a file of unknown kind counts as one): a start plays the
    // last, and a second start hands over the first.
    StringList playlists;
    // Otherwise the media arguments in order, which become the list.
    StringList media;
    bool HasPlaylist() const { return !playlists.empty(); }
    bool operator==(const StartArguments&) const = default;
};
StartArguments ParseStartArguments(const StringList& arguments,
                                   const FileKindCheck& kindOf = KindOfFile);
// The paths a second start hands to the running instance: the playlist alone, or every media
// argument.
StringList HandedPaths(const StartArguments& arguments);

// The entries of media arguments in order: a relative path taken from the working folder,
// a URL as it stands, each captioned by its name.
std::vector<PlaylistEntry> MediaEntries(const StringList& paths);
