#pragma once
#include <cctype>
#include <string_view>

// An http or https URL: played as a stream, never looked for on the disk. Inline, so the
// media module needs nothing else of the core for it.
inline bool IsStreamUrl(std::string_view path)
{
    const auto startsWith = [path](std::string_view scheme) {
        if (path.size() < scheme.size())
            return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(path[i])) != scheme[i])
                return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}
