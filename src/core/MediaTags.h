#pragma once
#include <cstdint>
#include <optional>
#include <string>

// What a media file's own tags say of it, as UTF-8; empty fields are absent.
struct MediaTags {
    std::string title;
    std::string artist;
    std::string album;
    int track = 0;  // 0: none

    bool empty() const { return title.empty() && artist.empty() && album.empty() && track == 0; }
    friend bool operator==(const MediaTags&, const MediaTags&) = default;
};

// A picture embedded in a file's tags: its bytes and their MIME type.
struct EmbeddedPicture {
    std::string mimeType;
    std::string bytes;
};
