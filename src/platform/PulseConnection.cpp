#include "platform/PulseConnection.h"

#include "core/Log.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>

PulseConnection& PulseConnection::Shared()
{
    // Never destroyed: streams of backends that outlive main's scope still name it.
    static PulseConnection* connection = new PulseConnection;
    return *connection;
}

PulseConnection::PulseConnection()
{
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        return;
    pa_threaded_mainloop_set_name(loop_, "quinlet-sound");
    if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

void PulseConnection::Lock()
{
    if (loop_)
        pa_threaded_mainloop_lock(loop_);
}

void PulseConnection::Unlock()
{
    if (loop_)
        pa_threaded_mainloop_unlock(loop_);
}

void PulseConnection::Connect()
{
    if (!loop_)
        return;
    Lock();
    if (context_) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (PA_CONTEXT_IS_GOOD(state)) {
            Unlock();
            return;
        }
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quinlet");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "quinlet");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Quinlet", properties);
    pa_proplist_free(properties);
    if (context_) {
        pa_context_set_state_callback(context_, OnState, this);
        // The desktop's server or none: a server of our own would play to nobody.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            qCWarning(lcSound) << "no sound server to play to:" << pa_strerror(pa_context_errno(context_));
    }
    Unlock();
}

bool PulseConnection::Failed() const
{
    auto* self = const_cast<PulseConnection*>(this);
    self->Lock();
    const bool failed = !loop_ || (context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)));
    self->Unlock();
    return failed;
}

int PulseConnection::Watch(std::function<void()> changed)
{
    Lock();
    const int id = nextId_++;
    watchers_.emplace_back(id, std::move(changed));
    Unlock();
    return id;
}

void PulseConnection::Unwatch(int id)
{
    Lock();
    std::erase_if(watchers_, [id](const auto& watcher) { return watcher.first == id; });
    Unlock();
}

void PulseConnection::OnState(pa_context* context, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        qCWarning(lcSound) << "the sound server's connection for playing is gone:"
                           << pa_strerror(pa_context_errno(context));
    // A watcher may unwatch itself: iterate over a copy.
    const auto watchers = connection->watchers_;
    for (const auto& watcher : watchers)
        watcher.second();
}
