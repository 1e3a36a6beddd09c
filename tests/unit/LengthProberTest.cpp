/*
 * Runs LengthProber on files in temporary folders and checks the two ways in: measure(), which
 * returns one result directly, and probe(), which works through a list on worker threads and
 * reports by signals while the event loop runs. A file is settled by the cache, by its headers, by
 * the tag reader or by the fallback, and the fakes for the last two note the names they were asked
 * for, so the tests can tell which source answered. Generation numbers keep the reports of an
 * interrupted list apart from those of the next one.
 */
#include "core/LengthProber.h"
#include "core/MediaHeadersLength.h"
#include "platform/FileHeadTail.h"
#include "support/MediaTagsPrinter.h"
#include "support/CoreApplication.h"
#include "support/EventLoop.h"
#include "support/MediaBytes.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The prober on real files read by the real reader, with a fake fallback where it matters.

// A result in a failed expectation: its kind, length and tags.
void PrintTo(const ProbeResult& result, std::ostream* out)
{
    *out << "{kind " << int(result.kind) << ", " << result.lengthMs << " ms, ";
    PrintTo(result.tags, out);
    *out << '}';
}

namespace {

using Kind = ProbeResult::Kind;

// Every report of one prober, in the order they came.
struct Reports {
    struct Report {
        uint64_t generation;
        int index;
        ProbeResult result;
    };
    std::vector<Report> lengths;
    std::vector<uint64_t> finished;
    size_t lengthsAtFinish = 0;
    bool offThread = false;

    // The connections have no receiver object, so each lambda runs directly on the thread that
    // emits the signal. That is what makes the thread check meaningful. The lambdas hold this, so
    // the object must not move once it is attached.
    void Attach(LengthProber& prober)
    {
        QObject::connect(&prober, &LengthProber::lengthKnown, [this](quint64 g, int i, ProbeResult r) {
            offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            lengths.push_back({g, i, r});
        });
        QObject::connect(&prober, &LengthProber::finished, [this](quint64 g) {
            finished.push_back(g);
            // The count is frozen when finished arrives, so a length that came later shows up as a
            // difference from the final size.
            lengthsAtFinish = lengths.size();
        });
    }
    size_t Count(uint64_t generation) const
    {
        size_t n = 0;
        for (const Report& r : lengths)
            n += r.generation == generation;
        return n;
    }
};

// A reader that counts its calls and takes a millisecond for each, so that a list is
// still being measured when a test interrupts it.
struct SlowReader {
    // The counter is shared because the prober holds its own copy of the function while the test
    // goes on reading the count, and atomic because several workers add to it at once.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    LengthProber::ReadFile Function() const
    {
        return [calls = calls](const std::string& path, size_t head, size_t tail) {
            ++*calls;
            QThread::msleep(1);
            return ReadHeadTail(path, head, tail);
        };
    }
};

// A fallback that knows every .mp3 as 1234 ms and notes what it was asked.
class FakeProbe : public LengthProbe {
public:
    // Workers may call this at the same time, hence the lock around the set. Only the name after
    // the last slash is noted; without a slash, rfind gives npos, and npos + 1 wraps to 0, which
    // takes the whole path.
    std::optional<int64_t> probe(const std::string& path) override
    {
        std::lock_guard lock(mutex_);
        asked_.insert(path.substr(path.rfind('/') + 1));
        if (path.size() > 4 && path.substr(path.size() - 4) == ".mp3")
            return 1234;
        return std::nullopt;
    }
    std::set<std::string> Asked()
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    std::mutex mutex_;
    std::set<std::string> asked_;
};

// The thousand wave files are written once for the suite and shared by its tests, which must
// therefore leave them unchanged. Extra files that a test writes into dir_ also stay until the
// suite ends, so their names must not collide.
class LengthProberTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureCoreApplication();
        dir_ = new TempDir;
        // Mono 8-bit at 8 kHz: eight bytes a millisecond; entry i lasts 1 + i % 200 ms.
        for (int i = 0; i < kWaves; ++i)
            waves_.push_back(dir_->Write("w/" + std::to_string(i) + ".wav",
                                         WavBytes({.channels = 1, .rate = 8000, .bits = 8,
                                                   .frames = uint32_t(8 * WaveMs(i))})));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
        waves_.clear();
    }
    // Entry 5 lasts 6 ms, which is 48 frames in the file. Neighbouring entries differ in length,
    // so a result reported under the wrong index is noticed.
    static int64_t WaveMs(int i) { return 1 + i % 200; }

    static constexpr int kWaves = 1000;
    static inline TempDir* dir_ = nullptr;
    static inline std::vector<std::string> waves_;
};

