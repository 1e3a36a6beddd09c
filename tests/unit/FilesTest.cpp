// Reading and atomic writing of user-chosen paths: special files and symbolic links.
#include "core/Errors.h"
#include "core/Files.h"
#include "core/Registry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs call on its own thread, so a call stuck opening the FIFO at fifo fails the test
// instead of hanging it; the stuck thread is then let go by playing the writer.
template <class Call>
auto WithinBound(const std::string& fifo, Call call, bool& finished) -> decltype(call())
{
    // The async policy forces a real thread. The future it returns waits for that thread in its
    // destructor, so a stuck call cannot simply be abandoned: it has to be released first.
    auto result = std::async(std::launch::async, call);
    finished = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        // With O_NONBLOCK, opening a FIFO for writing succeeds only while a reader has it open or
        // is waiting to open it, and otherwise fails at once, hence the check on fd. Closing it
        // again gives the released reader an end of file, so a read that follows returns too.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    // An exception thrown by call comes out here, on the test's own thread. finished keeps the
    // verdict from before the release, so a late result still counts as blocking.
    return result.get();
}

// The bare names directly inside folder. A set makes comparisons independent of the order in which
// the directory is read, and a link is listed under its own name.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(ReadFileBytes, SpecialFilesAreUnreadableAndLinksToFilesRead)
{
    TempDir dir;
    const std::string fifo = dir.File("x.qnl");
    // Nothing in the test writes to this FIFO, so an ordinary blocking open for reading would wait
    // on it forever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // A relative link target is resolved from the folder of the link, so the bare name is enough.
    fs::create_symlink("x.qnl", dir.File("to-fifo.qnl"));
    // The backspace and the CR LF pair have to come back byte for byte.
    dir.Write("real.qnl", "/a\bA\r\n");
    fs::create_symlink("real.qnl", dir.File("to-real.qnl"));

    const struct {
        std::string path;
        std::optional<std::string> bytes;
    } cases[] = {
        {fifo, std::nullopt},
        {dir.File("to-fifo.qnl"), std::nullopt},
        {"/dev/null", std::nullopt},  // a device reads as nothing, not as an empty file
        {dir.Path(), std::nullopt},
        {dir.File("missing.qnl"), std::nullopt},
        {dir.File("real.qnl"), "/a\bA\r\n"},
        {dir.File("to-real.qnl"), "/a\bA\r\n"},
    };
    for (const auto& c : cases) {
        bool finished = false;
        // Capturing c by reference works because WithinBound collects the result before it
        // returns, whether or not the bound was met.
        const auto bytes = WithinBound(fifo, [&] { return ReadFileBytes(c.path); }, finished);
        EXPECT_TRUE(finished) << c.path << " blocks";
        EXPECT_EQ(bytes, c.bytes) << c.path;
    }
}

TEST(ReadFileBytes, StoreThatIsAFifoFailsAsAnUnreadableOne)
{
    TempDir dir;
    const std::string fifo = dir.File("quinlet.reg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    bool finished = false;
    // Either constructor may report the error. It is turned into text inside the thread, so that
    // "no error" and a wrong message both reach the comparison below.
    const std::string error = WithinBound(fifo, [&] {
        try {
            Registry registry(fifo);
            Registry::Block block(registry);
            return std::string("no error");
        } catch (const EQuinletError& e) {
            return std::string(e.what());
        }
    }, finished);
    EXPECT_TRUE(finished) << "loading the store blocks";
    // rfind with position 0 can only match at the start, which makes this a prefix test. The
    // reason after the colon is left open.
    EXPECT_EQ(error.rfind("Cannot read \"" + fifo + "\": ", 0), 0u) << error;
}

TEST(WriteFileAtomic, SavingThroughALinkUpdatesTheTargetAndKeepsTheLink)
{
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link -> where it points
        std::string target;
        bool targetExists;
    } cases[] = {
        {"link to a file", {{"links/list.qnl", "../real/list.qnl"}}, "real/list.qnl", true},
        {"chain of links",
         {{"links/list.qnl", "hop.qnl"}, {"links/hop.qnl", "../real/list.qnl"}},
         "real/list.qnl", true},
        {"dangling link", {{"links/list.qnl", "../real/new.qnl"}}, "real/new.qnl", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir.File("links"));
        fs::create_directories(dir.File("real"));
        // 0640 differs from the 0644 a new file gets under the common umask 022, so a target
        // recreated with default permissions would be noticed.
        if (c.targetExists) {
            dir.Write(c.target, "old");
            fs::permissions(dir.File(c.target), fs::perms(0640));
        }
        // The targets are relative to links/: "../real/list.qnl" leads to real/list.qnl. Creating
        // a link does not need its target to exist, so the order within a chain does not matter.
        for (const auto& [link, pointsTo] : c.links)
            fs::create_symlink(pointsTo, dir.File(link));
        const std::set<std::string> linkNames = Names(dir.File("links"));

        ASSERT_EQ(WriteFileAtomic(dir.File("links/list.qnl"), "new"), WriteResult::Ok);

        for (const auto& [link, pointsTo] : c.links) {
            // If saving had replaced the link by a plain file, read_symlink would report it
            // through error and return an empty path, which fails the comparison without throwing.
            std::error_code error;
            EXPECT_EQ(fs::read_symlink(dir.File(link), error).string(), pointsTo) << link;
        }
        EXPECT_EQ(ReadAll(dir.File(c.target)), "new");
        struct stat st {};
        ASSERT_EQ(::stat(dir.File(c.target).c_str(), &st), 0);
        // The mode of a newly created target depends on the umask, so only a mode that was there
        // before is compared. The mask 07777 drops the file type bits from st_mode.
        if (c.targetExists) {
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        }
        // No temporary file is left beside the link or the target.
        EXPECT_EQ(Names(dir.File("links")), linkNames);
        EXPECT_EQ(Names(dir.File("real")), std::set<std::string>{fs::path(c.target).filename()});
    }
}

// The save neither creates the missing folder nor replaces the link with a file, and the final
// listing would also show a leftover temporary file.
TEST(WriteFileAtomic, LinkIntoAMissingFolderCannotBeCreated)
{
    TempDir dir;
    fs::create_symlink("missing/list.qnl", dir.File("list.qnl"));
    EXPECT_EQ(WriteFileAtomic(dir.File("list.qnl"), "new"), WriteResult::CannotCreate);
    EXPECT_TRUE(fs::is_symlink(dir.File("list.qnl")));
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"list.qnl"});
}

} // namespace
