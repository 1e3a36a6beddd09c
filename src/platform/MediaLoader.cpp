#include "platform/MediaLoader.h"

#include "core/FileTypes.h"
#include "core/Log.h"
#include "platform/GstModule.h"
#include "platform/PulseModule.h"

#include <QCoreApplication>
#include <QPointer>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#ifndef QUINLET_MEDIA_RELATIVE_DIR
#define QUINLET_MEDIA_RELATIVE_DIR "../lib/quinlet"
#endif

namespace {

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The entry of the module file, or nullptr (logged).
const void* OpenEntry(const char* file, const char* entryName)
{
    const std::string path = ModulePath(ExecutablePath(), file);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qCCritical(lcMedia) << "a media module does not load:" << ::dlerror();
        return nullptr;
    }
    using Entry = const void* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, entryName));
    // Never unloaded: GStreamer and the sound server's library keep threads and types.
    return entry ? entry() : nullptr;
}

template <typename Module>
const Module* Checked(const void* entry, const char* file)
{
    const auto* module = static_cast<const Module*>(entry);
    if (module && module->version == Module::kVersion)
        return module;
    if (entry)
        qCCritical(lcMedia) << "the module" << file << "is not this program's";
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
            loadedCondition_.wait(lock, [&] { return loaded_; });
            return module_;
        }
        started_ = true;
        lock.unlock();
        const Module* module = open_();
        lock.lock();
        module_ = module;
        loaded_ = true;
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
            lock.unlock();
            done(module);
            return;
        }
        waiters_.push_back({context, std::move(done)});
        lock.unlock();
        StartLoading();
    }

    void StartLoading()
    {
        {
            std::lock_guard lock(mutex_);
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
        if (!app || waiters.empty())
            return;
        QMetaObject::invokeMethod(
            app,
            [waiters = std::move(waiters), module] {
                for (const Waiter& waiter : waiters)
                    if (waiter.context)
                        waiter.done(module);
            },
            Qt::QueuedConnection);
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
    const GstModule* module =
        Checked<GstModule>(OpenEntry(QUINLET_GST_FILE, QUINLET_GST_ENTRY), QUINLET_GST_FILE);
    if (module)
        module->initGstreamer();
    return module;
}

const PulseModule* OpenPulse()
{
    const PulseModule* module =
        Checked<PulseModule>(OpenEntry(QUINLET_PULSE_FILE, QUINLET_PULSE_ENTRY), QUINLET_PULSE_FILE);
    if (module)
        module->warmUp();
    return module;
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

void WhenGstModuleLoaded(QObject* context, std::function<void(const GstModule*)> done)
{
    Media().WhenLoaded(context, std::move(done));
}

void WhenPulseModuleLoaded(QObject* context, std::function<void(const PulseModule*)> done)
{
    Sound().WhenLoaded(context, std::move(done));
}

void WarmUpPulse() { Sound().StartLoading(); }

GstModuleSource TheGstModule()
{
    return {GstModuleLoaded, GstModuleNow, WhenGstModuleLoaded};
}

PulseModuleSource ThePulseModule()
{
    return {PulseModuleLoaded, PulseModuleNow, WhenPulseModuleLoaded};
}
