// FLAC through libFLAC (being written).
#include "platform/PcmDecoder.h"

std::unique_ptr<PcmDecoder> MakeFlacDecoder(const std::string&, std::string& why)
{
    why = "the FLAC decoder is not built yet";
    return nullptr;
}
