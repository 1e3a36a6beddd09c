#pragma once
#include "core/FileSample.h"
#include "core/LengthCache.h"
#include "core/LengthProbe.h"
#include "core/MediaHeaders.h"
#include "core/MediaTags.h"
#include "core/TagReader.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What measuring one playlist entry gave: the window shows a length in angle brackets,
// a missing file and one that cannot be opened by their two messages.
struct ProbeResult {
    enum class Kind {
        Length,      // lengthMs holds it
        Missing,     // no such file
        CannotOpen,  // there, but nothing knows its length
    };
    Kind kind = Kind::CannotOpen;
    int64_t lengthMs = 0;
    MediaTags tags;  // what the file's tags say, when they were read

    friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
};
Q_DECLARE_METATYPE(ProbeResult)

// Measures the lengths of a list of files on worker threads of its own and reports each
// on the thread that owns the prober. Headers are read first (MediaHeaders), then the tag
// reader's (length and tags); only files neither covers go to the fallback probe. A new list replaces the one being measured:
// nothing of an older generation is reported after probe() or cancel() returns.
//
//   LengthProber prober(ReadHeadTail, std::make_shared<GstLengthProbe>());
//   auto cache = std::make_shared<LengthCache>(); cache->Load(); prober.setCache(cache);
//   connect(&prober, &LengthProber::lengthKnown, ...);
//   prober.probe(paths, ++generation);
class LengthProber : public QObject {
    Q_OBJECT
public:
    // A list is measured in one burst: a worker idle this long leaves rather than waiting for
    // another.
    static constexpr int kWorkerIdleMs = 2000;
    // Reads up to head bytes from the start of the file and tail bytes from its end.
    using ReadFile = MediaHeaders::ReadBytes;

    // fallback may be null: files the headers do not cover then cannot be opened.
    LengthProber(ReadFile read, std::shared_ptr<LengthProbe> fallback, int threads = 4,
                 QObject* parent = nullptr);
    ~LengthProber() override;
    LengthProber(const LengthProber&) = delete;
    LengthProber& operator=(const LengthProber&) = delete;

    // Starts measuring paths, dropping whatever is still pending. Results come as
    // lengthKnown(generation, index, result), one per path in no set order, then
    // finished(generation); an empty list reports finished alone.
    void probe(const std::vector<std::string>& paths, uint64_t generation);
    // Drops all pending work; nothing more is reported for the current list.
    void cancel();

    // Keeps what the tag reader and the fallback measure, and answers from it for files that
    // have not changed; saved off this thread when a list is finished. Set before probing.
    void setCache(std::shared_ptr<LengthCache> cache) { cache_ = std::move(cache); }

    // Reads the lengths and tags of the formats with tags (MP3, FLAC, Ogg, MP4...) before
    // the fallback; none: those go to the fallback. Set before probing.
    void setTagReader(std::shared_ptr<TagReader> tags) { tags_ = std::move(tags); }

    // Off: files neither the headers nor the tag reader measure are not given to the fallback
    // (for a list that wants the tags alone); they report CannotOpen. On by default.
    void setFallbackUsed(bool used) { fallbackUsed_ = used; }

    // Measures one file on the calling thread.
    ProbeResult measure(const std::string& path) const;

signals:
    void lengthKnown(quint64 generation, int index, ProbeResult result);
    void finished(quint64 generation);

private:
    struct Job;
    struct Batch;
    void Deliver(const std::shared_ptr<Job>& job, const std::shared_ptr<Batch>& batch);

    ReadFile read_;
    std::shared_ptr<LengthProbe> fallback_;
    std::shared_ptr<LengthCache> cache_;
    std::shared_ptr<TagReader> tags_;
    std::atomic<bool> fallbackUsed_{true};
    QThreadPool pool_;
    // Counts probe() and cancel() calls; workers stop on a job of an older count.
    std::shared_ptr<std::atomic<uint64_t>> current_;
};
