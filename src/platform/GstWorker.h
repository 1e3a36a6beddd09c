#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A thread of its own that runs jobs in their order: GStreamer's state changes and teardowns
// may block for as long as an element likes, so they run here and never on the GUI thread.
// The thread keeps the worker alive, so a job may post the next one from any thread.
class GstWorker : public std::enable_shared_from_this<GstWorker> {
public:
    using Clock = std::chrono::steady_clock;
    // The longest Finish waits for the jobs still queued; then the thread finishes alone.
    static constexpr int kJoinMs = 2000;

    static std::shared_ptr<GstWorker> Make();
    ~GstWorker();
    GstWorker(const GstWorker&) = delete;
    GstWorker& operator=(const GstWorker&) = delete;

    // From any thread; a job posted after Finish still runs if the thread has not ended.
    void Post(std::function<void()> job);
    // From a job: runs late once at when, unless disarmed or armed again first.
    void Arm(Clock::time_point when, std::function<void()> late);
    void Disarm();
    // Runs what is queued, then ends the thread; returns within kJoinMs whatever the jobs do.
    // False when the thread was let go.
    bool Finish();

private:
    GstWorker() = default;
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::function<void()> late_;
    Clock::time_point lateAt_{};
    bool finishing_ = false;
    bool ended_ = false;
    std::thread thread_;
};

class QObject;

// Where a worker's outcomes go: the GUI thread's event loop, through a context object of the
// owner's, until the owner closes it. Closed, nothing more is posted, so the context may go.
class GstOutbox {
public:
    explicit GstOutbox(QObject* context) : context_(context) {}
    // From any thread: runs step from the context's event loop, unless closed by then.
    void Tell(std::function<void()> step);
    void Close();

private:
    std::mutex mutex_;
    QObject* context_;
};
