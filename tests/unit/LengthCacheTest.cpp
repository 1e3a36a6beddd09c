/*
 * Stores entries through one LengthCache, saves them, and reads them back through a second one on
 * the same file, so that an answer can only have come from the disk. The key is path, size and
 * modification time together, and a mismatch in one of them is a miss. Other tests feed Load()
 * handwritten text to pin down the tab-separated layouts, with and without tags, and look at the
 * permissions and the place of the saved file. Each test that writes works in its own TempDir.
 */
#include "core/LengthCache.h"
#include "support/MediaTagsPrinter.h"
#include "support/TempDir.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Key = LengthCache::Key;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

TEST(LengthCacheTest, KeepsLengthsAcrossASaveForUnchangedFilesOnly)
{
    TempDir dir;
    const std::string file = dir.File("sub/lengths");
    // The tab inside the path matters because tabs also separate the fields of a saved line.
    const Key song{"/music/a\tb song.mp3", 1000, 42};
    {
        LengthCache cache(Q(file));
        cache.Load();  // no file yet
        cache.Store(song, 123456);
        cache.Store({"/music/other.ogg", 5, 6}, 7);
        // A path with a line break does not fail the save: Save() still returns true and the other
        // two entries survive, but this one is not found after loading.
        cache.Store({"/music/line\nbreak.mp3", 5, 6}, 7);
        ASSERT_TRUE(cache.Save());
    }
    LengthCache cache(Q(file));
    cache.Load();
    EXPECT_EQ(cache.Find(song), 123456);
    EXPECT_EQ(cache.Find({"/music/other.ogg", 5, 6}), 7);
    EXPECT_EQ(cache.Find({"/music/line\nbreak.mp3", 5, 6}), std::nullopt);
    // A changed file is measured again.
    EXPECT_EQ(cache.Find({song.path, 1001, 42}), std::nullopt);
    // The same size with another modification time is a miss too, so an edit that keeps the length
    // in bytes is noticed.
    EXPECT_EQ(cache.Find({song.path, 1000, 43}), std::nullopt);
    EXPECT_EQ(cache.Find({"/music/unknown.mp3", 1000, 42}), std::nullopt);
}

TEST(LengthCacheTest, ACorruptFileIsIgnoredWhole)
{
    TempDir dir;
    // The fields of a line are size 10, modification time 20, length 30 and then the path, which
    // is why the lookups below ask for 10 and 20 and expect 30.
    const std::string good = "quinlet lengths 1\n10\t20\t30\t/a.mp3\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"another layout", "quinlet lengths 9\n10\t20\t30\t/a.mp3\n"},
        {"tags cut short", "quinlet lengths 2\n10\t20\t30\t1\tT\t/a.mp3\n"},
        {"a broken escape", "quinlet lengths 2\n10\t20\t30\t1\tT\\q\tA\tB\t/a.mp3\n"},
        {"no header", "10\t20\t30\t/a.mp3\n"},
        {"cut short", good + "11\t21\t3"},
        {"a letter in a number", good + "11\t2x\t31\t/b.mp3\n"},
        {"too few fields", good + "11\t21\t31\n"},
        {"a negative length", good + "11\t21\t-31\t/b.mp3\n"},
        {"binary", std::string("\0\x01\x02\xff", 4)},
    };
    // Apart from the binary one, each text holds a line for /a.mp3 with 10 and 20, so a loader
    // that kept the lines it could read would give itself away.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LengthCache cache(Q(dir.Write("lengths", c.text)));
        cache.Load();
        EXPECT_EQ(cache.Find({"/a.mp3", 10, 20}), std::nullopt);
    }
    LengthCache cache(Q(dir.Write("lengths", good)));
    cache.Load();
    EXPECT_EQ(cache.Find({"/a.mp3", 10, 20}), 30) << "the good file itself must load";
}

// A link planted where the cache goes is replaced, never written through; the file and a
// folder made for it are the user's own.
TEST(LengthCacheTest, ASaveIsPrivateAndReplacesALinkInsteadOfItsTarget)
{
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string victim = dir.Write("victim", "keep me\n");
    fs::permissions(victim, fs::perms(0644));
    const std::string file = dir.File("cache/quinlet/lengths");
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "a link at the path" : "a new folder");
        if (planted)
            fs::create_symlink(victim, file);
        LengthCache cache(Q(file));
        // The length is 30 in the first round and 31 in the second, so a value left from the first
        // cannot pass for the second.
        cache.Store({"/a.mp3", 10, 20}, 30 + int(planted));
        ASSERT_TRUE(cache.Save());
        EXPECT_EQ(ReadAll(victim), "keep me\n");
        // A save that set its 0600 through the link would change the 0644 given to the victim
        // above.
        EXPECT_EQ(fs::status(victim).permissions(), fs::perms(0644));
        EXPECT_FALSE(fs::is_symlink(file));
        EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
        EXPECT_EQ(fs::status(dir.File("cache/quinlet")).permissions(), fs::perms(0700));
        LengthCache again(Q(file));
        again.Load();
        EXPECT_EQ(again.Find({"/a.mp3", 10, 20}), 30 + int(planted));
        // Without this the second round could not create its link, as create_symlink fails on an
        // existing path.
        if (!planted)
            fs::remove(file);
    }
}

TEST(LengthCacheTest, TheDefaultFileIsBelowTheCacheHome)
{
    TempDir dir;
    const char* saved = std::getenv("XDG_CACHE_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string restore = saved ? saved : "";
    ::setenv("XDG_CACHE_HOME", dir.Path().c_str(), 1);
    const QString file = LengthCache::DefaultFile();
    if (saved)
        ::setenv("XDG_CACHE_HOME", restore.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(file, Q(dir.Path() + "/quinlet/lengths"));
}

}  // namespace

namespace {

TEST(LengthCacheTest, KeepsTagsWithTheirOddCharactersAndReadsTheLayoutBeforeTags)
{
    TempDir dir;
    const std::string file = dir.File("lengths");
    const MediaTags odd{"Tab\there", "Line\nbreak \\ back\\tslash", "Grüße\r", 12};
    {
        LengthCache cache(Q(file));
        cache.Store({"/m/odd\ttab.mp3", 1, 2}, 3000, odd);
        cache.Store({"/m/plain.ogg", 4, 5}, 6000);
        // Empty tags are stored here on purpose: they come back as MediaTags(), while the entry
        // above, stored without tags, comes back as nullopt.
        cache.Store({"/m/none.mp3", 7, 8}, 9000, MediaTags());
        ASSERT_TRUE(cache.Save());
    }
    LengthCache cache(Q(file));
    cache.Load();
    const auto found = cache.Lookup({"/m/odd\ttab.mp3", 1, 2});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->lengthMs, 3000);
    EXPECT_EQ(found->tags, odd);
    ASSERT_TRUE(cache.Lookup({"/m/plain.ogg", 4, 5}).has_value());
    EXPECT_EQ(cache.Lookup({"/m/none.mp3", 7, 8})->tags, MediaTags());
    EXPECT_EQ(cache.Lookup({"/m/plain.ogg", 4, 5})->tags, std::nullopt) << "not read is not none";

    // A file written before the tags were kept still answers, without tags.
    dir.Write("old", "quinlet lengths 1\n10\t20\t30\t/a b\tc.mp3\n");
    LengthCache old(Q(dir.File("old")));
    old.Load();
    const auto before = old.Lookup({"/a b\tc.mp3", 10, 20});
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->lengthMs, 30);
    EXPECT_EQ(before->tags, std::nullopt);
}

}  // namespace
