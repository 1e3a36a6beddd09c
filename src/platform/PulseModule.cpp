// The entry of the sound module: the factories of the PulseAudio services.
#include "platform/PulseModule.h"

#include "platform/PulseConnection.h"
#include "platform/PulseVolume.h"
#include "platform/PulseWaveStream.h"

namespace {

void WarmUp()
{
    PulseConnection::Shared().Connect();
}

const PulseModule kModule{PulseModule::kVersion, MakePulseVolume, MakePulseWaveStream, WarmUp};

} // namespace

extern "C" __attribute__((visibility("default"))) const PulseModule* QuinletPulseModule()
{
    return &kModule;
}
