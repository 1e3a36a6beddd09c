#pragma once
#include "core/LengthProbe.h"

// Lengths from GStreamer's discoverer: the file is demuxed and prerolled into fake sinks,
// so no audio device or sound-server stream is ever opened. Each call has its own
// discoverer, so calls from several threads run side by side.
class GstLengthProbe : public LengthProbe {
public:
    // The longest one file is looked at.
    static constexpr int kTimeoutMs = 5000;

    GstLengthProbe();
    std::optional<int64_t> probe(const std::string& path) override;
};
