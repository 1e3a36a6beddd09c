/*
 * Each Check takes a new generation number, posts a preroll to the worker and gets the answer back
 * through the outbox, where it is delivered only if that number is still current. A later Check, a
 * Cancel or the destructor raises the number, which makes a waiting preroll give up. generation_
 * is the caller's own count, and Shared::generation is the copy the worker reads.
 */
#include "platform/GstFileCheck.h"

#include "core/StreamUrl.h"

#include "platform/GstInit.h"
#include "platform/GstPlaybin.h"
#include "platform/GstWorker.h"

#include <QObject>

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>

namespace {

// How often a preroll under way looks whether it is still wanted.
constexpr GstClockTime kSlice = 50 * GST_MSECOND;

}  // namespace

// Owned by the check and by each posted job together, so a job can still read generation once the
// check has let go.
struct GstFileCheck::Shared {
    explicit Shared(QObject* context) : outbox(context) {}
    std::atomic<uint64_t> generation{0};
    GstOutbox outbox;
};

namespace {

// On the worker: prerolls the file and answers; nullopt when a later check or a cancel came
// first.
std::optional<FileCheck::Result> Preroll(const std::string& path,
                                         const std::atomic<uint64_t>& generation, uint64_t gen)
{
    FileCheck::Result result;
    std::error_code missing;
    if (!IsStreamUrl(path) && !std::filesystem::is_regular_file(path, missing)) {
        result.why = "the file does not exist";
        return result;
    }
    InitGstreamer();
    GstElement* playbin = MakePlaybin(path, "fakesink", "fakesink");
    if (!playbin) {
        result.why = "GStreamer's playbin is not installed";
        return result;
    }
    GstElement* pipeline = GST_ELEMENT(gst_object_ref_sink(playbin));
    GstBus* bus = gst_element_get_bus(pipeline);
    bool wanted = true;
    bool done = false;
    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_ASYNC) {
        // Failed at once, or prerolled at once; an error says which.
        done = true;
        if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            result.why = ErrorText(message);
            gst_message_unref(message);
        } else {
            // A timeout of 0 reads the present state without waiting. A live source sends no
            // preroll but stands in PAUSED, so it counts as playable.
            GstState state = GST_STATE_NULL;
            gst_element_get_state(pipeline, &state, nullptr, 0);
            result.plays = state == GST_STATE_PAUSED;
            if (!result.plays)
                result.why = "the file cannot be played";
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GstFileCheck::kOpenTimeoutMs);
    while (!done) {
        // Looked at once per slice, so a check no longer wanted holds the worker some 50 ms more,
        // not until the deadline.
        if (generation != gen) {
            wanted = false;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.why = "the file did not become ready in time";
            break;
        }
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, kSlice, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
        if (!message)
            continue;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            result.why = ErrorText(message);
            done = true;
        } else if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline)) {
            // Only the pipeline's own ASYNC_DONE counts; one from an element inside it is dropped
            // and the wait goes on.
            result.plays = true;
            done = true;
        }
        gst_message_unref(message);
    }
    if (result.plays) {
        gint64 duration = 0;
        if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
            result.lengthMs = duration / gint64(GST_MSECOND);
        gint streams = 0;
        g_object_get(pipeline, "n-video", &streams, nullptr);
        result.video = streams > 0;
    }
    // Reached by every outcome, a timeout and a cancel included: an element has to be in NULL
    // before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    if (!wanted)
        return std::nullopt;
    return result;
}

}  // namespace

GstFileCheck::GstFileCheck()
    : context_(std::make_unique<QObject>()), worker_(GstWorker::Make()),
      shared_(std::make_shared<Shared>(context_.get()))
{
}

GstFileCheck::~GstFileCheck()
{
    shared_->outbox.Close();
    // Raised before Finish, so a preroll still waiting stops at its next slice.
    shared_->generation = ++generation_;
    worker_->Finish();
}

void GstFileCheck::Check(const std::string& path, std::function<void(const Result&)> done)
{
    shared_->generation = ++generation_;
    done_ = std::move(done);
    worker_->Post([this, shared = shared_, gen = generation_, path] {
        // A job that waited in the queue may be out of date already; then no pipeline is built for
        // it.
        if (shared->generation != gen)
            return;
        std::optional<Result> result = Preroll(path, shared->generation, gen);
        if (!result)
            return;
        shared->outbox.Tell([this, gen, result = *result] {
            // Asked again here, since a Check or Cancel can come between the worker's answer and
            // its delivery. The job touches this and generation_ nowhere else.
            if (gen != generation_ || !done_)
                return;
            // Emptied before the call, so done may start another Check without its new callback
            // being wiped afterwards.
            std::function<void(const Result&)> done = std::move(done_);
            done_ = nullptr;
            done(result);
        });
    });
}

void GstFileCheck::Cancel()
{
    shared_->generation = ++generation_;
    done_ = nullptr;
}
