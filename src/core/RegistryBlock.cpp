// The store file on disk: locking, loading and the atomic write.
#include "core/Registry.h"

#include "core/Errors.h"
#include "core/FileSystem.h"

#include <cerrno>
#include <optional>
#include <utility>

namespace {

const char kTempInfix[] = ".tmp-";

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Returns 0 with the bytes, ENOENT for a missing file, or another errno. A FIFO or device
// in the store's place fails at once instead of hanging the start.
int ReadWhole(const std::string& path, std::string& bytes)
{
    std::optional<std::string> data = ReadFileBytes(path);
    if (!data) {
        bytes.clear();
        return errno ? errno : EIO;
    }
    bytes = std::move(*data);
    return 0;
}

// Private to the user, and the folder synced too: the file holds either the old or the new
// content at every moment, also across a crash.
void WriteAtomic(const std::string& path, const std::string& text)
{
    // A store kept elsewhere behind a symbolic link (as dotfile managers do) is rewritten
    // there, and the link stays.
    const std::string target = SaveTarget(path).value_or(path);
    const std::string folder = FolderOf(target);
    if (const int error = MakeFolders(folder))
        throw EQuinletError(ErrorText("Cannot create the folder", folder, error));
    const WritePolicy policy{.mode = 0600, .syncFolder = true, .tempInfix = kTempInfix,
                             .removeStaleTemps = true};
    if (WriteFileAtomic(target, text, policy) != WriteResult::Ok) {
        const int error = errno;
        throw EQuinletError(ErrorText("Cannot write", path, error));
    }
}

}  // namespace

Registry::Registry(std::string path, bool readOnly) : path_(std::move(path)), readOnly_(readOnly)
{
}

Registry::Block::Block(Registry& registry) : registry_(registry)
{
    // The machine-wide store is never written, so it needs no lock (and could not make one).
    if (!registry_.ReadOnly()) {
        MakeFolders(FolderOf(registry_.Path()));
        lock_ = Files().LockFile(registry_.Path() + ".lock");
        lockError_ = lock_ < 0 ? errno : 0;
    }
    try {
        Load();
    } catch (...) {
        Unlock();
        throw;
    }
}

Registry::Block::~Block()
{
    Unlock();
}

void Registry::Block::Unlock()
{
    Files().UnlockFile(lock_);
    lock_ = -1;
}

void Registry::Block::Load()
{
    const std::string& path = registry_.Path();
    std::string text;
    const int error = ReadWhole(path, text);
    if (error == ENOENT || error == ENOTDIR)
        return;
    if (error)
        throw EQuinletError(ErrorText("Cannot read", path, error));
    if (data_.Parse(text))
        return;
    // The program starts on defaults; the damaged file is kept for a person to look at.
    data_ = RegistryData();
    if (registry_.ReadOnly())
        return;
    moveAside_ = lock_ < 0 || Files().Rename(path, path + ".bad") != 0;
}

void Registry::Block::Commit()
{
    const std::string& path = registry_.Path();
    if (registry_.ReadOnly())
        throw EQuinletError("The store \"" + path + "\" is read-only");
    if (lock_ < 0) {
        const std::string folder = FolderOf(path);
        if (const int error = MakeFolders(folder))
            throw EQuinletError(ErrorText("Cannot create the folder", folder, error));
        throw EQuinletError(ErrorText("Cannot lock", path + ".lock", lockError_ ? lockError_ : EIO));
    }
    if (moveAside_) {
        const std::string bad = path + ".bad";
        const int error = Files().Rename(path, bad);
        if (error && error != ENOENT)
            throw EQuinletError(ErrorText("Cannot move aside", path, error));
        moveAside_ = false;
    }
    WriteAtomic(path, data_.Serialize());
}
