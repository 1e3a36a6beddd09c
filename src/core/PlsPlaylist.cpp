#include "core/PlsPlaylist.h"

#include "core/PlaylistLocation.h"
#include "core/PlaylistText.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

namespace {

bool IsSectionHeader(std::string_view line, std::string_view name)
{
    const std::string_view text = TrimBlanks(line);
    return text.size() >= 2 && text.front() == '[' && text.back() == ']' &&
           EqualsNoCase(TrimBlanks(text.substr(1, text.size() - 2)), name);
}

bool IsSection(std::string_view line)
{
    const std::string_view text = TrimBlanks(line);
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

// N of a key "<prefix>N"; none when the rest is not a decimal number or is too large to be a
// real entry number.
std::optional<uint64_t> KeyNumber(std::string_view key, std::string_view prefix)
{
    if (!StartsWithNoCase(key, prefix) || key.size() == prefix.size())
        return std::nullopt;
    uint64_t n = 0;
    for (const char c : key.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return std::nullopt;
        if (n > (UINT64_MAX - 9) / 10)
            return std::nullopt;
        n = n * 10 + uint64_t(c - '0');
    }
    return n;
}

// The value without one pair of double quotes around it (blanks after the closing one aside),
// as some writers quote every value.
std::string_view Unquoted(std::string_view value)
{
    const std::string_view text = value.substr(0, value.find_last_not_of(" \t") + 1);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return value;
}

struct Item {
    std::optional<std::string> path;
    std::string title;
};

} // namespace

bool HasPlsHeader(std::string_view bytes)
{
    // Every list of our own passes through here: only its first lines are looked at.
    std::string_view text = WithoutBom(bytes);
    while (!text.empty()) {
        const size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = text.substr(0, end);
        if (!TrimBlanks(line).empty())
            return IsSectionHeader(line, "playlist");
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return false;
}

std::vector<PlaylistEntry> ReadPls(std::string_view listPath, std::string_view bytes)
{
    const std::string folder = ListFolder(listPath);
    // A map, not a vector indexed by N: "File999999999=" is one entry, not a billion.
    std::map<uint64_t, Item> items;
    bool inPlaylist = true;
    for (const std::string_view line : ListLines(WithoutBom(bytes))) {
        if (line.find('\0') != std::string_view::npos)
            continue;
        if (IsSection(line)) {
            inPlaylist = IsSectionHeader(line, "playlist");
            continue;
        }
        const size_t equals = line.find('=');
        if (!inPlaylist || equals == std::string_view::npos)
            continue;
        const std::string_view key = TrimBlanks(line.substr(0, equals));
        // Blanks after "=" belong to the "key = value" layout; the rest of a path is kept to
        // its last byte, as a name may end with a blank.
        std::string_view value = line.substr(equals + 1);
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        value = Unquoted(value);
        if (const auto n = KeyNumber(key, "file")) {
            if (!value.empty())
                items[*n].path = ResolveListPath(folder, value);
        } else if (const auto n = KeyNumber(key, "title")) {
            items[*n].title = TrimBlanks(value);
        }
    }
    std::vector<PlaylistEntry> entries;
    for (auto& [n, item] : items)
        if (item.path)
            entries.push_back({std::move(*item.path), std::move(item.title)});
    return entries;
}
