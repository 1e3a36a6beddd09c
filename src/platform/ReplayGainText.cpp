/*
 * Turns the text of ReplayGain tags into numbers and stores them in a GainTags. TakeComment splits
 * a comment at its first equals sign and hands both halves to Take, which picks the field by name
 * and has Number parse the value. A field that is already set is left alone, so the first usable
 * copy of a tag wins.
 */
#include "platform/ReplayGainText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace ReplayGainText {

std::optional<double> Number(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // from_chars takes no plus sign; some taggers write one for gains above zero.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // A decimal comma comes from taggers that wrote in their own locale.
    std::string number(text.substr(0, 32));
    for (char& c : number)
        if (c == ',')
            c = '.';
    // Parsing stops at the first character that cannot belong to the number: "+2,10 dB" has become
    // "2.10 dB" here and gives 2.1.
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars also accepts "inf" and "nan", which the finite check turns away.
    if (error != std::errc() || end == number.data() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

bool Take(std::string_view name, std::string_view value, GainTags& gain)
{
    std::optional<double>* field = nullptr;
    if (SameName(name, "replaygain_track_gain"))
        field = &gain.trackGainDb;
    else if (SameName(name, "replaygain_track_peak"))
        field = &gain.trackPeak;
    else if (SameName(name, "replaygain_album_gain"))
        field = &gain.albumGainDb;
    else if (SameName(name, "replaygain_album_peak"))
        field = &gain.albumPeak;
    if (!field)
        return false;
    if (*field)
        return true;
    const std::optional<double> number = Number(value);
    // A peak below zero means nothing; the tag is then taken as absent.
    const bool peak = field == &gain.trackPeak || field == &gain.albumPeak;
    // A value that cannot be used leaves the field empty, so a later copy of the tag can still
    // fill it.
    if (number && (!peak || *number >= 0))
        *field = number;
    return true;
}

bool TakeComment(std::string_view comment, GainTags& gain)
{
    const size_t equals = comment.find('=');
    return equals != std::string_view::npos && Take(comment.substr(0, equals), comment.substr(equals + 1), gain);
}

} // namespace ReplayGainText
