#pragma once
#include "platform/PcmDecoder.h"

#include <memory>
#include <string>

// The file a decoder reads, on a descriptor of its own that no child inherits; -1, with the
// reason in why, for what is not a regular file (a pipe or a device would block the reads).
int OpenDecoderFile(const std::string& path, std::string& why);

// A decoder of the type on the file's descriptor, once its Open(why) has read what it needs.
template <typename Decoder>
std::unique_ptr<PcmDecoder> OpenFileDecoder(const std::string& path, std::string& why)
{
    const int fd = OpenDecoderFile(path, why);
    if (fd < 0)
        return nullptr;
    auto decoder = std::make_unique<Decoder>(fd);
    if (!decoder->Open(why))
        return nullptr;
    return decoder;
}
