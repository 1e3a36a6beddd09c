// Ogg Vorbis and Opus decoded by the player itself (being written).
#include "platform/PcmDecoder.h"
