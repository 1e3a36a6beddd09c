#pragma once
#include "core/MediaTags.h"

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// Lengths and tags that cost a file read or a decoder (the tag reader, the fallback probe),
// kept by path, size and modification time, so that a file that has not changed is not
// measured again in a later run. A cache file that cannot be read or does not parse is
// ignored whole; one of the layout before tags reads as entries without tags. Thread-safe.
class LengthCache {
public:
    struct Key {
        std::string path;
        uint64_t size = 0;
        int64_t modifiedNs = 0;
    };

    // The default file: quinlet/lengths below $XDG_CACHE_HOME (or ~/.cache).
    static QString DefaultFile();

    explicit LengthCache(QString file = DefaultFile());

    // Reads the file; an unreadable or corrupt one leaves the cache empty.
    void Load();
    // Writes the file atomically if anything was stored since the last load or save.
    bool Save();

    struct Found {
        int64_t lengthMs = 0;
        std::optional<MediaTags> tags;  // nullopt: not read (an older cache, no tag reader)
    };
    std::optional<Found> Lookup(const Key& key) const;
    std::optional<int64_t> Find(const Key& key) const;
    void Store(const Key& key, int64_t lengthMs, std::optional<MediaTags> tags = std::nullopt);

    // Entries beyond this many are dropped at the next save, the oldest stored first.
    static constexpr size_t kMaxEntries = 50000;

private:
    struct Entry {
        uint64_t size;
        int64_t modifiedNs;
        int64_t lengthMs;
        std::optional<MediaTags> tags;
        uint64_t stored;  // order of storing, for dropping the oldest
    };

    QString file_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    uint64_t stores_ = 0;
    bool dirty_ = false;
};
