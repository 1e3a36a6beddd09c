// MP3 through libmpg123 (being written).
#include "platform/PcmDecoder.h"

std::unique_ptr<PcmDecoder> MakeMp3Decoder(const std::string&, std::string& why)
{
    why = "the MP3 decoder is not built yet";
    return nullptr;
}
