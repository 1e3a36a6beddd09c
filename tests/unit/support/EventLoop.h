#pragma once
#include <functional>

// Runs the event loop until the condition holds or timeoutMs have passed; false on the
// time-out. Generous bounds suit a loaded machine.
bool RunUntil(const std::function<bool()>& condition, int timeoutMs);
