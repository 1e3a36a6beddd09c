#pragma once
#include "core/Text.h"

#include <string>

// The catalogue's texts, loaded once before any window exists and never changed after.
extern StringList UITexts;
extern StringList Messages;
extern bool CatalogueFailed;
// The caption of the directory tree's root, from the catalogue.
extern std::string RootCaption;

// The catalogue's messages by number: 0 is the program's title (line 2), 1 and up follow
// from line 78 on.
enum Message : size_t {
    kMsgTitle = 0,                 // "Quinlet"
    kMsgCannotReachInstance = 1,   // the running instance does not take the playlist
    kMsgCannotCreatePlaylist = 2,  // the playlist cannot be made; the program ends
    kMsgEmptyList = 3,
    kMsgFileNotFound = 4,
    kMsgOf = 5,                    // " of ", between the entry's number and the count
    kMsgCannotPlay = 6,
    kMsgVolumeInvalidDevice = 7,
    kMsgVolumeNoServer = 8,
    kMsgVolumeNoMemory = 9,
    kMsgVolumeNotSupported = 10,
    kMsgBadFile = 11,              // "<bad file>", the length of a file that does not play
    kMsgNoFile = 12,               // "<no file>", the length of a missing file
    kMsgCountsDiffer = 13,         // the files and the captions of a new list differ in number
    kMsgFiles = 14,                // " files", after a count
    kMsgFound = 15,                // "Found: ", before the count of the file list
    // From 16 on, features beyond the 92 lines of the original catalogue: a catalogue without
    // them (a translation made for those lines) reads them in English.
    kMsgSaveFailed = 16,  // "The playlist and the settings cannot be saved."
    kMsgSaveRetry,        // the button that tries again
    kMsgSaveDiscard,      // the button that quits without saving
    kMsgModuleFailed,     // a module does not load, so some files do not play
    kMsgModuleMissing,    // why: the file is not there
    kMsgModuleForeign,    // why: the file is no module of this program
    kMsgModuleStale,      // why: the module is of another version
    kMsgPlaybackMenu,     // the menu of the playback settings
    kMsgTitlesFromTags,   // its check item: entries show their tags' titles
    kMsgReplayGain,       // its choice of the replay gain
    kMsgReplayGainTrack,
    kMsgReplayGainAlbum,
    kMsgReplayGainOff,
    kMsgTitlesFromTagsTip,
    kMsgReplayGainTip,
    kMsgNoSystemKeys,     // after the Options' key group: this session has no system-wide keys
    kMsgFewerSystemKeys,  // the same, when the desktop grants %1 of the %2 keys asked for
    kMsgSeekBarName,      // the accessible names of controls without a hint: the seek bar
    kMsgLeftVolumeName,   // the volume bars and the strip between them
    kMsgRightVolumeName,
    kMsgBothVolumeName,
    kMsgFolderTreeName,   // the editor's tree, lists and filter
    kMsgFileListName,
    kMsgPlayListName,
    kMsgFilterName,
    kMsgRemoveMissing,    // the editor's command that drops entries whose files are gone
    kMsgRemoveDuplicates, // the editor's command that drops repeated paths
    kMsgJumpItem,         // the menu item of the search box over the list
    kMsgJumpPrompt,       // what the search box asks for while it is empty
    kMsgStopAfterCurrent,  // the check item that stops once the current entry has ended
    kMsgRepeatMenu,        // the choice of what follows the end of an entry
    kMsgRepeatList,
    kMsgRepeatEntry,
    kMsgRepeatOff,         // the list stops after its last entry
    kMsgSkipUnplayable,    // the Options box: entries that cannot play are passed over
    kMsgEndOfNew
};
// The built-in English of message n, or an empty text when it has none.
const std::string& BuiltInMessage(size_t n);

// UI text n and message n; a text the catalogue does not have reads as empty, or for a new
// message as its built-in English.
const std::string& UIText(size_t n);
const std::string& Msg(size_t n);
// The same, ready for display.
QString UITextQ(size_t n);
QString MsgQ(size_t n);

// Loads the first catalogue found: the user's own, the locale's, then Quinlet.msg.
void LoadCatalogue();
// Loads the catalogue from one file; used by LoadCatalogue and by tests.
void LoadCatalogueFrom(const std::string& fileName);
