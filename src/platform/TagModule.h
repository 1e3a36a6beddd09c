#pragma once
#include "core/TagReader.h"

#include <memory>

// TagLib, in a module of its own: the lengths and tags of the formats that carry tags. It is
// loaded by the prober's worker that first needs it, so that neither the start nor a player
// of plain waves maps it. The number below tells a stale module.
struct TagModule {
    static constexpr int kVersion = 1;

    int version;
    std::unique_ptr<TagReader> (*makeTagReader)();
};

#define QUINLET_TAG_ENTRY "QuinletTagModule"
extern "C" const TagModule* QuinletTagModule();
#define QUINLET_TAG_FILE "quinlet-taglib.so"
