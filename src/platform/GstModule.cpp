// The entry of the GStreamer module: the factories of its services.
#include "platform/GstModule.h"

#include "platform/GstFileCheck.h"
#include "platform/GstInit.h"
#include "platform/GstLengthProbe.h"
#include "platform/GstMediaStream.h"

namespace {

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

// Filled by position, so the entries must follow the order of GstModule's fields. The table holds
// only pointers: GStreamer is not initialised until initGstreamer is called.
const GstModule kModule{GstModule::kVersion, MakeStream, MakeFileCheck, MakeLengthProbe, InitGstreamer};

} // namespace

// C linkage keeps the name unmangled, matching the string in QUINLET_GST_ENTRY.
extern "C" __attribute__((visibility("default"))) const GstModule* QuinletGstModule()
{
    return &kModule;
}
