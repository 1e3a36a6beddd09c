// The entry of the sound module: the factories of the PulseAudio services.
#include "platform/SoundModule.h"

#include "platform/PulseConnection.h"
#include "platform/PulsePcmBackend.h"
#include "platform/PulseWaveOut.h"

namespace {

void WarmUp()
{
    PulseConnection::Shared().Connect();
}

const SoundModule kModule{SoundModule::kVersion, MakePulseWaveOut, MakePulsePcmBackend, WarmUp, nullptr};

} // namespace

extern "C" __attribute__((visibility("default"))) const SoundModule* QuinletSoundModule()
{
    return &kModule;
}
