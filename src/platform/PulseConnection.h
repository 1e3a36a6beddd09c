#pragma once
#include <functional>
#include <mutex>
#include <vector>

struct pa_context;
struct pa_threaded_mainloop;

// The process's one connection to the sound server for playing, on a loop thread of its own.
// It is made once and kept: the library keeps the thread, and the module is never unloaded.
// Everything that touches the context or its streams holds Lock.
class PulseConnection {
public:
    static PulseConnection& Shared();

    // The context, under the lock; nullptr before the first connect.
    pa_context* Context() const { return context_; }
    void Lock();
    void Unlock();

    // Starts connecting when there is no connection, or when the last one failed.
    void Connect();
    // An attempt was made and failed, or the connection is gone; no new one is under way.
    bool Failed() const;

    // Runs on the loop thread, under the lock, whenever the context's state changes; the
    // returned number unregisters it.
    int Watch(std::function<void()> changed);
    void Unwatch(int id);

private:
    PulseConnection();
    static void OnState(pa_context* context, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    int nextId_ = 1;
    std::vector<std::pair<int, std::function<void()>>> watchers_;
};
