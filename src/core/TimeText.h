#pragma once
#include <cstdint>
#include <string>

// A duration as mm:ss.t: at least two digits of minutes, no hours; tenths are truncated
// and the period is fixed. Negative values give "00:00.0".
std::string TimeText(int64_t ms);
