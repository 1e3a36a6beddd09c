#pragma once
#include "core/MediaStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QObject;
class GstWorker;

// Whether a file plays, found by prerolling it once into fakesinks on a worker thread of the
// check's own; the length is the pipeline's (for some formats an estimate).
class GstFileCheck : public FileCheck {
public:
    // The longest one file may take to preroll.
    static constexpr int kOpenTimeoutMs = 5000;

    GstFileCheck();
    ~GstFileCheck() override;
    GstFileCheck(const GstFileCheck&) = delete;
    GstFileCheck& operator=(const GstFileCheck&) = delete;

    void Check(const std::string& path, std::function<void(const Result& result)> done) override;
    void Cancel() override;

    struct Shared;

private:
    std::unique_ptr<QObject> context_;
    std::shared_ptr<GstWorker> worker_;
    std::shared_ptr<Shared> shared_;
    std::function<void(const Result&)> done_;
    uint64_t generation_ = 0;
};
