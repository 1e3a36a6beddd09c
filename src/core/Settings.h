#pragma once
#include <cstdint>

// The five settings of the Options dialog, read from the store at start and written at exit.
extern int32_t HotKeyModifiers;  // MOD_* bits of the global keys
extern bool CheckExt;            // register the playlist file type at start
extern bool CalcTime;            // show every entry's length in the playlist box
extern bool HideWindow;          // minimizing hides the window in the tray
extern bool ShowIcon;            // the tray icon is shown always, not only while hidden

// The store key under HKEY_CURRENT_USER that holds settings and playlist.
extern const char* const SettingsKey;

// Puts the five settings back to their values at program start.
void ResetSettings();
