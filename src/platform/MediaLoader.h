#pragma once
#include <functional>
#include <string>

class QObject;
struct MediaModule;

// Loads the media module (see MediaModule.h) once for the process. Whichever thread asks
// first loads it; others wait for that load. nullptr when it cannot be loaded (logged).
const MediaModule* MediaModuleNow();
// True once a load has finished, whatever its outcome.
bool MediaModuleLoaded();
// Runs done on context's thread once the module is loaded: at once when it already is,
// else from the event loop after a load on a thread of its own. Dropped with the context.
void WhenMediaModuleLoaded(QObject* context, std::function<void(const MediaModule*)> done);
// Loads the module and initialises GStreamer on a thread of its own, so that the first
// open finds both ready.
void WarmUpMedia();

// The three calls above, for the stand-ins; tests hand in a module of fakes.
struct MediaModuleSource {
    std::function<bool()> loaded;
    std::function<const MediaModule*()> now;
    std::function<void(QObject*, std::function<void(const MediaModule*)>)> whenLoaded;
};
MediaModuleSource TheMediaModule();

// Where the module is looked for: beside the program (the build tree), then in the
// installed library folder relative to it.
std::string MediaModulePath(const std::string& executable);