TEST_F(LengthProberTest, ReportsEveryEntryOnceWithItsIndexThenFinishes)
{
    LengthProber prober(ReadHeadTail, nullptr);
    Reports reports;
    reports.Attach(prober);
    prober.probe(waves_, 7);
    ASSERT_TRUE(RunUntil([&] { return !reports.finished.empty(); }, 30000));
    // The condition is never true, so this just runs the event loop for 50 ms and lets a late or
    // repeated signal arrive.
    RunUntil([] { return false; }, 50);  // nothing more may follow

    EXPECT_EQ(reports.finished, std::vector<uint64_t>{7});
    EXPECT_EQ(reports.lengthsAtFinish, size_t(kWaves)) << "finished came before the last length";
    ASSERT_EQ(reports.lengths.size(), size_t(kWaves));
    EXPECT_FALSE(reports.offThread) << "a length was reported on a worker thread";
    std::map<int, ProbeResult> byIndex;
    // Workers may finish in any order, so the results are gathered by index; emplace refuses an
    // index it already holds, which exposes a double report.
    for (const auto& r : reports.lengths) {
        EXPECT_EQ(r.generation, 7u);
        EXPECT_TRUE(byIndex.emplace(r.index, r.result).second) << "index " << r.index << " twice";
    }
    for (int i = 0; i < kWaves; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(byIndex.count(i), 1u);
        EXPECT_EQ(byIndex[i], (ProbeResult{Kind::Length, WaveMs(i), {}}));
    }
}

