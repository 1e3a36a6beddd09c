/*
 * Defines two audio sinks that misbehave on purpose, and the gate with which a test holds one of
 * them in its teardown. Once registered, the stuck sink blocks inside TeardownGate::Pass until
 * another thread calls Open. The gate is one object for the whole process and starts open, so a
 * test calls Close before the teardown it wants held.
 */
#include "support/GstTestSinks.h"

#include "platform/GstInit.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

namespace {

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                                            GST_STATIC_CAPS_ANY);

struct StuckSink {
    // The parent instance must come first, because GObject casts between the two types by address.
    GstBaseSink parent;
};
struct StuckSinkClass {
    GstBaseSinkClass parent;
};
G_DEFINE_TYPE(StuckSink, stuck_sink, GST_TYPE_BASE_SINK)

GstStateChangeReturn StuckChangeState(GstElement* element, GstStateChange transition)
{
    // The wait comes before the parent's handler, so the base sink has not yet done its own change
    // to NULL while the gate is shut.
    if (transition == GST_STATE_CHANGE_READY_TO_NULL)
        TeardownGate::Get().Pass();
    return GST_ELEMENT_CLASS(stuck_sink_parent_class)->change_state(element, transition);
}

GstFlowReturn Accept(GstBaseSink*, GstBuffer*)
{
    return GST_FLOW_OK;
}

void stuck_sink_class_init(StuckSinkClass* klass)
{
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Stuck sink", "Sink/Audio",
                                          "Waits in its teardown", "tests");
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    element->change_state = StuckChangeState;
    GST_BASE_SINK_CLASS(klass)->render = Accept;
}

void stuck_sink_init(StuckSink* sink)
{
    // With sync on, the base sink holds each timed buffer until its clock time instead of taking
    // data as fast as it comes.
    gst_base_sink_set_sync(GST_BASE_SINK(sink), TRUE);
}

struct FailSink {
    GstBaseSink parent;
};
struct FailSinkClass {
    GstBaseSinkClass parent;
};
G_DEFINE_TYPE(FailSink, fail_sink, GST_TYPE_BASE_SINK)

GstFlowReturn FailLater(GstBaseSink* sink, GstBuffer* buffer)
{
    // The limit is 300 * 1000000 ns: a buffer stamped 299 ms passes, one at 300 ms fails, and one
    // without a timestamp passes.
    if (!GST_BUFFER_PTS_IS_VALID(buffer) || GST_BUFFER_PTS(buffer) < kFailAtMs * GST_MSECOND)
        return GST_FLOW_OK;
    // The message tells the application through the bus; the flow return tells upstream to stop.
    GST_ELEMENT_ERROR(sink, RESOURCE, WRITE, ("the sound server went away"), (nullptr));
    return GST_FLOW_ERROR;
}

void fail_sink_class_init(FailSinkClass* klass)
{
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Failing sink", "Sink/Audio",
                                          "Loses its output while playing", "tests");
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    GST_BASE_SINK_CLASS(klass)->render = FailLater;
}

void fail_sink_init(FailSink* sink)
{
    gst_base_sink_set_sync(GST_BASE_SINK(sink), TRUE);
}

}  // namespace

void RegisterTestSinks()
{
    // GStreamer must be initialised before elements are registered. Rank NONE keeps autoplugging
    // from choosing these sinks.
    InitGstreamer();
    gst_element_register(nullptr, "quinletstucksink", GST_RANK_NONE, stuck_sink_get_type());
    gst_element_register(nullptr, "quinletfailsink", GST_RANK_NONE, fail_sink_get_type());
}

TeardownGate& TeardownGate::Get()
{
    static TeardownGate gate;
    return gate;
}

void TeardownGate::Close()
{
    std::lock_guard lock(mutex_);
    open_ = false;
    entered_ = false;
    left_ = false;
}

void TeardownGate::Open()
{
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    opened_.notify_all();
}

bool TeardownGate::Entered()
{
    std::lock_guard lock(mutex_);
    return entered_;
}

bool TeardownGate::Left()
{
    std::lock_guard lock(mutex_);
    return left_;
}

void TeardownGate::Pass()
{
    std::unique_lock lock(mutex_);
    entered_ = true;
    // The wait releases the mutex, so Open and Entered can run meanwhile. The predicate lets a
    // sink through at once if the gate is already open, and sends it back to waiting on a spurious
    // wake-up.
    opened_.wait(lock, [this] { return open_; });
    left_ = true;
}
