/*
 * Works out which entry follows one that ended or could not play, from position, count and repeat
 * mode alone.
 */
#include "core/EntryOrder.h"

EntryStep EntryAfterEnd(int32_t current, size_t count, RepeatMode repeat, bool stopAfter)
{
    const int32_t last = int32_t(count) - 1;
    const int32_t next = current >= last ? 0 : current + 1;
    if (stopAfter)
        return {next, false};
    switch (repeat) {
    case RepeatMode::Entry: return {current, true};
    case RepeatMode::Off:
        if (current >= last)
            return {current, false};
        return {next, true};
    case RepeatMode::List: break;
    }
    return {next, true};
}

EntryStep EntryAfterSkip(int32_t current, int32_t roundStart, size_t count, RepeatMode repeat)
{
    const int32_t last = int32_t(count) - 1;
    if (repeat == RepeatMode::Off && current >= last)
        return {current, false};
    const int32_t next = current >= last ? 0 : current + 1;
    // In a repeating list of 3 with roundStart 1, skips lead from 1 to 2, then to 0; from 0 the
    // next is 1 again, so play is false.
    if (next == roundStart)
        return {roundStart, false};
    return {next, true};
}
