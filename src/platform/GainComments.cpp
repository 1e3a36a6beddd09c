/*
 * Turns one NAME=value comment into at most one field of GainTags. AddGainComment splits at the
 * first '=', picks the field by name and gives the rest to LeadingNumber, which copies the numeric
 * prefix into a buffer that from_chars can read.
 */
#include "platform/GainComments.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

bool SameName(std::string_view name, std::string_view upper)
{
    if (name.size() != upper.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        // Folds ASCII letters only, whatever the locale; upper has to be in capitals already, or
        // its letters match nothing.
        const char c = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i];
        if (c != upper[i])
            return false;
    }
    return true;
}

} // namespace

std::optional<double> LeadingNumber(std::string_view text)
{
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string number;
    if (text[at] == '+' || text[at] == '-')
        number += text[at++];
    // Digits and one decimal mark only: from_chars alone would take "inf", "nan" and hex.
    bool digits = false;
    bool mark = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            number += c;
            digits = true;
        } else if ((c == '.' || c == ',') && !mark) {
            // A comma becomes a point, as from_chars knows no other mark. A second mark ends the
            // number: "1.234,5" gives 1.234.
            number += '.';
            mark = true;
        } else {
            break;
        }
    }
    if (!digits)
        return std::nullopt;
    // from_chars takes a leading minus but not a plus, so "+1,2" is parsed from "1.2".
    const char* begin = number.data() + (number[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(begin, number.data() + number.size(), value);
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void AddGainComment(std::string_view comment, GainTags& gain)
{
    const size_t equals = comment.find('=');
    if (equals == std::string_view::npos)
        return;
    const std::string_view name = comment.substr(0, equals);
    std::optional<double>* field = SameName(name, "REPLAYGAIN_TRACK_GAIN")   ? &gain.trackGainDb
                                   : SameName(name, "REPLAYGAIN_TRACK_PEAK") ? &gain.trackPeak
                                   : SameName(name, "REPLAYGAIN_ALBUM_GAIN") ? &gain.albumGainDb
                                   : SameName(name, "REPLAYGAIN_ALBUM_PEAK") ? &gain.albumPeak
                                                                             : nullptr;
    // An unreadable value leaves the field empty, so a later comment of the same name can still
    // fill it.
    if (field && !*field)
        *field = LeadingNumber(comment.substr(equals + 1));
}
