// The entry of the media module: the factories of the GStreamer services.
#include "platform/MediaModule.h"

#include "platform/GstFileCheck.h"
#include "platform/GstInit.h"
#include "platform/GstLengthProbe.h"
#include "platform/GstMediaBackend.h"
#include "platform/GstMediaStream.h"

namespace {

std::unique_ptr<MediaBackend> MakeMediaBackend(MediaHeaders::FactsOfPath headerFacts)
{
    return MakeGstMediaBackend(std::move(headerFacts));
}

std::unique_ptr<LengthProbe> MakeLengthProbe()
{
    return std::make_unique<GstLengthProbe>();
}

std::unique_ptr<MediaStream> MakeStream(const GstSinks& sinks)
{
    return std::make_unique<GstMediaStream>(sinks);
}

std::unique_ptr<FileCheck> MakeFileCheck()
{
    return std::make_unique<GstFileCheck>();
}

const MediaModule kModule{MediaModule::kVersion, MakeMediaBackend, MakeLengthProbe, InitGstreamer,
                          MakeStream, MakeFileCheck};

} // namespace

// The C linkage keeps the name unmangled, so that a lookup by the text of QUINLET_MEDIA_ENTRY
// finds it, and the default visibility exports it even from a build that hides its symbols.
extern "C" __attribute__((visibility("default"))) const MediaModule* QuinletMediaModule()
{
    // The table is static: the caller borrows it, and neither it nor its functions outlive the
    // module's unloading.
    return &kModule;
}
