// The store file on disk: locking, loading and the atomic write.
#include "core/Registry.h"

#include "core/Errors.h"
#include "core/Files.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kTempInfix[] = ".tmp-";

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

int WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        done += size_t(n);
    }
    return 0;
}

// Temporary files of writers that died before their rename. Only the lock holder
// writes one, so under the lock every one of them is stale.
void RemoveStaleTemps(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const std::string prefix = NameOf(path) + kTempInfix;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
}

// Temporary file beside the target, fsync, rename over it, fsync the folder: the file
// holds either the old or the new content at every moment, also across a crash.
void WriteAtomic(const std::string& path, const std::string& text)
{
    // A store kept elsewhere behind a symbolic link (as dotfile managers do) is rewritten
    // there, and the link stays.
    const std::string target = SaveTarget(path).value_or(path);
    const std::string folder = FolderOf(target);
    if (const int error = MakeFolders(folder))
        throw EQuinletError(ErrorText("Cannot create the folder", folder, error));
    RemoveStaleTemps(target);

    std::string temp = target + kTempInfix + "XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw EQuinletError(ErrorText("Cannot write", path, error));
    }
    int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    if (!error)
        error = WriteAll(fd, text);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.c_str());
        throw EQuinletError(ErrorText("Cannot write", path, error));
    }
    // The new content is in place; a folder that cannot be synced (some file systems
    // refuse) does not make the save a failure.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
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
        lockFd_ = ::open((registry_.Path() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        while (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX) != 0) {
            if (errno != EINTR)
                Unlock();
        }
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
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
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
    moveAside_ = lockFd_ < 0 || ::rename(path.c_str(), (path + ".bad").c_str()) != 0;
}

void Registry::Block::Commit()
{
    const std::string& path = registry_.Path();
    if (registry_.ReadOnly())
        throw EQuinletError("The store \"" + path + "\" is read-only");
    if (lockFd_ < 0) {
        const std::string folder = FolderOf(path);
        if (const int error = MakeFolders(folder))
            throw EQuinletError(ErrorText("Cannot create the folder", folder, error));
        throw EQuinletError("Cannot lock \"" + path + ".lock\"");
    }
    if (moveAside_) {
        const std::string bad = path + ".bad";
        if (::rename(path.c_str(), bad.c_str()) != 0 && errno != ENOENT) {
            const int error = errno;
            throw EQuinletError(ErrorText("Cannot move aside", path, error));
        }
        moveAside_ = false;
    }
    WriteAtomic(path, data_.Serialize());
}
