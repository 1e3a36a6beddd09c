#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The exact length of a media file from its headers, read from the file's first and last
// bytes; nullopt for a format the headers do not settle or a file that cannot be read.
std::optional<int64_t> HeaderLength(const std::string& path);
