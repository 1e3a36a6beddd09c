#pragma once
#include <functional>
#include <memory>
#include <string>

class MediaBackend;
class Registry;
class Drives;

// The services the forms use, built once in main; tests hand in fakes.
struct Platform {
    std::function<std::unique_ptr<MediaBackend>()> makeMediaBackend;
    Registry* userStore = nullptr;     // per-user settings and playlist
    Registry* machineStore = nullptr;  // machine-wide, read only
    Drives* drives = nullptr;          // mounted file systems for the directory tree
};
