#include "core/Settings.h"

int32_t HotKeyModifiers;
bool CheckExt;
bool CalcTime;
bool HideWindow;
bool ShowIcon;
const char* const SettingsKey = "Software\\Velmorin Soft\\Quinlet";

void ResetSettings()
{
    HotKeyModifiers = 6;
    CheckExt = true;
    CalcTime = false;
    HideWindow = true;
    ShowIcon = true;
}

namespace {
const bool initialised = (ResetSettings(), true);
}
