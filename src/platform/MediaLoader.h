#pragma once
#include <QString>

#include <functional>
#include <string>

class QObject;
struct GstModule;
struct PulseModule;
struct TagModule;
struct DecodeModule;

// Loads the modules (GstModule.h, PulseModule.h, TagModule.h, DecodeModule.h) once each for the process. Whichever
// thread asks first loads a module, and makes it ready (GStreamer initialised, the sound
// server connecting); others wait for that. nullptr when it cannot be loaded (logged).
const GstModule* GstModuleNow();
const PulseModule* PulseModuleNow();
const TagModule* TagModuleNow();
const DecodeModule* DecodeModuleNow();
// True once a load has finished, whatever its outcome.
bool GstModuleLoaded();
bool PulseModuleLoaded();
bool TagModuleLoaded();
bool DecodeModuleLoaded();
// Runs done on context's thread once the module is loaded: at once when it already is,
// else from the event loop after a load on a thread of its own. Dropped with the context.
void WhenGstModuleLoaded(QObject* context, std::function<void(const GstModule*)> done);
void WhenPulseModuleLoaded(QObject* context, std::function<void(const PulseModule*)> done);
void WhenTagModuleLoaded(QObject* context, std::function<void(const TagModule*)> done);
void WhenDecodeModuleLoaded(QObject* context, std::function<void(const DecodeModule*)> done);
// Loads the sound module on a thread of its own, so that the first use finds it ready.
void WarmUpPulse();

// The three calls above for one module, for the stand-ins; tests hand in modules of fakes.
template <typename Module>
struct ModuleSource {
    std::function<bool()> loaded;
    std::function<const Module*()> now;
    std::function<void(QObject*, std::function<void(const Module*)>)> whenLoaded;
};
using GstModuleSource = ModuleSource<GstModule>;
using PulseModuleSource = ModuleSource<PulseModule>;
using TagModuleSource = ModuleSource<TagModule>;
using DecodeModuleSource = ModuleSource<DecodeModule>;
GstModuleSource TheGstModule();
PulseModuleSource ThePulseModule();
TagModuleSource TheTagModule();
DecodeModuleSource TheDecodeModule();

// A module file's load: its entry, or why there is none (the catalogue's message for it,
// with the system's words).
struct ModuleLoad {
    std::string path;
    const void* entry = nullptr;
    size_t reason = 0;
    std::string detail;
};
// Loads the module file and takes its entry, whose version must be the one given; a failure
// is logged every time.
ModuleLoad LoadModule(const std::string& path, const char* entryName, int version);
// What the user is told, once, of a module that does not load.
QString ModuleFailureText(const ModuleLoad& load);

// Where a module file is looked for: beside the program (the build tree), then in the
// installed library folder relative to it.
std::string ModulePath(const std::string& executable, const std::string& file);
