#include "platform/HeaderFacts.h"

#include "platform/FileHeadTail.h"

std::optional<MediaHeaders::Facts> HeaderFacts(const std::string& path)
{
    const FileRead read = MediaHeaders::ReadForLength(ReadHeadTail, path);
    if (read.status != FileRead::Status::Ok)
        return std::nullopt;
    return MediaHeaders::FactsOf(read.sample);
}
