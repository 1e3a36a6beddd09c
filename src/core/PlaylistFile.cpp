#include "core/PlaylistFile.h"

#include "core/Errors.h"
#include "core/Files.h"

#include <cctype>
#include <string_view>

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

std::vector<PlaylistEntry> ReadPlaylistFile(const std::string& fileName)
{
    const auto bytes = ReadFileBytes(fileName);
    if (!bytes)
        throw EQuinletError("Cannot open file " + fileName);
    std::vector<PlaylistEntry> entries;
    for (const std::string& line : SplitLines(*bytes))
        entries.push_back(SplitEntry(line));
    return entries;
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
    return EntriesOf(ReadLinesOrNone(fileName));
}

void WritePlaylistFile(const std::string& fileName, const StringList& files,
                       const StringList& captions)
{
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
    switch (WriteFileAtomic(fileName, text)) {
    case WriteResult::Ok:
        return;
    case WriteResult::CannotCreate:
        throw EQuinletError("Cannot create file " + fileName);
    case WriteResult::WriteError:
        throw EQuinletError("Stream write error");
    }
}
