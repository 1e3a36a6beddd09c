#include "core/TagCaption.h"

#include "core/PlaylistFile.h"

namespace {

// Tags come as their writers left them: line breaks and tabs become blanks, and blanks at
// either end go, so that a title fits its one line.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (const char c : text)
        line += (unsigned char)c < 0x20 || c == 0x7F ? ' ' : c;
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string TagTitle(const MediaTags& tags)
{
    const std::string title = OneLine(tags.title);
    if (title.empty())
        return {};
    const std::string artist = OneLine(tags.artist);
    return artist.empty() ? title : artist + " - " + title;
}

std::string ShownCaption(const std::string& caption, const std::string& path, const std::string& tagTitle,
                         bool fromTags)
{
    if (!fromTags || tagTitle.empty())
        return caption;
    if (!caption.empty() && caption != ExtractCaption(path))
        return caption;
    return tagTitle;
}
