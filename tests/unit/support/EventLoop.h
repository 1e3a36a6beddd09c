#pragma once
#include <functional>

// Runs the event loop until the condition holds or timeoutMs have passed; false on the
// time-out. Generous bounds suit a loaded machine.
bool RunUntil(const std::function<bool()>& condition, int timeoutMs);

// The real media back end's sinks for tests: video always to a clocked fakesink (no display
// is needed), audio to the sound server when one is reachable, as under test.sh, and to a
// clocked fakesink otherwise.
void UseTestSinks();
