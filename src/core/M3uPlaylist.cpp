#include "core/M3uPlaylist.h"

#include "core/PlaylistLocation.h"
#include "core/PlaylistText.h"
#include "core/Errors.h"

#include <algorithm>

namespace {

constexpr std::string_view Header = "#EXTM3U";
constexpr std::string_view InfoTag = "#EXTINF:";

// The title of an "#EXTINF:" line: what follows the first comma outside double quotes, so
// attributes such as tvg-name="a,b" before it do not cut the title short.
std::string_view InfoTitle(std::string_view line)
{
    bool quoted = false;
    for (size_t i = InfoTag.size(); i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ',' && !quoted)
            return TrimBlanks(line.substr(i + 1));
    }
    return {};
}

// Why an entry cannot be written as two lines of a list, or null when it can.
const char* UnwritableReason(const PlaylistEntry& entry)
{
    constexpr std::string_view breaks("\r\n\0", 3);
    if (entry.path.empty())
        return "it has no path";
    if (entry.path.find_first_of(breaks) != std::string::npos)
        return "its path holds a line break or NUL byte";
    if (entry.caption.find_first_of(breaks) != std::string::npos)
        return "its caption holds a line break or NUL byte";
    return nullptr;
}

// The line that reads back as the path in a list kept in folder: relative to the folder where
// it can be, so the list moves with its files, and after "./" where the path as it stands would
// read as a URL, a tag or another path. The path itself when no line reads back as it.
std::string PathLine(std::string_view folder, const std::string& path)
{
    std::vector<std::string> lines;
    if (!folder.empty() && folder != "/" && path.size() > folder.size() + 1 &&
        path.starts_with(folder) && path[folder.size()] == '/') {
        const std::string relative = path.substr(folder.size() + 1);
        lines.push_back(relative);
        lines.push_back("./" + relative);
    }
    lines.push_back(path);
    lines.push_back("./" + path);
    for (const std::string& line : lines)
        if (!line.starts_with('#') && ResolveListPath(folder, line) == path)
            return line;
    return path;
}

// The path as it can be shown in a one-line message.
std::string Shown(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return text;
}

} // namespace

bool HasM3uHeader(std::string_view bytes)
{
    const std::string_view text = WithoutBom(bytes);
    if (!text.starts_with(Header))
        return false;
    const std::string_view rest = text.substr(Header.size());
    return rest.empty() || rest[0] == '\r' || rest[0] == '\n' || rest[0] == ' ' || rest[0] == '\t';
}

std::vector<PlaylistEntry> ReadM3u(std::string_view listPath, std::string_view bytes)
{
    const std::string folder = ListFolder(listPath);
    std::vector<PlaylistEntry> entries;
    std::string caption;
    for (const std::string_view line : ListLines(WithoutBom(bytes))) {
        if (line.find('\0') != std::string_view::npos)
            continue;
        // Hand-made lists indent their tags; a path never starts with "#" (the writer sees to it).
        const std::string_view text = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        if (StartsWithNoCase(text, InfoTag)) {
            caption = InfoTitle(text);
            continue;
        }
        // Paths are taken as written, blanks included: a Linux name may start or end with one.
        if (text.starts_with('#') || TrimBlanks(line).empty())
            continue;
        entries.push_back({ResolveListPath(folder, line), caption});
        caption.clear();
    }
    return entries;
}

std::string WriteM3u8(const std::vector<PlaylistEntry>& entries, std::string_view listPath)
{
    const std::string folder = ListFolder(listPath);
    std::string text(Header);
    text += '\n';
    for (size_t i = 0; i < entries.size(); ++i) {
        const PlaylistEntry& entry = entries[i];
        const char* reason = UnwritableReason(entry);
        const std::string line = reason ? std::string() : PathLine(folder, entry.path);
        if (!reason && line.starts_with('#'))
            reason = "its path starts with \"#\"";
        if (reason)
            throw EQuinletError("Cannot write entry " + std::to_string(i + 1) + " (" +
                                Shown(entry.path) + ") to an M3U list: " + reason);
        text += InfoTag;
        text += "-1,";
        text += IsValidUtf8(entry.caption) ? entry.caption : Latin1ToUtf8(entry.caption);
        text += '\n';
        text += line;
        text += '\n';
    }
    return text;
}
