#pragma once
#include <cstdint>
#include <memory>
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

// One entry's tags as a list keeps them: an entry without tags holds nothing but a null
// pointer, so a long list of untagged files costs little.
class EntryTags {
public:
    EntryTags() = default;
    EntryTags(const MediaTags& tags)
        : tags_(tags.empty() ? nullptr : std::make_shared<const MediaTags>(tags)) {}
    const MediaTags& get() const
    {
        static const MediaTags none;
        return tags_ ? *tags_ : none;
    }
    friend bool operator==(const EntryTags& a, const MediaTags& b) { return a.get() == b; }

private:
    std::shared_ptr<const MediaTags> tags_;
};

// A picture embedded in a file's tags: its bytes and their MIME type.
struct EmbeddedPicture {
    std::string mimeType;
    std::string bytes;
};
