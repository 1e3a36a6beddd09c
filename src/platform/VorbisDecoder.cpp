// Ogg Vorbis through libvorbisfile (being written).
#include "platform/PcmDecoder.h"

std::unique_ptr<PcmDecoder> MakeVorbisDecoder(const std::string&, std::string& why)
{
    why = "the Vorbis decoder is not built yet";
    return nullptr;
}
