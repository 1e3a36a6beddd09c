#include "core/LengthProber.h"

#include "core/MediaHeaders.h"
#include "core/MediaHeadersLength.h"
#include "core/StreamUrl.h"
#include "core/Turns.h"

#include <QElapsedTimer>

#include <utility>

namespace {

// Workers take this many entries at a time from the shared list.
constexpr size_t kTake = 16;
// Results go to the owner's thread in groups; a group waits at most this long, so that a
// slow fallback does not hold back the results before it.
constexpr qint64 kGroupMs = 20;
constexpr size_t kGroupSize = 64;

}  // namespace

struct LengthProber::Job {
    uint64_t ticket = 0;
    uint64_t generation = 0;
    std::vector<std::string> paths;
    std::atomic<size_t> next{0};  // the first entry no worker has taken yet
    size_t delivered = 0;         // owner's thread only
};

struct LengthProber::Batch {
    std::vector<std::pair<int, ProbeResult>> results;
};

LengthProber::LengthProber(ReadFile read, std::shared_ptr<LengthProbe> fallback, int threads,
                           QObject* parent)
    : QObject(parent), read_(std::move(read)), fallback_(std::move(fallback)),
      current_(std::make_shared<std::atomic<uint64_t>>(0))
{
    qRegisterMetaType<ProbeResult>();
    pool_.setMaxThreadCount(std::max(threads, 1));
    pool_.setExpiryTimeout(kWorkerIdleMs);
}

LengthProber::~LengthProber()
{
    cancel();
    pool_.waitForDone();
}

void LengthProber::cancel()
{
    ++*current_;
    pool_.clear();
}

void LengthProber::probe(const std::vector<std::string>& paths, uint64_t generation)
{
    cancel();
    auto job = std::make_shared<Job>();
    job->ticket = current_->load();
    job->generation = generation;
    job->paths = paths;
    if (paths.empty()) {
        Later(this, [this, job] {
            if (current_->load() == job->ticket)
                emit finished(job->generation);
        });
        return;
    }
    const size_t workers = std::min<size_t>(size_t(pool_.maxThreadCount()),
                                            (paths.size() + kTake - 1) / kTake);
    for (size_t w = 0; w < workers; ++w) {
        pool_.start([this, job] {
            auto batch = std::make_shared<Batch>();
            QElapsedTimer sinceSent;
            sinceSent.start();
            auto send = [&] {
                if (batch->results.empty())
                    return;
                Later(this, [this, job, batch] { Deliver(job, batch); });
                batch = std::make_shared<Batch>();
                sinceSent.restart();
            };
            const size_t count = job->paths.size();
            for (;;) {
                const size_t begin = job->next.fetch_add(kTake);
                if (begin >= count)
                    break;
                for (size_t i = begin; i < std::min(begin + kTake, count); ++i) {
                    if (current_->load() != job->ticket)
                        return;
                    batch->results.emplace_back(int(i), measure(job->paths[i]));
                    if (batch->results.size() >= kGroupSize || sinceSent.elapsed() >= kGroupMs)
                        send();
                }
            }
            send();
        });
    }
}

void LengthProber::Deliver(const std::shared_ptr<Job>& job, const std::shared_ptr<Batch>& batch)
{
    for (const auto& [index, result] : batch->results) {
        // A slot may have started another list or cancelled this one.
        if (current_->load() != job->ticket)
            return;
        emit lengthKnown(job->generation, index, result);
        ++job->delivered;
    }
    if (job->delivered == job->paths.size() && current_->load() == job->ticket) {
        if (cache_)
            QThreadPool::globalInstance()->start([cache = cache_] { cache->Save(); });
        emit finished(job->generation);
    }
}

ProbeResult LengthProber::measure(const std::string& path) const
{
    // A stream is never opened for its length: the fall-back would wait on the network.
    if (IsStreamUrl(path))
        return {ProbeResult::Kind::CannotOpen, 0, {}};
    const FileRead read = MediaHeaders::ReadForLength(read_, path);
    if (read.status == FileRead::Status::Missing)
        return {ProbeResult::Kind::Missing, 0, {}};
    if (read.status != FileRead::Status::Ok)
        return {ProbeResult::Kind::CannotOpen, 0, {}};
    if (const auto ms = MediaHeaders::LengthMs(read.sample))
        return {ProbeResult::Kind::Length, *ms, {}};
    const LengthCache::Key key{path, read.sample.size, read.sample.modifiedNs};
    std::optional<LengthCache::Found> cached;
    if (cache_) {
        cached = cache_->Lookup(key);
        // A length kept before its tags were read (by an older cache, or without a reader)
        // still wants them.
        if (cached && (cached->tags || !tags_))
            return {ProbeResult::Kind::Length, cached->lengthMs, cached->tags.value_or(MediaTags())};
    }
    std::optional<MediaTags> tags;
    std::optional<int64_t> ms;
    if (tags_) {
        if (auto tagged = tags_->read(path)) {
            tags = std::move(tagged->tags);
            // A length of 0 is a file too short or a header that does not say: the fallback
            // decides.
            if (tagged->lengthMs && *tagged->lengthMs > 0 && *tagged->lengthMs <= MediaHeaders::kMaxLengthMs)
                ms = tagged->lengthMs;
        } else {
            tags = MediaTags();  // read, and there are none
        }
    }
    if (!ms && cached)
        ms = cached->lengthMs;
    if (!ms && fallback_ && fallbackUsed_)
        ms = fallback_->probe(path);
    if (!ms)
        return {ProbeResult::Kind::CannotOpen, 0, tags.value_or(MediaTags())};
    if (cache_)
        cache_->Store(key, *ms, tags);
    return {ProbeResult::Kind::Length, *ms, tags.value_or(MediaTags())};
}
