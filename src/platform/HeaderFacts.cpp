#include "platform/HeaderFacts.h"

#include "platform/FileHeadTail.h"

std::optional<MediaHeaders::Facts> HeaderFacts(const std::string& path)
{
    FileRead read = ReadHeadTail(path, MediaHeaders::kHeadBytes, MediaHeaders::kTailBytes);
    if (read.status != FileRead::Status::Ok)
        return std::nullopt;
    if (MediaHeaders::NeedsWholeFile(read.sample)) {
        FileRead whole = ReadHeadTail(path, size_t(read.sample.size), 0);
        if (whole.status != FileRead::Status::Ok)
            return std::nullopt;
        read = std::move(whole);
    }
    return MediaHeaders::FactsOf(read.sample);
}
