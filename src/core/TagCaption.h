#pragma once
#include "core/MediaTags.h"

#include <string>

// The caption a file's tags give it: "Artist - Title", the title alone, or empty without one.
std::string TagTitle(const MediaTags& tags);

// The caption an entry shows. A caption of its own (typed, or from a list) wins; one equal
// to the caption made from the file name counts as none, and then the tags' title, when
// fromTags, stands in for it.
std::string ShownCaption(const std::string& caption, const std::string& path, const std::string& tagTitle,
                         bool fromTags);
