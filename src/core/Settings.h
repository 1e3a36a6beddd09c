#pragma once
#include <cstdint>
#include <string>

// The five settings of the Options dialog, read from the store at start and written at exit.
extern int32_t HotKeyModifiers;  // MOD_* bits of the global keys
extern bool CheckExt;            // register the playlist file type at start
extern bool CalcTime;            // show every entry's length in the playlist box
extern bool HideWindow;          // minimizing hides the window in the tray
extern bool ShowIcon;            // the tray icon is shown always, not only while hidden

// The playback settings of the window's menu, in a store section of their own.
enum class ReplayGainMode { Track, Album, Off };
extern bool TitlesFromTags;         // entries without a caption of their own show their tags' title
extern ReplayGainMode ReplayGain;   // which gain of the files' tags levels the volume

// What the end of an entry leads to: the list again, the same entry, or a stop after the last.
enum class RepeatMode { List, Entry, Off };
extern RepeatMode Repeat;
// An entry that cannot play, reached by the end of the one before, gives way to the next.
extern bool SkipUnplayable;

// The store key under HKEY_CURRENT_USER that holds settings and playlist.
extern const char* const SettingsKey;
// The section below SettingsKey that holds the playback settings.
extern const char* const PlaybackSection;
// The section below SettingsKey that remembers the notices already given, one value each.
extern const char* const NoticesSection;
// The sections of the repeat mode and the skip setting, and of the current entry's position.
extern const char* const ModesSection;
extern const char* const ResumeSection;

// The store's words for the replay gain modes; an unknown word reads as the default, track.
std::string ReplayGainWord(ReplayGainMode mode);
ReplayGainMode ReplayGainFromWord(const std::string& word);
// The store's words for the repeat modes; an unknown word reads as the default, the list.
std::string RepeatWord(RepeatMode mode);
RepeatMode RepeatFromWord(const std::string& word);

// Puts the settings back to their values at program start.
void ResetSettings();