TEST_F(LengthProberTest, AnInterruptedListReportsNothingMore)
{
    const std::vector<std::string> next(waves_.begin(), waves_.begin() + 50);
    const struct {
        const char* how;
        bool withNewList;
    } cases[] = {{"cancel", false}, {"new list", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        SlowReader reader;
        LengthProber prober(reader.Function(), nullptr, 4);
        Reports reports;
        reports.Attach(prober);
        size_t reportedBefore = 0;
        int callsAtInterrupt = 0;
        // This slot is connected after the one in Attach, and Qt calls slots in the order of
        // connection, so Count(1) already includes the current report. The interruption comes at
        // exactly the tenth.
        QObject::connect(&prober, &LengthProber::lengthKnown, [&](quint64 g, int, ProbeResult) {
            if (g != 1 || reports.Count(1) != 10)
                return;
            // From inside a slot, as a window would on a new list.
            callsAtInterrupt = *reader.calls;
            if (c.withNewList)
                prober.probe(next, 2);
            else
                prober.cancel();
            // Set only after the interruption, this doubles as the sign for the loop below that it
            // has happened.
            reportedBefore = reports.lengths.size();
        });
        prober.probe(waves_, 1);
        ASSERT_TRUE(RunUntil([&] { return reportedBefore > 0; }, 30000));
        if (c.withNewList) {
            ASSERT_TRUE(RunUntil([&] { return !reports.finished.empty(); }, 30000));
        }
        // Gives results that were already measured, or on their way to this thread, the time to
        // arrive if they were not dropped.
        RunUntil([] { return false; }, 300);

        // The count must stay at ten even though workers may have measured more by then: a result
        // that was ready but not yet reported counts as interrupted too.
        EXPECT_EQ(reports.Count(1), 10u) << "the old list went on reporting";
        EXPECT_EQ(std::count(reports.finished.begin(), reports.finished.end(), 1u), 0);
        if (c.withNewList) {
            EXPECT_EQ(reports.Count(2), next.size());
            EXPECT_EQ(reports.finished, std::vector<uint64_t>{2});
        }
        // Workers stop within the entry each had in hand, besides the new list's reads.
        const int extra = c.withNewList ? int(next.size()) : 0;
        // With a new list the bound is the count at the interruption plus 4 for the workers plus
        // 50, one read for each wave of the new list.
        EXPECT_LE(*reader.calls, callsAtInterrupt + 4 + extra) << "the old list was read on";
        // If all thousand had been read by then, the bound above would hold without any worker
        // having stopped.
        EXPECT_LT(callsAtInterrupt, kWaves) << "the list was over before the interruption";
    }
}

TEST_F(LengthProberTest, TellsMissingFilesFromFilesNothingKnows)
{
    // Opening a pipe for reading normally blocks until somebody opens it for writing, so a reader
    // that did so would hang a worker and the list would never finish.
    const std::string fifo = dir_->File("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir_->File("w");
    auto probe = std::make_shared<FakeProbe>();
    const struct {
        std::string path;
        ProbeResult result;
    } cases[] = {
        {waves_[5], {Kind::Length, WaveMs(5), {}}},
        {dir_->File("gone.wav"), {Kind::Missing, 0, {}}},
        {"", {Kind::Missing, 0, {}}},
        {folder, {Kind::Missing, 0, {}}},
        {dir_->Write("garbage.wav", std::string(5000, 'x')), {Kind::CannotOpen, 0, {}}},
        {dir_->Write("empty.mid", ""), {Kind::CannotOpen, 0, {}}},
        {fifo, {Kind::CannotOpen, 0, {}}},  // at once, without a writer
        {dir_->Write("song.mp3", "ID3 and what follows"), {Kind::Length, 1234, {}}},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases)
        paths.push_back(c.path);
    LengthProber prober(ReadHeadTail, probe);
    Reports reports;
    reports.Attach(prober);
    prober.probe(paths, 3);
    ASSERT_TRUE(RunUntil([&] { return !reports.finished.empty(); }, 10000)) << "a file held it up";
    ASSERT_EQ(reports.lengths.size(), std::size(cases));
    // Reports may come in another order than the paths, so each is matched to its case by its
    // index.
    for (const auto& r : reports.lengths) {
        SCOPED_TRACE(cases[r.index].path);
        EXPECT_EQ(r.result, cases[r.index].result);
    }
    // Only files that were read and not known by their headers go to the fallback.
    EXPECT_EQ(probe->Asked(), (std::set<std::string>{"garbage.wav", "empty.mid", "song.mp3"}));
}

TEST_F(LengthProberTest, ReadsAMidiFileWholeWhenItIsLongerThanTheHead)
{
    // 100 000 notes a tick apart, about 400 KB: 99 999 ticks at 120 bpm and 480 a quarter.
    MidiTrack track;
    // Only the first event carries the status byte 0x90; the others rely on MIDI running status
    // and hold just the note and its velocity.
    track.Raw(0, "\x90\x3C\x64");
    for (int i = 1; i < 100000; ++i)
        track.Raw(1, "\x3C\x64");
    track.End(0);
    const std::string path = dir_->Write("long.mid", MidiBytes(0, 480, {track}));
    LengthProber prober(ReadHeadTail, nullptr);
    // A quarter lasts 500 ms at 120 bpm, so 99 999 ticks / 480 * 500 ms = 104 165.6 ms, cut to
    // 104165. A total taken from the head alone would be shorter.
    EXPECT_EQ(prober.measure(path), (ProbeResult{Kind::Length, 104165, {}}));
}

TEST_F(LengthProberTest, TheCacheAnswersForUnchangedFilesAndKeepsWhatTheFallbackMeasured)
{
    TempDir cacheDir;
    const std::string mp3 = dir_->Write("cached.mp3", "not really MPEG audio");
    const std::string changed = dir_->Write("changed.mp3", "also not");
    const std::string fresh = dir_->Write("fresh.mp3", "nor this");
    // Asking for no head and no tail still yields the size and the modification time, which is all
    // the cache key needs.
    const FileRead mp3Read = ReadHeadTail(mp3, 0, 0);
    const FileRead changedRead = ReadHeadTail(changed, 0, 0);
    auto cache = std::make_shared<LengthCache>(QString::fromStdString(cacheDir.File("lengths")));
    cache->Store({mp3, mp3Read.sample.size, mp3Read.sample.modifiedNs}, 99000);
    // The size is one too large, so the entry stands for an older state of the file: the 98000
    // must not be returned, and the fallback's 1234 takes its place.
    cache->Store({changed, changedRead.sample.size + 1, changedRead.sample.modifiedNs}, 98000);
    auto probe = std::make_shared<FakeProbe>();
    LengthProber prober(ReadHeadTail, probe);
    prober.setCache(cache);
    EXPECT_EQ(prober.measure(mp3), (ProbeResult{Kind::Length, 99000, {}}));
    EXPECT_EQ(prober.measure(changed), (ProbeResult{Kind::Length, 1234, {}}));
    EXPECT_EQ(probe->Asked(), std::set<std::string>{"changed.mp3"});

    // A finished list saves what was measured.
    Reports reports;
    reports.Attach(prober);
    prober.probe({fresh}, 4);
    ASSERT_TRUE(RunUntil([&] { return !reports.finished.empty(); }, 5000));
    const FileRead freshRead = ReadHeadTail(fresh, 0, 0);
    LengthCache saved(QString::fromStdString(cacheDir.File("lengths")));
    // The save need not be complete when finished arrives, so the file is loaded again on each
    // turn until the new entry appears.
    ASSERT_TRUE(RunUntil([&] {
        saved.Load();
        return saved.Find({fresh, freshRead.sample.size, freshRead.sample.modifiedNs}).has_value();
    }, 5000)) << "the cache was not saved";
    EXPECT_EQ(saved.Find({fresh, freshRead.sample.size, freshRead.sample.modifiedNs}), 1234);
    // This file was measured by measure() before the list began; its result sat in the same cache
    // and went to disk with the list's save.
    EXPECT_EQ(saved.Find({changed, changedRead.sample.size, changedRead.sample.modifiedNs}), 1234);
}

TEST_F(LengthProberTest, AnEmptyListOnlyFinishes)
{
    LengthProber prober(ReadHeadTail, nullptr);
    Reports reports;
    reports.Attach(prober);
    prober.probe({}, 9);
    // The signal has to wait for the event loop, so a caller can finish its own work after probe()
    // before it hears of the end.
    EXPECT_TRUE(reports.finished.empty()) << "finished came inside probe()";
    ASSERT_TRUE(RunUntil([&] { return !reports.finished.empty(); }, 5000));
    EXPECT_EQ(reports.finished, std::vector<uint64_t>{9});
    EXPECT_TRUE(reports.lengths.empty());
}

TEST_F(LengthProberTest, DestroyedWhileMeasuringStopsItsWorkers)
{
    SlowReader reader;
    {
        LengthProber prober(reader.Function(), nullptr, 4);
        prober.probe(waves_, 1);
        // Twenty reads show that the workers are busy, while most of the thousand entries are
        // still to come when the prober is destroyed.
        ASSERT_TRUE(RunUntil([&] { return *reader.calls >= 20; }, 10000));
    }
    // Read after the destructor has returned. A worker still running then would raise the count
    // during the next 200 ms.
    const int callsAtEnd = *reader.calls;
    RunUntil([] { return false; }, 200);
    EXPECT_EQ(*reader.calls, callsAtEnd) << "a worker outlived its prober";
    EXPECT_LT(callsAtEnd, kWaves);
}

}  // namespace

namespace {

// A tag reader that knows files by name and notes what it was asked.
class FakeTagReader : public TagReader {
public:
    std::map<std::string, Read> known;
    // nullopt means that the reader knows nothing of the file, which differs from a Read that has
    // tags but no length.
    std::optional<Read> read(const std::string& path) override
    {
        const std::string name = path.substr(path.rfind('/') + 1);
        std::lock_guard lock(mutex_);
        asked_.insert(name);
        const auto it = known.find(name);
        return it == known.end() ? std::nullopt : std::optional<Read>(it->second);
    }
    std::optional<EmbeddedPicture> picture(const std::string&) override { return std::nullopt; }
    std::set<std::string> Asked()
    {
        std::lock_guard lock(mutex_);
        // Taking the set also empties it, so each call shows only the names asked for since the
        // one before. FakeProbe::Asked() keeps its names instead.
        return std::exchange(asked_, {});
    }

private:
    std::mutex mutex_;
    std::set<std::string> asked_;
};

}  // namespace

TEST_F(LengthProberTest, TheTagReaderComesBeforeTheFallbackAndTheCacheKeepsItsTags)
{
    TempDir files;
    const MediaTags song{"Song", "Band", "Record", 3};
    const MediaTags huge{"Huge", "", "", 0};
    auto tags = std::make_shared<FakeTagReader>();
    // The lengths cover a usable one, one just past the limit, zero and none at all. bare.mp3 is
    // left out so that the reader has no answer for it.
    tags->known = {{"song.mp3", {3000, song}},
                   {"huge.mp3", {MediaHeaders::kMaxLengthMs + 1, huge}},
                   {"silent.mp3", {0, huge}},
                   {"untimed.xyz", {std::nullopt, song}},
                   {"kept.mp3", {std::nullopt, song}}};
    const struct {
        const char* name;
        ProbeResult result;
    } cases[] = {
        {"song.mp3", {Kind::Length, 3000, song}},
        // A length the player cannot count, or none, is the fallback's to say; the tags stay.
        {"huge.mp3", {Kind::Length, 1234, huge}},
        {"silent.mp3", {Kind::Length, 1234, huge}},
        {"untimed.xyz", {Kind::CannotOpen, 0, song}},
        {"bare.mp3", {Kind::Length, 1234, {}}},
        // Its length was kept before tags were: the tags are read, the length is not measured.
        {"kept.mp3", {Kind::Length, 7000, song}},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases)
        paths.push_back(files.Write(c.name, "not really media"));
    const std::string wave = files.Write("tone.wav", WavBytes({.frames = 44100}));

    auto probe = std::make_shared<FakeProbe>();
    const QString cacheFile = QString::fromStdString(files.File("cache/lengths"));
    auto cache = std::make_shared<LengthCache>(cacheFile);
    // paths.back() is kept.mp3, so that case must stay the last one in the table.
    const FileRead kept = ReadHeadTail(paths.back(), 0, 0);
    // Stored without tags, the entry can answer for the length only, which sends the prober to the
    // tag reader for the rest.
    cache->Store({paths.back(), kept.sample.size, kept.sample.modifiedNs}, 7000);
    LengthProber prober(ReadHeadTail, probe);
    prober.setCache(cache);
    prober.setTagReader(tags);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(prober.measure(paths[i]), cases[i].result);
    }
    EXPECT_EQ(prober.measure(wave), (ProbeResult{Kind::Length, 1000, {}}));
    EXPECT_EQ(tags->Asked(), (std::set<std::string>{"song.mp3", "huge.mp3", "silent.mp3", "untimed.xyz",
                                                    "bare.mp3", "kept.mp3"}))
        << "the headers settle a wave without the reader";
    // song.mp3 is absent because the tag reader gave its length, and kept.mp3 because the cache
    // did.
    EXPECT_EQ(probe->Asked(), (std::set<std::string>{"huge.mp3", "silent.mp3", "untimed.xyz", "bare.mp3"}));

    // A later run answers from the saved cache, tags and all, without reading the files.
    ASSERT_TRUE(cache->Save());
    auto loaded = std::make_shared<LengthCache>(cacheFile);
    loaded->Load();
    LengthProber later(ReadHeadTail, probe);
    later.setCache(loaded);
    later.setTagReader(tags);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(later.measure(paths[i]), cases[i].result);
    }
    // untimed.xyz ended as CannotOpen and is asked for again. bare.mp3 is not, although its tags
    // are empty: that they were read was saved with its length.
    EXPECT_EQ(tags->Asked(), std::set<std::string>{"untimed.xyz"}) << "only what was not measured";
}
