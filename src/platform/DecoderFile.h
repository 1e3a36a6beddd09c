#pragma once
#include <string>

// The file a decoder reads, on a descriptor of its own that no child inherits; -1, with the
// reason in why, for what is not a regular file (a pipe or a device would block the reads).
int OpenDecoderFile(const std::string& path, std::string& why);
