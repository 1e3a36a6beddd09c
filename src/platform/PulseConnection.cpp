/*
 * Keeps a context to the sound server alive on a PulseAudio loop thread and reports its changes to
 * watchers. Connect starts the first attempt; from then on OnState records each outcome, and a
 * failure sets a timer whose OnRetry builds a fresh context. The flags, the context and the
 * watcher list are shared between threads and guarded by the loop's lock, which the library
 * already holds while it runs the callbacks.
 */
#include "platform/PulseConnection.h"

#include "core/Log.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>

PulseConnection& PulseConnection::Shared()
{
    // Never destroyed: streams of objects that outlive main's scope still name it.
    static PulseConnection* connection = new PulseConnection;
    return *connection;
}

PulseConnection::PulseConnection()
{
    // Without a running loop loop_ stays null: Lock, Unlock and Connect then do nothing, and
    // Failed reports true.
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        return;
    pa_threaded_mainloop_set_name(loop_, "quinlet-pulseaudio");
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
    if (!started_) {
        started_ = true;
        NewContext();
    }
    Unlock();
}

bool PulseConnection::Ready() const
{
    // The cast is needed because Lock is not const. PulseAudio forbids taking this lock on the
    // loop thread, so neither this nor Failed belongs in a watcher.
    auto* self = const_cast<PulseConnection*>(this);
    self->Lock();
    const bool ready = ready_;
    self->Unlock();
    return ready;
}

bool PulseConnection::Failed() const
{
    auto* self = const_cast<PulseConnection*>(this);
    self->Lock();
    const bool failed = !loop_ || failed_;
    self->Unlock();
    return failed;
}

void PulseConnection::NewContext()
{
    DropContext();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quinlet");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "quinlet");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Quinlet", properties);
    // The context keeps its own copy of the properties.
    pa_proplist_free(properties);
    if (!context_) {
        failed_ = true;
        ScheduleRetry();
        return;
    }
    pa_context_set_state_callback(context_, OnState, this);
    // The desktop's server or none: a server of our own would play to nobody.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        failed_ = true;
        ScheduleRetry();
    }
}

void PulseConnection::DropContext()
{
    ready_ = false;
    if (!context_)
        return;
    // The callback goes first, or the disconnect would report a terminated context to OnState and
    // schedule another retry.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    // Whoever kept a stream on it lets it go now.
    Tell();
}

void PulseConnection::ScheduleRetry()
{
    // One failure can be noticed both by NewContext and by OnState; the pending timer serves for
    // both.
    if (retry_)
        return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    struct timeval when;
    pa_gettimeofday(&when);
    // The timer takes an absolute time: now plus 1000000 microseconds, one second.
    pa_timeval_add(&when, kRetryUsec);
    retry_ = api->time_new(api, &when, OnRetry, this);
}

void PulseConnection::OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                              void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    api->time_free(event);
    // Cleared before NewContext, so that a new failure can set the next timer.
    connection->retry_ = nullptr;
    connection->NewContext();
}

void PulseConnection::Tell()
{
    // A watcher may not unwatch itself, but iterate over a copy all the same.
    const auto watchers = watchers_;
    for (const auto& watcher : watchers)
        watcher.second();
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
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        connection->ready_ = true;
        connection->failed_ = false;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // Logs a loss once: failed_ stays true through the retries until a context is ready, so
        // repeated failures are silent.
        if (connection->ready_ || !connection->failed_)
            qCWarning(lcSound) << "the sound server's connection is gone:"
                               << pa_strerror(pa_context_errno(context));
        connection->ready_ = false;
        connection->failed_ = true;
        // The context stays until the retry replaces it, so that watchers see its state.
        connection->ScheduleRetry();
        break;
    default:
        break;
    }
    connection->Tell();
}
