// Opus through libopusfile (being written).
#include "platform/PcmDecoder.h"

std::unique_ptr<PcmDecoder> MakeOpusDecoder(const std::string&, std::string& why)
{
    why = "the Opus decoder is not built yet";
    return nullptr;
}
