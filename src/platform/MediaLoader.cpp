#include "platform/MediaLoader.h"

#include "core/FileTypes.h"
#include "core/Log.h"
#include "platform/MediaModule.h"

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

struct Waiter {
    QPointer<QObject> context;
    std::function<void(const MediaModule*)> done;
};

struct LoaderState {
    std::mutex mutex;
    std::condition_variable loadedCondition;
    bool started = false;
    bool loaded = false;
    const MediaModule* module = nullptr;
    std::vector<Waiter> waiters;
};

LoaderState& State()
{
    static LoaderState state;
    return state;
}

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

const MediaModule* Open()
{
    const std::string path = MediaModulePath(ExecutablePath());
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qCCritical(lcMedia) << "the media module does not load:" << ::dlerror();
        return nullptr;
    }
    using Entry = const MediaModule* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, QUINLET_MEDIA_ENTRY));
    const MediaModule* module = entry ? entry() : nullptr;
    if (!module || module->version != MediaModule::kVersion) {
        qCCritical(lcMedia) << "the media module" << path.c_str() << "is not this program's";
        return nullptr;
    }
    // Never unloaded: GStreamer and the sound server's library keep threads and types.
    return module;
}

// The waiters run on the GUI thread, where their contexts live and die, so a context gone by
// then is seen gone and its waiter dropped.
void Notify(std::vector<Waiter> waiters, const MediaModule* module)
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

void StartLoading()
{
    {
        std::lock_guard lock(State().mutex);
        if (State().started)
            return;
    }
    std::thread([] { MediaModuleNow(); }).detach();
}

} // namespace

std::string MediaModulePath(const std::string& executable)
{
    const std::string folder = Folder(executable);
    const std::string beside = folder + "/" QUINLET_MEDIA_FILE;
    if (::access(beside.c_str(), F_OK) == 0)
        return beside;
    return folder + "/" QUINLET_MEDIA_RELATIVE_DIR "/" QUINLET_MEDIA_FILE;
}

const MediaModule* MediaModuleNow()
{
    LoaderState& state = State();
    std::unique_lock lock(state.mutex);
    if (state.started) {
        state.loadedCondition.wait(lock, [&] { return state.loaded; });
        return state.module;
    }
    state.started = true;
    lock.unlock();
    const MediaModule* module = Open();
    lock.lock();
    state.module = module;
    state.loaded = true;
    std::vector<Waiter> waiters = std::move(state.waiters);
    state.waiters.clear();
    lock.unlock();
    state.loadedCondition.notify_all();
    Notify(std::move(waiters), module);
    return module;
}

bool MediaModuleLoaded()
{
    std::lock_guard lock(State().mutex);
    return State().loaded;
}

void WhenMediaModuleLoaded(QObject* context, std::function<void(const MediaModule*)> done)
{
    LoaderState& state = State();
    std::unique_lock lock(state.mutex);
    if (state.loaded) {
        const MediaModule* module = state.module;
        lock.unlock();
        done(module);
        return;
    }
    state.waiters.push_back({context, std::move(done)});
    lock.unlock();
    StartLoading();
}

MediaModuleSource TheMediaModule()
{
    return {MediaModuleLoaded, MediaModuleNow, WhenMediaModuleLoaded};
}

void WarmUpMedia()
{
    std::thread([] {
        if (const MediaModule* module = MediaModuleNow())
            module->initGstreamer();
    }).detach();
}
