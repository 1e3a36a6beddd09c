// The entry of the decoders' module.
#include "platform/DecodeModule.h"

namespace {

std::unique_ptr<PcmDecoder> Open(const std::string& path, MediaHeaders::AudioCodec codec, std::string& why)
{
    using MediaHeaders::AudioCodec;
    switch (codec) {
    case AudioCodec::Mp3:
        return MakeMp3Decoder(path, why);
    case AudioCodec::Flac:
        return MakeFlacDecoder(path, why);
    case AudioCodec::Vorbis:
        return MakeVorbisDecoder(path, why);
    case AudioCodec::Opus:
        return MakeOpusDecoder(path, why);
    }
    // Reached only with a codec value that none of the cases names.
    why = "no decoder for the file's format";
    return nullptr;
}

// The version stands beside the function pointer, so a loader can compare it before calling open.
const DecodeModule kModule{DecodeModule::kVersion, Open};

} // namespace

// C linkage keeps the symbol's name equal to QUINLET_DECODE_ENTRY for the lookup.
extern "C" __attribute__((visibility("default"))) const DecodeModule* QuinletDecodeModule()
{
    return &kModule;
}
