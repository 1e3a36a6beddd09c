#pragma once
#include "core/TagReader.h"

// Lengths and tags through TagLib: ID3v2 and ID3v1, Vorbis comments, MP4 atoms, APE and the
// rest TagLib knows. The length comes from the "Average" reading of the audio properties,
// which for MP3 is the Xing or VBRI header or the first frame, never a scan of the frames.
class TagLibReader final : public TagReader {
public:
    std::optional<Read> read(const std::string& path) override;
    std::optional<EmbeddedPicture> picture(const std::string& path) override;
};
