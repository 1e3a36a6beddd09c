#pragma once
#include <functional>
#include <vector>

struct pa_context;
struct pa_threaded_mainloop;
struct pa_time_event;

// The process's one connection to the sound server, on a loop thread of its own, shared by
// the volume and the wave streams. It is made once and kept: the library keeps the thread,
// and the module is never unloaded. Once started it stays: a context that fails or ends is
// replaced after kRetryUsec, again and again, until a server answers. Everything that
// touches the context or its streams holds Lock.
class PulseConnection {
public:
    static PulseConnection& Shared();

    // Between two attempts to reach a server that is gone.
    static constexpr unsigned long long kRetryUsec = 1000000;

    // The context, under the lock; nullptr before the first connect and between attempts.
    pa_context* Context() const { return context_; }
    void Lock();
    void Unlock();

    // Starts the first attempt; later calls leave the connection to its own retries.
    void Connect();
    // Whether the context is ready now.
    bool Ready() const;
    // Whether the last attempt failed or the connection was lost, and no attempt has
    // succeeded since: no server to play to.
    bool Failed() const;

    // Runs on the loop thread, under the lock, whenever the context's state changes and
    // when a context is replaced; the returned number unregisters it. Neither may be called
    // from a watcher.
    int Watch(std::function<void()> changed);
    void Unwatch(int id);

private:
    PulseConnection();
    // Loop thread or GUI thread, under the lock.
    void NewContext();
    void DropContext();
    void ScheduleRetry();
    void Tell();
    static void OnState(pa_context* context, void* self);
    static void OnRetry(struct pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                        void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    // Under the lock.
    pa_context* context_ = nullptr;
    pa_time_event* retry_ = nullptr;
    bool started_ = false;
    bool ready_ = false;
    bool failed_ = false;
    int nextId_ = 1;
    std::vector<std::pair<int, std::function<void()>>> watchers_;
};
