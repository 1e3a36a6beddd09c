/*
 * Formats milliseconds by integer division, so 3725678 becomes 62:05.6, with the hour counted as
 * minutes.
 */
#include "core/TimeText.h"

#include <cstdio>

std::string TimeText(int64_t ms)
{
    if (ms < 0)
        ms = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms % 60000 / 1000), static_cast<long long>(ms % 1000 / 100));
    return text;
}
