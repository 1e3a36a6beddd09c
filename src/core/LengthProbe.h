#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Measures a file the header readers do not know, by other means. Called from several
// worker threads at once, so implementations are thread-safe; each call returns in
// bounded time.
class LengthProbe {
public:
    virtual ~LengthProbe() = default;
    // The length in milliseconds; nullopt when the file cannot be measured.
    virtual std::optional<int64_t> probe(const std::string& path) = 0;
};
