// The entry of the sound module: the factories of the PulseAudio services.
#include "platform/SoundModule.h"

#include "platform/PulseConnection.h"
#include "platform/PulseVolume.h"
#include "platform/PulseWaveStream.h"

namespace {

void WarmUp()
{
    PulseConnection::Shared().Connect();
}

// The wave player is a MediaStream now: no PcmBackend is made.
const SoundModule kModule{SoundModule::kVersion, MakePulseVolume, nullptr, WarmUp, MakePulseWaveStream};

} // namespace

extern "C" __attribute__((visibility("default"))) const SoundModule* QuinletSoundModule()
{
    return &kModule;
}
