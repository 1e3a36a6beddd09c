#include "core/TagCaption.h"

#include "core/PlaylistFile.h"

std::string TagTitle(const MediaTags& tags)
{
    if (tags.title.empty())
        return {};
    return tags.artist.empty() ? tags.title : tags.artist + " - " + tags.title;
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
