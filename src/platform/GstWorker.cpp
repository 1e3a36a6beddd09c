#include "platform/GstWorker.h"

#include "core/Turns.h"

#include <utility>

std::shared_ptr<GstWorker> GstWorker::Make()
{
    std::shared_ptr<GstWorker> worker(new GstWorker);
    worker->thread_ = std::thread([self = worker] { self->Run(); });
    return worker;
}

GstWorker::~GstWorker()
{
    // Only the thread itself drops the last reference once it has been let go.
    if (thread_.joinable())
        thread_.detach();
}

void GstWorker::Post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void GstWorker::Arm(Clock::time_point when, std::function<void()> late)
{
    std::lock_guard lock(mutex_);
    lateAt_ = when;
    late_ = std::move(late);
}

void GstWorker::Disarm()
{
    std::lock_guard lock(mutex_);
    late_ = nullptr;
}

bool GstWorker::Finish()
{
    std::unique_lock lock(mutex_);
    if (!thread_.joinable())
        return true;
    finishing_ = true;
    wake_.notify_all();
    const bool ended = wake_.wait_for(lock, std::chrono::milliseconds(kJoinMs), [this] { return ended_; });
    std::thread thread = std::move(thread_);
    lock.unlock();
    // A job stuck in an element's teardown keeps its thread; the module is never unloaded,
    // so the thread may finish whenever the element lets it.
    if (ended)
        thread.join();
    else
        thread.detach();
    return ended;
}

void GstWorker::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!jobs_.empty()) {
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;  // what it holds goes on this thread, outside the lock
            lock.lock();
            continue;
        }
        if (late_ && Clock::now() >= lateAt_) {
            std::function<void()> late = std::move(late_);
            late_ = nullptr;
            lock.unlock();
            late();
            late = nullptr;
            lock.lock();
            continue;
        }
        if (finishing_)
            break;
        if (late_)
            wake_.wait_until(lock, lateAt_);
        else
            wake_.wait(lock);
    }
    std::function<void()> late = std::move(late_);
    late_ = nullptr;
    ended_ = true;
    lock.unlock();
    wake_.notify_all();
}

void GstOutbox::Tell(std::function<void()> step)
{
    std::lock_guard lock(mutex_);
    if (context_)
        Later(context_, std::move(step));
}

void GstOutbox::Close()
{
    std::lock_guard lock(mutex_);
    context_ = nullptr;
}
