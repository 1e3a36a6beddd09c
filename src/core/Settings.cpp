#include "core/Settings.h"

int32_t HotKeyModifiers;
bool CheckExt;
bool CalcTime;
bool HideWindow;
bool ShowIcon;
bool TitlesFromTags;
ReplayGainMode ReplayGain;
const char* const SettingsKey = "Software\\Velmorin Soft\\Quinlet";
const char* const PlaybackSection = "Playback";
const char* const NoticesSection = "Notices";

std::string ReplayGainWord(ReplayGainMode mode)
{
    switch (mode) {
    case ReplayGainMode::Album: return "album";
    case ReplayGainMode::Off: return "off";
    case ReplayGainMode::Track: break;
    }
    return "track";
}

ReplayGainMode ReplayGainFromWord(const std::string& word)
{
    if (word == "album")
        return ReplayGainMode::Album;
    if (word == "off")
        return ReplayGainMode::Off;
    return ReplayGainMode::Track;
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
}

namespace {
const bool initialised = (ResetSettings(), true);
}
