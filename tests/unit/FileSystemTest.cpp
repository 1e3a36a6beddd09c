// Core's file functions and the store reach the disk only through the installed file system.
#include "core/Errors.h"
#include "core/FileSystem.h"
#include "core/FileTypes.h"
#include "core/Registry.h"
#include "platform/PosixFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Installs a file system for one test and puts back the one before.
class Installed {
public:
    // SetFileSystem returns the one installed before, which the destructor puts back. The pointer
    // is not owned, so the tests declare the file system first and this guard after it: locals are
    // destroyed in reverse order, and the old one is back before the new one dies.
    explicit Installed(FileSystem* files) : saved_(SetFileSystem(files)) {}
    ~Installed() { SetFileSystem(saved_); }

private:
    FileSystem* saved_;
};

// The POSIX file system, with the store's lock watched or refused.
class WatchedLock final : public FileSystem {
public:
    // When set, LockFile fails before it reaches posix_, so no real lock is taken and handles
    // stays empty. The path is still recorded in locked.
    bool refuse = false;
    std::vector<std::string> locked;
    std::vector<int> handles;   // as LockFile gave them
    std::vector<int> unlocked;  // as UnlockFile got them

    // This and the other plain overrides pass straight through, so the store does real file work
    // in the test's folder and only the locking differs.
    std::optional<std::string> ReadFileBytes(const std::string& p) override { return posix_.ReadFileBytes(p); }
    bool FileExists(const std::string& p) override { return posix_.FileExists(p); }
    std::optional<std::string> SaveTarget(const std::string& p) override { return posix_.SaveTarget(p); }
    WriteResult WriteFileAtomic(const std::string& p, const std::string& data,
                                const WritePolicy& policy) override
    {
        return posix_.WriteFileAtomic(p, data, policy);
    }
    int MakeFolders(const std::string& f) override { return posix_.MakeFolders(f); }
    int Rename(const std::string& a, const std::string& b) override { return posix_.Rename(a, b); }
    std::string ExecutablePath() override { return posix_.ExecutablePath(); }
    std::vector<FoundFile> FindFiles(const std::string& f, const std::string& m, int a) override
    {
        return posix_.FindFiles(f, m, a);
    }
    std::optional<int> FileAttributes(const std::string& p) override { return posix_.FileAttributes(p); }
    int LockFile(const std::string& path) override
    {
        locked.push_back(path);
        if (refuse) {
            // errno is set right before the return, with no call in between that could change it,
            // because the caller learns the reason from there.
            errno = EACCES;
            return -1;
        }
        handles.push_back(posix_.LockFile(path));
        return handles.back();
    }
    void UnlockFile(int handle) override
    {
        // A negative handle stands for a lock that was not given. Leaving it out means that an
        // entry in unlocked is a real lock let go, whatever callers pass after a refusal.
        if (handle >= 0)
            unlocked.push_back(handle);
        posix_.UnlockFile(handle);
    }

private:
    PosixFileSystem posix_;
};

// True when path is not there, with errno as it was.
bool Absent(const std::string& path)
{
    // fs::exists makes system calls that can set errno, and the test compares errno with ENOSYS
    // after this check has run.
    const int error = errno;
    const bool absent = !fs::exists(path);
    errno = error;
    return absent;
}

// Each free function with no file system installed: it fails as its errors say, with ENOSYS.
struct Uninstalled {
    const char* name;
    // Returns true when the call failed in the expected way. errno is read after it returns, so
    // each lambda does its preparation before the call under test and uses Absent for checks after
    // it.
    std::function<bool(const TempDir&)> fails;
};

const Uninstalled kUninstalled[] = {
    {"ReadFileBytes", [](const TempDir& dir) { return !ReadFileBytes(dir.Write("a.txt", "x")); }},
    {"FileExists", [](const TempDir& dir) { return !FileExists(dir.Write("a.txt", "x")); }},
    {"SaveTarget", [](const TempDir& dir) { return !SaveTarget(dir.Path()); }},
    {"WriteFileAtomic",
     [](const TempDir& dir) {
         return WriteFileAtomic(dir.File("new.txt"), "x") != WriteResult::Ok &&
                Absent(dir.File("new.txt"));
     }},
    {"MakeFolders",
     [](const TempDir& dir) {
         // MakeFolders reports the error as its result, unlike the calls that leave it in errno
         // alone, so both are checked.
         return MakeFolders(dir.File("sub")) == ENOSYS && Absent(dir.File("sub"));
     }},
    {"FindFiles",
     [](const TempDir& dir) {
         // With a file in the folder, an empty result can only mean that the search failed, not
         // that there was nothing to find.
         dir.Write("a.txt", "x");
         return FindFiles(dir.Path() + "/", "*.*", faAnyFile).empty();
     }},
    {"FileAttributes", [](const TempDir& dir) { return !FileAttributes(dir.Path()); }},
};

}  // namespace

TEST(FileSystem, WithNoneInstalledEveryOperationFailsWithoutTouchingTheDisk)
{
    const Installed none(nullptr);
    for (const Uninstalled& call : kUninstalled) {
        // A new folder for each call keeps one call's files from affecting the next. errno is
        // cleared after the folder is made, so that ENOSYS can come only from the call itself.
        const TempDir dir;
        errno = 0;
        EXPECT_TRUE(call.fails(dir)) << call.name;
        EXPECT_EQ(errno, ENOSYS) << call.name;
    }
    // The path of the program raises an error when it cannot be had, while the folder falls back
    // to the current one.
    EXPECT_THROW(ExecutablePath(), EQuinletError);
    EXPECT_EQ(ExecutableFolder(), ".");
}

TEST(FileSystem, TheStoreHoldsTheInstalledLockForTheBlockAndLetsGoOfItAfter)
{
    WatchedLock files;
    const Installed installed(&files);
    const TempDir dir;
    // Declared after the guard, so the registry is destroyed while the watched file system is
    // still installed.
    Registry registry(dir.File("quinlet.reg"));
    {
        // The inner braces end the block's life before the checks that follow them. Commit alone
        // must not release the lock, which is why unlocked is still empty after it.
        Registry::Block block(registry);
        block.Data().CreateKey("HKEY_CURRENT_USER\\Software\\Test");
        block.Commit();
        // The lock is a file of its own beside the store, and it is asked for once.
        EXPECT_EQ(files.locked, std::vector<std::string>{dir.File("quinlet.reg.lock")});
        EXPECT_TRUE(files.unlocked.empty()) << "let go before the block ends";
    }
    ASSERT_EQ(files.handles.size(), 1u);
    EXPECT_GE(files.handles[0], 0);
    // The handle given out is the one handed back, once and unchanged.
    EXPECT_EQ(files.unlocked, files.handles);
    EXPECT_TRUE(fs::exists(dir.File("quinlet.reg")));
}

// Opening the block and editing its data work without the lock; the refusal surfaces at Commit,
// which throws before a store file appears.
TEST(FileSystem, AStoreWhoseLockIsRefusedIsReadButNeverWritten)
{
    WatchedLock files;
    files.refuse = true;
    const Installed installed(&files);
    const TempDir dir;
    Registry registry(dir.File("quinlet.reg"));
    Registry::Block block(registry);
    block.Data().CreateKey("HKEY_CURRENT_USER\\Software\\Test");
    EXPECT_THROW(block.Commit(), EQuinletError);
    EXPECT_FALSE(fs::exists(dir.File("quinlet.reg")));
    EXPECT_TRUE(files.unlocked.empty());
}
