/*
 * Finds the media, sound, tag and decode modules on disk, opens them with dlopen and hands out the
 * description each one returns. Every module has its own Loader, a function-local static whose
 * open function goes through Checked to LoadModule. The first request runs that function; later
 * ones block in Now or queue a callback with WhenLoaded. The outcome is kept for the rest of the
 * run, a failure included, so a module that did not load is not tried again.
 */
#include "platform/MediaLoader.h"

#include "core/FileTypes.h"
#include "core/InitUnit.h"
#include "core/Log.h"
#include "core/MessageBoxes.h"
#include "core/Turns.h"
#include "platform/GstModule.h"
#include "platform/PulseModule.h"
#include "platform/TagModule.h"
#include "platform/DecodeModule.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#ifndef QUINLET_MEDIA_RELATIVE_DIR
// Must stay a string literal, because ModulePath joins it to its neighbours at compile time.
#define QUINLET_MEDIA_RELATIVE_DIR "../lib/quinlet"
#endif

namespace {

// "/opt/q/bin/quinlet" gives "/opt/q/bin" and a bare "quinlet" gives ".". For "/quinlet" the
// result is empty, which still works since callers add the slash.
std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Tells the user once, from the event loop, the first time a module does not load.
void TellOnce(const ModuleLoad& load)
{
    static std::atomic<bool> told{false};
    QCoreApplication* app = QCoreApplication::instance();
    // The application is tested first, so a failure before it exists does not use up the single
    // message. The flag is shared by all modules: once one failure was shown, others only reach
    // the log.
    if (!app || told.exchange(true))
        return;
    const QString text = ModuleFailureText(load);
    Later(app, [text] { Boxes().Show(BoxKind::Critical, nullptr, MsgQ(kMsgTitle), text); });
}

// The cast rests on the version check in LoadModule alone, so file, entry name and Module have to
// belong together.
template <typename Module>
const Module* Checked(const char* file, const char* entryName)
{
    const ModuleLoad load = LoadModule(ModulePath(ExecutablePath(), file), entryName, Module::kVersion);
    if (load.entry)
        return static_cast<const Module*>(load.entry);
    TellOnce(load);
    return nullptr;
}

// One module's load, shared by every thread that asks for it.
template <typename Module>
class Loader {
public:
    using Open = const Module* (*)();
    explicit Loader(Open open) : open_(open) {}

    const Module* Now()
    {
        std::unique_lock lock(mutex_);
        if (started_) {
            // Waits for loaded_, not for a non-null module_, because a failed load finishes with a
            // null module.
            loadedCondition_.wait(lock, [&] { return loaded_; });
            return module_;
        }
        started_ = true;
        // Opening can take long, and holding the lock would block Loaded and WhenLoaded meanwhile.
        // The open function must not ask this same Loader for its module: it would wait for itself
        // forever.
        lock.unlock();
        const Module* module = open_();
        lock.lock();
        module_ = module;
        loaded_ = true;
        // The result is stored and the queue taken under one lock. A WhenLoaded call therefore
        // either got its waiter into this list or sees loaded_ and runs it itself; none is lost or
        // run twice.
        std::vector<Waiter> waiters = std::move(waiters_);
        waiters_.clear();
        lock.unlock();
        loadedCondition_.notify_all();
        Notify(std::move(waiters), module);
        return module;
    }

    bool Loaded()
    {
        std::lock_guard lock(mutex_);
        return loaded_;
    }

    void WhenLoaded(QObject* context, std::function<void(const Module*)> done)
    {
        std::unique_lock lock(mutex_);
        if (loaded_) {
            const Module* module = module_;
            // Unlocked before the callback, which may call back into this Loader; the mutex is not
            // recursive.
            lock.unlock();
            done(module);
            return;
        }
        waiters_.push_back({context, std::move(done)});
        // StartLoading takes the same mutex, so it has to be free by then. If a load is already
        // under way, its Now picks up the waiter just queued.
        lock.unlock();
        StartLoading();
    }

    void StartLoading()
    {
        {
            std::lock_guard lock(mutex_);
            // Only a shortcut that saves a thread. Two callers may both get past it, and then Now
            // lets one thread open the module while the other waits.
            if (started_)
                return;
        }
        std::thread([this] { Now(); }).detach();
    }

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const Module*)> done;
    };

    // The waiters run on the GUI thread, where their contexts live and die, so a context
    // gone by then is seen gone and its waiter dropped.
    static void Notify(std::vector<Waiter> waiters, const Module* module)
    {
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application there is no event loop to run them in, so the waiters are dropped
        // uncalled.
        if (!app || waiters.empty())
            return;
        Later(app, [waiters = std::move(waiters), module] {
            for (const Waiter& waiter : waiters)
                if (waiter.context)
                    waiter.done(module);
        });
    }

    Open open_;
    std::mutex mutex_;
    std::condition_variable loadedCondition_;
    bool started_ = false;
    bool loaded_ = false;
    const Module* module_ = nullptr;
    std::vector<Waiter> waiters_;
};

// GStreamer's registry is read as part of the load, on the loading thread.
const GstModule* OpenGst()
{
    const GstModule* module = Checked<GstModule>(QUINLET_GST_FILE, QUINLET_GST_ENTRY);
    // Runs before Now publishes the module, so no caller gets it uninitialised.
    if (module)
        module->initGstreamer();
    return module;
}

