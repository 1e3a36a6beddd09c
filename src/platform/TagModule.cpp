// The entry of the TagLib module.
#include "platform/TagModule.h"

#include "platform/TagLibReader.h"

namespace {

std::unique_ptr<TagReader> MakeTagReader()
{
    return std::make_unique<TagLibReader>();
}

const TagModule kModule{TagModule::kVersion, MakeTagReader};

} // namespace

// C linkage keeps the exported name equal to QUINLET_TAG_ENTRY. The returned object is static, so
// callers must not free it.
extern "C" __attribute__((visibility("default"))) const TagModule* QuinletTagModule()
{
    return &kModule;
}
