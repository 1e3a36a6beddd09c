#pragma once
#include "core/Settings.h"

#include <cstddef>
#include <cstdint>

// Where the end of an entry leads: the entry that becomes current, and whether it plays.
struct EntryStep {
    int32_t entry = 0;
    bool play = false;
    bool operator==(const EntryStep&) const = default;
};

// The end of entry `current` in a list of `count` entries (count > 0), under a repeat mode;
// stopAfter stops on the next entry, as a Stop there would.
EntryStep EntryAfterEnd(int32_t current, size_t count, RepeatMode repeat, bool stopAfter);

// An entry that cannot play gives way to the one after it in list order; play is false where
// the skipping stops: at the entry the round began on once the list has gone round, or on
// the last entry when the list does not repeat.
EntryStep EntryAfterSkip(int32_t current, int32_t roundStart, size_t count, RepeatMode repeat);
