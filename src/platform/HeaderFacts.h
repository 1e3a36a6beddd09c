#pragma once
#include "core/MediaHeaders.h"

#include <optional>
#include <string>

// What a media file's headers settle (its exact length, whether it is plain PCM), read from
// the file's first and last bytes; nullopt for a format the headers do not settle or a file
// that cannot be read.
std::optional<MediaHeaders::Facts> HeaderFacts(const std::string& path);
