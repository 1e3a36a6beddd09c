/*
 * Sorts paths into playlists, media and unknown files by combining their names with their first
 * bytes, and turns a program start's arguments into what to play. KindOf holds the decision and
 * touches no file; KindOfFile feeds it the name alone, then the bytes read from disk if the name
 * did not settle it. ParseStartArguments takes that check as a parameter and leaves either
 * playlists or media filled, a rule HandedPaths relies on. MediaEntries then makes list entries of
 * the media paths. No state is kept between calls.
 */
#include "core/MediaFiles.h"

#include "core/ForeignPlaylist.h"
#include "core/M3uPlaylist.h"
#include "core/MediaHeaders.h"
#include "core/PlaylistText.h"
#include "core/PlsPlaylist.h"
#include "core/XspfPlaylist.h"

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <filesystem>

namespace {

// Cutting at the last slash first keeps a dot in a folder name from counting: "/a.b/song" has no
// extension. Without a slash, npos + 1 wraps to 0 and the whole path is the name.
std::string_view Extension(std::string_view path)
{
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool StartsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

// An MPEG audio frame header (layer I to III, or AAC in ADTS) at the start: a text file never
// begins with 0xFF, and the fields rule out most binary data that does.
bool IsMpegAudioFrame(std::string_view head)
{
    if (head.size() < 4)
        return false;
    // Unsigned copies, because a plain char may be negative and would spoil the comparisons and
    // shifts.
    const auto b1 = uint8_t(head[1]), b2 = uint8_t(head[2]);
    if (uint8_t(head[0]) != 0xFF || (b1 & 0xE0) != 0xE0)
        return false;
    const int layer = (b1 >> 1) & 3;
    // The mask skips the two bits that vary between ADTS headers, so both F0 and F1 pass.
    if (layer == 0)
        return (b1 & 0xF6) == 0xF0 && ((b2 >> 2) & 0xF) < 13;  // ADTS
    const int version = (b1 >> 3) & 3;
    // Rejects the reserved version, bit rate 15 and sample rate 3. FF FB 90 gives version 3, bit
    // rate 9 and rate 0, and passes.
    return version != 1 && (b2 >> 4) != 0xF && ((b2 >> 2) & 3) != 3;
}

// A list by what it holds, whatever its name.
bool IsPlaylistHead(std::string_view head)
{
    const std::string_view text = WithoutBom(head);
    if (HasM3uHeader(text) || HasPlsHeader(text))
        return true;
    // An XML declaration or comment may precede the playlist element, so only the first visible
    // character must be "<".
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '<' &&
           text.find("<playlist") != std::string_view::npos;
}

} // namespace

bool HasMediaExtension(std::string_view path)
{
    static constexpr std::string_view known[] = {
        "wav",  "wave", "mid",  "midi", "kar", "rmi", "mp3", "mp2", "mpa", "aac", "m4a",
        "m4b",  "mp4",  "m4v",  "flac", "ogg", "oga", "ogv", "opus", "spx", "wma", "wmv",
        "asf",  "aif",  "aiff", "au",   "snd", "ape", "wv",  "mka", "mkv", "webm", "avi",
        "mpg",  "mpeg", "mpe",  "vob",  "dat", "mov", "qt",  "3gp", "ac3", "dts",  "amr",
    };
    const std::string_view ext = Extension(path);
    for (const std::string_view k : known)
        if (EqualsNoCase(ext, k))
            return true;
    return false;
}

bool IsMediaHead(std::string_view head)
{
    if (MediaHeaders::Sniff(head) != MediaHeaders::Kind::Unknown)
        return true;
    if (head.size() >= 4 && StartsWith(head, "ID3") && uint8_t(head[3]) != 0xFF)
        return true;
    if (StartsWith(head, "fLaC") || StartsWith(head, "OggS") ||
        StartsWith(head, std::string_view("\x1A\x45\xDF\xA3", 4)))
        return true;
    if (head.size() >= 8 && head.substr(4, 4) == "ftyp")
        return true;
    return IsMpegAudioFrame(head);
}

FileKind KindOf(const std::string& path, std::string_view head)
{
    if (IsStreamUrl(path))
        return FileKind::Media;
    const std::string_view ext = Extension(path);
    // A .qnl is ours whatever its first line says.
    if (EqualsNoCase(ext, "qnl") || IsPlaylistHead(head) || IsForeignPlaylistName(path))
        return FileKind::Playlist;
    // Extensions count even with an empty head, so a missing "gone.mp3" is still media.
    if (IsMediaHead(head) || HasMediaExtension(path))
        return FileKind::Media;
    return FileKind::Unknown;
}

FileKind KindOfFile(const std::string& path)
{
    // A list by its name needs no read: the start's usual argument costs nothing.
    if (const FileKind byName = KindOf(path, {}); byName == FileKind::Playlist)
        return byName;
    const QString name = QString::fromLocal8Bit(path.data(), qsizetype(path.size()));
    std::string head;
    // Only a regular file is read: a FIFO would block the start.
    if (!IsStreamUrl(path) && QFileInfo(name).isFile()) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.read(qint64(kKindHeadBytes));
            head.assign(bytes.constData(), size_t(bytes.size()));
        }
    }
    // If the file could not be read, head is empty and the name decides again.
    return KindOf(path, head);
}

StartArguments ParseStartArguments(const StringList& arguments, const FileKindCheck& kindOf)
{
    StartArguments parsed;
    for (const std::string& argument : arguments) {
        if (argument == "/M" || argument == "/m") {
            parsed.minimized = true;
            continue;
        }
        // Unknown goes with the playlists, so one mistyped argument also discards the media
        // arguments below.
        if (kindOf(argument) == FileKind::Media)
            parsed.media.push_back(argument);
        else
            parsed.playlists.push_back(argument);
    }
    if (parsed.HasPlaylist())
        parsed.media.clear();
    return parsed;
}

StringList HandedPaths(const StartArguments& arguments)
{
    if (arguments.HasPlaylist())
        return {arguments.playlists.front()};
    return arguments.media;
}

std::vector<PlaylistEntry> MediaEntries(const StringList& paths)
{
    std::vector<PlaylistEntry> entries;
    entries.reserve(paths.size());
    for (const std::string& path : paths) {
        std::string full = path;
        // Normalizing works on the text alone: "../x.mp3" in /home/u becomes /home/x.mp3, whether
        // or not it exists. If the working folder cannot be found, the path stays relative.
        if (!IsStreamUrl(path) && !path.empty() && path.front() != '/') {
            std::error_code error;
            const std::filesystem::path here = std::filesystem::current_path(error);
            if (!error)
                full = (here / path).lexically_normal().string();
        }
        entries.push_back({full, ExtractCaption(full)});
    }
    return entries;
}
