/*
 * Answers tag requests from a map in memory and has no picture for any path.
 */
#pragma once
#include "core/TagReader.h"

#include <map>
#include <mutex>
#include <string>

// Tags by path, as TagLib would read them from the files.
class FakeTags : public TagReader {
public:
    std::optional<Read> read(const std::string& path) override
    {
        std::lock_guard lock(mutex_);
        const auto it = tags.find(path);
        if (it == tags.end())
            return std::nullopt;
        return Read{std::nullopt, it->second};
    }
    std::optional<EmbeddedPicture> picture(const std::string&) override { return std::nullopt; }
    // Public, while the mutex is private, so a test should fill it before reads can begin.
    std::map<std::string, MediaTags> tags;

private:
    std::mutex mutex_;
};
