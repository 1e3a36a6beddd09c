#include "core/LengthCache.h"
#include "support/TempDir.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

// Over its limit the cache forgets the files measured longest ago, also when they were
// measured in an earlier run.

namespace {

constexpr size_t kLimit = LengthCache::kMaxEntries;

// Paths that sort the other way round from the order they are stored in, so that the
// order of the file's lines cannot stand in for the order of measuring.
std::string PathOf(size_t n)
{
    return "/music/" + std::to_string(999999 - n) + ".mp3";
}

LengthCache::Key KeyOf(size_t n)
{
    return {PathOf(n), 1000 + n, int64_t(n)};
}

bool Known(const LengthCache& cache, size_t n)
{
    return cache.Find(KeyOf(n)).has_value();
}

TEST(LengthCacheLimitTest, PastTheLimitTheOldestAreDropped)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("lengths"));
    {
        LengthCache cache(file);
        cache.Load();
        for (size_t n = 0; n < kLimit + 10; ++n)
            cache.Store(KeyOf(n), int64_t(n));
        ASSERT_TRUE(cache.Save());
    }
    LengthCache cache(file);
    cache.Load();
    for (size_t n : {size_t(0), size_t(9)})
        EXPECT_FALSE(Known(cache, n)) << "the oldest entry " << n << " was kept";
    for (size_t n : {size_t(10), kLimit, kLimit + 9})
        EXPECT_TRUE(Known(cache, n)) << "a newer entry " << n << " was dropped";
}

TEST(LengthCacheLimitTest, TheOrderOfMeasuringOutlastsARun)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("lengths"));
    {
        LengthCache cache(file);
        cache.Load();
        for (size_t n = 0; n < kLimit; ++n)
            cache.Store(KeyOf(n), int64_t(n));
        ASSERT_TRUE(cache.Save());
    }
    {
        // The next run measures ten more files.
        LengthCache cache(file);
        cache.Load();
        for (size_t n = kLimit; n < kLimit + 10; ++n)
            cache.Store(KeyOf(n), int64_t(n));
        ASSERT_TRUE(cache.Save());
    }
    LengthCache cache(file);
    cache.Load();
    for (size_t n : {size_t(0), size_t(9)})
        EXPECT_FALSE(Known(cache, n)) << "the oldest entry " << n << " was kept";
    for (size_t n : {size_t(10), kLimit - 1, kLimit + 9})
        EXPECT_TRUE(Known(cache, n)) << "a newer entry " << n << " was dropped";
}

}  // namespace
