#include "core/PlaylistFile.h"

#include "core/Errors.h"
#include "core/Files.h"
#include "core/ForeignPlaylist.h"
#include "core/PlaylistText.h"

#include <cctype>
#include <string_view>
#include <filesystem>

PlaylistEntry SplitEntry(const std::string& line)
{
    const size_t p = line.find(PlaylistSeparator);
    if (p == std::string::npos)
        return {std::string(), line};
    return {line.substr(0, p), line.substr(p + 1)};
}

std::string JoinEntry(const std::string& path, const std::string& caption)
{
    std::string line;
    line.reserve(path.size() + 1 + caption.size());
    line += path;
    line += PlaylistSeparator;
    line += caption;
    return line;
}

std::string WithoutLastExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ExtractCaption(const std::string& path)
{
    // Lists written on the system with drive letters use backslashes and "X:"; a colon
    // elsewhere is part of a name here.
    size_t start = path.find_last_of("/\\");
    start = start == std::string::npos ? 0 : start + 1;
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       std::isalpha(static_cast<unsigned char>(path[0]));
    if (start == 0 && drive)
        start = 2;
    return WithoutLastExtension(path.substr(start));
}

namespace {

// Relative entries of a foreign list resolve against its folder, which must therefore be
// absolute for the playlist to hold absolute paths.
std::string AbsoluteListPath(const std::string& fileName)
{
    if (fileName.empty() || fileName.front() == '/')
        return fileName;
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? fileName : (here / fileName).string();
}

bool HasExtension(const std::string& fileName, std::string_view extension)
{
    const size_t slash = fileName.rfind('/');
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    return EqualsNoCase(std::string_view(fileName).substr(dot + 1), extension);
}

bool IsM3uName(const std::string& fileName)
{
    return HasExtension(fileName, "m3u") || HasExtension(fileName, "m3u8");
}

void WriteOrRaise(const std::string& fileName, const std::string& text)
{
    switch (WriteFileAtomic(fileName, text)) {
    case WriteResult::Ok:
        return;
    case WriteResult::CannotCreate:
        throw EQuinletError("Cannot create file " + fileName);
    case WriteResult::WriteError:
        throw EQuinletError("Stream write error");
    }
}

}  // namespace

std::vector<PlaylistEntry> PlaylistEntriesOf(const std::string& fileName, const std::string& bytes)
{
    // A .qnl is ours whatever its lines look like: "#EXTM3U" there is a caption.
    if (HasExtension(fileName, "qnl"))
        return EntriesOf(SplitLines(bytes));
    if (auto foreign = ReadForeignPlaylist(AbsoluteListPath(fileName), bytes)) {
        // The window shows captions as they are; an entry without a title shows its name.
        for (PlaylistEntry& entry : *foreign)
            if (entry.caption.empty())
                entry.caption = ExtractCaption(entry.path);
        return std::move(*foreign);
    }
    return EntriesOf(SplitLines(bytes));
}

std::vector<PlaylistEntry> ReadPlaylistFile(const std::string& fileName)
{
    const auto bytes = ReadFileBytes(fileName);
    if (!bytes)
        throw EQuinletError("Cannot open file " + fileName);
    return PlaylistEntriesOf(fileName, *bytes);
}

StringList ReadLinesOrNone(const std::string& fileName)
{
    const auto bytes = ReadFileBytes(fileName);
    return bytes ? SplitLines(*bytes) : StringList();
}

namespace {

// A line end or NUL anywhere, or a backspace in the path, would read back as other entries.
// A backspace in the caption reads back as it stands.
bool Writable(const std::string& path, const std::string& caption)
{
    const std::string_view anywhere("\r\n\0", 3);
    return path.find_first_of(anywhere) == std::string::npos &&
           path.find(PlaylistSeparator) == std::string::npos &&
           caption.find_first_of(anywhere) == std::string::npos;
}

// The path as a message shows it: control characters as escapes, on one line.
std::string Visible(const std::string& path)
{
    std::string shown;
    for (const char c : path) {
        switch (c) {
        case '\r': shown += "\\r"; break;
        case '\n': shown += "\\n"; break;
        case '\b': shown += "\\b"; break;
        default: shown += c;
        }
    }
    return shown;
}

}  // namespace

std::vector<PlaylistEntry> EntriesOf(const StringList& lines)
{
    std::vector<PlaylistEntry> entries;
    entries.reserve(lines.size());
    for (const std::string& line : lines)
        entries.push_back(SplitEntry(line));
    return entries;
}

std::vector<PlaylistEntry> ReadPlaylistOrNone(const std::string& fileName)
{
    const auto bytes = ReadFileBytes(fileName);
    return bytes ? PlaylistEntriesOf(fileName, *bytes) : std::vector<PlaylistEntry>();
}

void WritePlaylistFile(const std::string& fileName, const StringList& files,
                       const StringList& captions)
{
    if (IsM3uName(fileName)) {
        std::vector<PlaylistEntry> entries;
        entries.reserve(files.size());
        for (size_t i = 0; i < files.size(); ++i)
            entries.push_back({files[i], i < captions.size() ? captions[i] : std::string()});
        WriteOrRaise(fileName, WriteM3u8(entries, AbsoluteListPath(fileName)));
        return;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (!Writable(files[i], i < captions.size() ? captions[i] : std::string()))
            throw EQuinletError("Stream write error: entry " + std::to_string(i + 1) + " (" +
                                Visible(files[i]) +
                                ") holds a line end or a backspace, which a playlist file "
                                "cannot hold");
    }
    std::string text;
    for (size_t i = 0; i < files.size(); ++i) {
        text += JoinEntry(files[i], i < captions.size() ? captions[i] : std::string());
        text += "\r\n";
    }
    WriteOrRaise(fileName, text);
}
