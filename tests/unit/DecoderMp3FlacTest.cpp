// MP3 and FLAC decoded by the player itself (being written).
#include "platform/PcmDecoder.h"
