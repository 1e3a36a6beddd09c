/*
 * Holds the program's settings as plain globals, together with the store's key and section names
 * and the words that stand for two of the modes. The globals get their starting values from
 * ResetSettings, which runs once during static initialisation and can be called again later.
 */
#include "core/Settings.h"

int32_t HotKeyModifiers;
bool CheckExt;
bool CalcTime;
bool HideWindow;
bool ShowIcon;
bool TitlesFromTags;
ReplayGainMode ReplayGain;
RepeatMode Repeat;
bool SkipUnplayable;
const char* const SettingsKey = "Software\\Velmorin Soft\\Quinlet";
const char* const PlaybackSection = "Playback";
const char* const NoticesSection = "Notices";
const char* const ModesSection = "Modes";
const char* const ResumeSection = "Resume";

std::string ReplayGainWord(ReplayGainMode mode)
{
    switch (mode) {
    case ReplayGainMode::Album: return "album";
    case ReplayGainMode::Off: return "off";
    case ReplayGainMode::Track: break;
    }
    // Track and a value outside the enumeration both end here, so the result is never empty.
    return "track";
}

ReplayGainMode ReplayGainFromWord(const std::string& word)
{
    // The match is exact, so "Album" with a capital reads as Track.
    if (word == "album")
        return ReplayGainMode::Album;
    if (word == "off")
        return ReplayGainMode::Off;
    return ReplayGainMode::Track;
}

std::string RepeatWord(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::Entry: return "entry";
    case RepeatMode::Off: return "off";
    case RepeatMode::List: break;
    }
    return "list";
}

RepeatMode RepeatFromWord(const std::string& word)
{
    if (word == "entry")
        return RepeatMode::Entry;
    if (word == "off")
        return RepeatMode::Off;
    return RepeatMode::List;
}

void ResetSettings()
{
    HotKeyModifiers = 6;
    CheckExt = true;
    CalcTime = false;
    HideWindow = true;
    ShowIcon = true;
    TitlesFromTags = true;
    ReplayGain = ReplayGainMode::Track;
    Repeat = RepeatMode::List;
    SkipUnplayable = false;
}

namespace {
// The comma expression calls ResetSettings before main begins.
const bool initialised = (ResetSettings(), true);
}
