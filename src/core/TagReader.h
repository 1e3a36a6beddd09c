#pragma once
#include "core/MediaTags.h"

#include <cstdint>
#include <optional>
#include <string>

// Reads the length and the tags that a file's own headers carry (MP3, FLAC, Ogg, MP4, APE
// and the like), without decoding. Called from several worker threads at once.
class TagReader {
public:
    struct Read {
        std::optional<int64_t> lengthMs;  // nullopt: the headers do not say
        MediaTags tags;
    };
    virtual ~TagReader() = default;
    // nullopt for a file of no format the reader knows, or one it cannot open.
    virtual std::optional<Read> read(const std::string& path) = 0;
    // The file's embedded front cover (or its first picture), if any.
    virtual std::optional<EmbeddedPicture> picture(const std::string& path) = 0;
};
