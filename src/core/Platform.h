#pragma once
#include <functional>
#include <memory>
#include <string>

struct MediaOutputs;
class Registry;
class Drives;
class HandOff;
class HotKeys;
class TrayIcon;
class WaveOut;
class FileTypes;
class LengthProber;
class MediaSession;

// The services the forms use, built once in main; tests hand in fakes.
struct Platform {
    // What the transport plays through: the header readers, the check, the streams.
    std::function<MediaOutputs()> makeMedia;
    Registry* userStore = nullptr;     // per-user settings and playlist
    Registry* machineStore = nullptr;  // machine-wide, read only
    Drives* drives = nullptr;          // mounted file systems for the directory tree
    HandOff* handOff = nullptr;        // the running instance's endpoint for a second start
    HotKeys* hotKeys = nullptr;        // system-wide keys
    TrayIcon* trayIcon = nullptr;      // the notification-area icon
    WaveOut* waveOut = nullptr;        // the system's left and right volume
    FileTypes* fileTypes = nullptr;    // the desktop's association of playlist files
    // Measures the lengths of playlist entries off the GUI thread; none: lengths stay empty.
    std::function<std::unique_ptr<LengthProber>()> makeLengthProber;
    MediaSession* mediaSession = nullptr;  // the desktop's media controls
    // The file:// URL of the picture that shows an entry (CoverArt.h); none or empty: no picture.
    std::function<std::string(const std::string& path)> coverArt;
    // Hands the memory freed after a burst of work (a list measured) back to the system; none:
    // it stays with the process for later use.
    std::function<void()> releaseFreedMemory;
};
