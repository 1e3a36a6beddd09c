#pragma once
#include <condition_variable>
#include <mutex>

// Audio sinks for the tests of the GStreamer stream, named in GstSinks::audio once
// RegisterTestSinks has run:
// - "quinletstucksink" plays like a clocked fakesink, but its change to NULL waits until
//   the gate opens, as a sink stuck on a sound server that no longer answers;
// - "quinletfailsink" posts a resource error from the sink once it plays past kFailAtMs,
//   as a sink whose sound server went away.
void RegisterTestSinks();

constexpr int kFailAtMs = 300;

// Holds a stuck sink's teardown until Open.
class TeardownGate {
public:
    static TeardownGate& Get();
    // Closes the gate for the next teardown and forgets what was seen.
    void Close();
    void Open();
    bool Entered();  // a teardown is waiting, or has waited
    bool Left();     // it went on
    // From the sink's change to NULL.
    void Pass();

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
    bool entered_ = false;
    bool left_ = false;
};