const PulseModule* OpenPulse()
{
    const PulseModule* module = Checked<PulseModule>(QUINLET_PULSE_FILE, QUINLET_PULSE_ENTRY);
    if (module)
        module->warmUp();
    return module;
}

const TagModule* OpenTag()
{
    return Checked<TagModule>(QUINLET_TAG_FILE, QUINLET_TAG_ENTRY);
}

const DecodeModule* OpenDecode()
{
    return Checked<DecodeModule>(QUINLET_DECODE_FILE, QUINLET_DECODE_ENTRY);
}

Loader<DecodeModule>& Decoders()
{
    static Loader<DecodeModule> loader(OpenDecode);
    return loader;
}

Loader<TagModule>& Tags()
{
    static Loader<TagModule> loader(OpenTag);
    return loader;
}

Loader<GstModule>& Media()
{
    static Loader<GstModule> loader(OpenGst);
    return loader;
}

Loader<PulseModule>& Sound()
{
    static Loader<PulseModule> loader(OpenPulse);
    return loader;
}

} // namespace

ModuleLoad LoadModule(const std::string& path, const char* entryName, int version)
{
    ModuleLoad load;
    load.path = path;
    // Checked apart from dlopen so that an absent file is reported differently from one that is
    // there but does not load.
    if (::access(path.c_str(), F_OK) != 0) {
        load.reason = kMsgModuleMissing;
        load.detail = std::strerror(errno);
    } else if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        // Never unloaded: GStreamer and the sound server's library keep threads and types.
        using Entry = const void* (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle, entryName));
        // A missing symbol and an entry function that returns null both end up as a foreign
        // module.
        const void* module = entry ? entry() : nullptr;
        // Every module's description starts with its version.
        if (!module) {
            load.reason = kMsgModuleForeign;
            load.detail = std::string("no ") + entryName;
        } else if (*static_cast<const int*>(module) != version) {
            // A module starting with 3 where 4 is wanted gives "version 3, not 4". Reading further
            // into a description of another version would use the wrong layout.
            load.reason = kMsgModuleStale;
            load.detail = "version " + std::to_string(*static_cast<const int*>(module)) + ", not " +
                          std::to_string(version);
        } else {
            load.entry = module;
        }
    } else {
        load.reason = kMsgModuleForeign;
        // dlerror clears its message when read, so it is called once and the result kept; it may
        // also be null.
        const char* why = ::dlerror();
        load.detail = why ? why : "";
    }
    if (!load.entry)
        qCCritical(lcMedia) << "a module does not load:" << path.c_str() << Msg(load.reason).c_str()
                            << load.detail.c_str();
    return load;
}

// Leaves out load.detail, which goes to the log only.
QString ModuleFailureText(const ModuleLoad& load)
{
    return MsgQ(kMsgModuleFailed) + QStringLiteral("\n\n") + QString::fromStdString(load.path) +
           QStringLiteral(": ") + MsgQ(load.reason);
}

// For "/usr/bin/quinlet" and "x.so" this is "/usr/bin/x.so" if that exists, else
// "/usr/bin/../lib/quinlet/x.so" with the default folder. The second path is returned untested;
// LoadModule reports it when nothing is there.
std::string ModulePath(const std::string& executable, const std::string& file)
{
    const std::string folder = Folder(executable);
    const std::string beside = folder + "/" + file;
    if (::access(beside.c_str(), F_OK) == 0)
        return beside;
    return folder + "/" QUINLET_MEDIA_RELATIVE_DIR "/" + file;
}

const GstModule* GstModuleNow() { return Media().Now(); }
const PulseModule* PulseModuleNow() { return Sound().Now(); }
bool GstModuleLoaded() { return Media().Loaded(); }
bool PulseModuleLoaded() { return Sound().Loaded(); }
const TagModule* TagModuleNow() { return Tags().Now(); }
bool TagModuleLoaded() { return Tags().Loaded(); }
const DecodeModule* DecodeModuleNow() { return Decoders().Now(); }
bool DecodeModuleLoaded() { return Decoders().Loaded(); }

void WhenDecodeModuleLoaded(QObject* context, std::function<void(const DecodeModule*)> done)
{
    Decoders().WhenLoaded(context, std::move(done));
}

void WhenTagModuleLoaded(QObject* context, std::function<void(const TagModule*)> done)
{
    Tags().WhenLoaded(context, std::move(done));
}

void WhenGstModuleLoaded(QObject* context, std::function<void(const GstModule*)> done)
{
    Media().WhenLoaded(context, std::move(done));
}

void WhenPulseModuleLoaded(QObject* context, std::function<void(const PulseModule*)> done)
{
    Sound().WhenLoaded(context, std::move(done));
}

void WarmUpPulse() { Sound().StartLoading(); }

// Building a source loads nothing; the load starts when now or whenLoaded is first called.
GstModuleSource TheGstModule()
{
    return {GstModuleLoaded, GstModuleNow, WhenGstModuleLoaded};
}

PulseModuleSource ThePulseModule()
{
    return {PulseModuleLoaded, PulseModuleNow, WhenPulseModuleLoaded};
}

TagModuleSource TheTagModule()
{
    return {TagModuleLoaded, TagModuleNow, WhenTagModuleLoaded};
}

DecodeModuleSource TheDecodeModule()
{
    return {DecodeModuleLoaded, DecodeModuleNow, WhenDecodeModuleLoaded};
}
