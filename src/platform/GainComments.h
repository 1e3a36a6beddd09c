#pragma once
#include "platform/PcmDecoder.h"

#include <optional>
#include <string_view>

// ReplayGain as Vorbis comments carry it ("REPLAYGAIN_TRACK_GAIN=-3.5 dB"): a comment of one
// of the four names, in any case, sets that field of gain unless an earlier one did.
void AddGainComment(std::string_view comment, GainTags& gain);

// The number a tag's value starts with, as taggers write it: blanks first, a sign, a decimal
// point or comma, a unit after it ("-3.50 dB", "+1,2", " 0.98"); nullopt when there is none.
std::optional<double> LeadingNumber(std::string_view text);
