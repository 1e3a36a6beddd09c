// The entry of the media module: the factories of the GStreamer services.
#include "platform/MediaModule.h"

#include "platform/GstInit.h"
#include "platform/GstLengthProbe.h"
#include "platform/GstMediaBackend.h"

namespace {

std::unique_ptr<MediaBackend> MakeMediaBackend(MediaHeaders::FactsOfPath headerFacts)
{
    return MakeGstMediaBackend(std::move(headerFacts));
}

std::unique_ptr<LengthProbe> MakeLengthProbe()
{
    return std::make_unique<GstLengthProbe>();
}

const MediaModule kModule{MediaModule::kVersion, MakeMediaBackend, MakeLengthProbe, InitGstreamer,
                          nullptr, nullptr};

} // namespace

extern "C" __attribute__((visibility("default"))) const MediaModule* QuinletMediaModule()
{
    return &kModule;
}
