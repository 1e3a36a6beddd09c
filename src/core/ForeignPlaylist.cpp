#include "core/ForeignPlaylist.h"

#include "core/PlaylistText.h"
#include "core/PlsPlaylist.h"
#include "core/XspfPlaylist.h"

#include <string_view>

namespace {

// The extension of the file-name part, without its period; empty when there is none.
std::string_view Extension(std::string_view path)
{
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool StartsLikeXml(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '<';
}

} // namespace

bool IsForeignPlaylistName(const std::string& path)
{
    const std::string_view ext = Extension(path);
    return EqualsNoCase(ext, "m3u") || EqualsNoCase(ext, "m3u8") || EqualsNoCase(ext, "pls") ||
           EqualsNoCase(ext, "xspf");
}

std::optional<std::vector<PlaylistEntry>> ReadForeignPlaylist(const std::string& listPath,
                                                               const std::string& bytes)
{
    const std::string_view text = WithoutBom(bytes);
    if (HasM3uHeader(text))
        return ReadM3u(listPath, text);
    if (HasPlsHeader(text))
        return ReadPls(listPath, text);
    const std::string_view ext = Extension(listPath);
    // Only text that starts like XML is parsed: most lists of our own are not. A .qnl that
    // does is ours unless it is XSPF by its namespace; any other XML is no list of lines.
    if (StartsLikeXml(text)) {
        const bool ours = EqualsNoCase(ext, "qnl");
        if (auto entries = ReadXspf(listPath, text, !ours))
            return entries;
        if (!ours && IsXmlDocument(text))
            return std::vector<PlaylistEntry>();
    }
    if (EqualsNoCase(ext, "m3u") || EqualsNoCase(ext, "m3u8"))
        return ReadM3u(listPath, text);
    if (EqualsNoCase(ext, "pls"))
        return ReadPls(listPath, text);
    return std::nullopt;
}
