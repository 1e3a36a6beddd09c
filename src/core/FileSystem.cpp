/*
 * Keeps the process-wide file service: SetFileSystem swaps an atomic pointer and Files() reads it,
 * giving a fallback object that refuses the work while the pointer is null. The pointer is not
 * owned, so an installed object must live until it is replaced and no thread still uses it.
 */
#include "core/FileSystem.h"

#include "core/Errors.h"
#include "core/Log.h"

#include <atomic>
#include <cerrno>

namespace {

// Stands in until main installs the real one: a missed install shows in the log instead of
// touching files through a service the program never chose.
class NoFileSystem final : public FileSystem {
public:
    std::optional<std::string> ReadFileBytes(const std::string&) override { return Fail(std::nullopt); }
    bool FileExists(const std::string&) override { return Fail(false); }
    std::optional<std::string> SaveTarget(const std::string&) override { return Fail(std::nullopt); }
    WriteResult WriteFileAtomic(const std::string&, const std::string&, const WritePolicy&) override
    {
        return Fail(WriteResult::CannotCreate);
    }
    int MakeFolders(const std::string&) override { return Fail(ENOSYS); }
    int Rename(const std::string&, const std::string&) override { return Fail(ENOSYS); }
    std::string ExecutablePath() override
    {
        // Called for its log warning alone; the result is dropped because this operation reports
        // failure by raising.
        Fail(0);
        throw EQuinletError(ErrorText("Cannot find the program file", "", ENOSYS));
    }
    std::vector<FoundFile> FindFiles(const std::string&, const std::string&, int) override
    {
        return Fail(std::vector<FoundFile>());
    }
    std::optional<int> FileAttributes(const std::string&) override { return Fail(std::nullopt); }
    int LockFile(const std::string&) override { return Fail(-1); }
    void UnlockFile(int) override {}

private:
    template <typename T>
    T Fail(T result)
    {
        // exchange lets exactly one caller see false, so threads that fail together still log a
        // single warning.
        if (!warned_.exchange(true))
            qCWarning(lcStore) << "no file system installed: file operations fail";
        // Set after the logging, which may itself change errno.
        errno = ENOSYS;
        return result;
    }
    std::atomic<bool> warned_{false};
};

NoFileSystem none;
// Length probes read files on worker threads.
std::atomic<FileSystem*> installed{nullptr};

}  // namespace

FileSystem& Files()
{
    // The acquire pairs with the release in SetFileSystem: a thread that sees the new pointer also
    // sees the object fully built.
    FileSystem* files = installed.load(std::memory_order_acquire);
    return files ? *files : none;
}

FileSystem* SetFileSystem(FileSystem* files)
{
    return installed.exchange(files, std::memory_order_acq_rel);
}
