#pragma once
#include "platform/PcmDecoder.h"

#include <optional>
#include <string_view>

// ReplayGain tags as taggers write them: the names in any case, the values as text.
namespace ReplayGainText {

// The number at the start of a tag's value, such as "-3.5 dB", "+2,10 dB" or " 0.98";
// nothing when it does not start with one.
std::optional<double> Number(std::string_view text);

// The tag taken into gain when its name is one of the four ReplayGain names, unless an
// earlier copy set that field; false for any other name.
bool Take(std::string_view name, std::string_view value, GainTags& gain);
// The same for a Vorbis comment, "NAME=value".
bool TakeComment(std::string_view comment, GainTags& gain);

} // namespace ReplayGainText
