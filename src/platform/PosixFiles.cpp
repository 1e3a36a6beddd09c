/*
 * Reads, replaces, locks and renames whole files through POSIX calls. Failures reach the caller as
 * an errno value, either returned or left in errno behind an empty result, so cleanup steps take
 * care to restore it. WriteFileAtomic resolves links with SaveTarget, fills a temporary file
 * beside the target and renames it into place. A caller that wants stale temporary files removed
 * must hold the file's lock from LockFile through the write.
 */
#include "platform/PosixFileSystem.h"

#include "core/Errors.h"

#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<std::string> PosixFileSystem::ReadFileBytes(const std::string& path)
{
    // Opened without blocking, so a FIFO does not wait for a writer; only a regular file is
    // read, so neither a FIFO nor a device like /dev/zero is taken for a file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Asked of the open descriptor, not the path, so the answer is about the very file that is
    // read.
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // Back to blocking reads, since some file systems honour the flag on regular files too.
    if (!error && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    std::string data;
    // The size is only a hint for the allocation; the loop reads to the end, so a file that
    // reports 0 bytes or grows meanwhile is still read.
    if (!error && st.st_size > 0)
        data.reserve(size_t(st.st_size));
    char buffer[65536];
    while (!error) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read matches none of the three cases and is simply tried again.
        if (n < 0 && errno != EINTR)
            error = errno;
        if (n == 0)
            break;
        if (n > 0)
            data.append(buffer, size_t(n));
    }
    ::close(fd);
    // close may have changed errno, so the first error is put back. An empty file is no error and
    // gives an empty string.
    if (error) {
        errno = error;
        return std::nullopt;
    }
    return data;
}

bool PosixFileSystem::FileExists(const std::string& path)
{
    // stat follows links, so a link that points nowhere does not exist here, while a device or a
    // FIFO does.
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

static bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take less than asked: if 4 of 10 bytes go out, the next round sends the 6 from
        // offset 4.
        done += size_t(n);
    }
    return true;
}

namespace {

std::string FolderOf(const std::string& path)
{
    // "/a/b" gives "/a", "/b" gives "/" and "b" gives ".", so the result can always be opened as a
    // folder.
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

// Temporary files of writers that died before their rename. The caller holds the lock
// that every writer of this file takes, so each one left is stale.
void RemoveStaleTemps(const std::string& target, const std::string& infix)
{
    const std::string folder = FolderOf(target);
    const std::string prefix = NameOf(target) + infix;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The six characters are those mkostemp puts in place of XXXXXX; the exact length spares
        // longer names that merely share the prefix.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
}

// Removes the temporary file and keeps the errno of the step that failed.
WriteResult Failed(WriteResult result, const std::string& temp)
{
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return result;
}

} // namespace

std::optional<std::string> PosixFileSystem::SaveTarget(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        char resolved[PATH_MAX];
        // realpath succeeds only when the file exists. For one yet to be created the links are
        // followed by hand: if /home/u/list points to ../data/list, the next round looks at
        // /home/u/../data/list, and with no file there the result is /home/data/list.
        if (::realpath(current.c_str(), resolved))
            return std::string(resolved);
        if (errno != ENOENT)
            return std::nullopt;
        struct stat st {};
        if (::lstat(current.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char link[PATH_MAX];
            const ssize_t n = ::readlink(current.c_str(), link, sizeof link);
            // A full buffer may mean a truncated target, so it is refused.
            if (n <= 0 || size_t(n) >= sizeof link)
                return std::nullopt;
            const std::string next(link, size_t(n));
            current = next[0] == '/' ? next : FolderOf(current) + "/" + next;
            continue;
        }
        const size_t slash = current.rfind('/');
        const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
        // Only the last part may be missing; the folder has to exist already.
        if (!::realpath(FolderOf(current).c_str(), resolved))
            return std::nullopt;
        const std::string folder = resolved;
        return folder == "/" ? folder + name : folder + "/" + name;
    }
    errno = ELOOP;
    return std::nullopt;
}

WriteResult PosixFileSystem::WriteFileAtomic(const std::string& path, const std::string& data,
                                             const WritePolicy& policy)
{
    const std::optional<std::string> target = policy.followLinks ? SaveTarget(path) : path;
    if (!target)
        return WriteResult::CannotCreate;
    struct stat old {};
    const bool existed = (policy.followLinks ? ::stat(target->c_str(), &old)
                                             : ::lstat(target->c_str(), &old)) == 0;
    if (existed && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return WriteResult::CannotCreate;
    }

    if (policy.removeStaleTemps)
        RemoveStaleTemps(*target, policy.tempInfix);
    // Kept in the target's folder, because rename cannot move a file from one file system to
    // another.
    std::string temp = *target + policy.tempInfix + "XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return WriteResult::CannotCreate;
    // A replaced file keeps its permissions; a new one gets the usual ones.
    if (policy.mode >= 0) {
        ::fchmod(fd, mode_t(policy.mode));
    } else if (existed) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        // mkostemp creates the file with mode 0600, so the usual mode is worked out here: a mask
        // of 022 gives 0666 & ~022 = 0644. umask tells the current mask only by setting another,
        // hence the second call.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on incomplete content.
    bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
    const int error = errno;
    // Some file systems report a write error only at close, so that fails the write too, with the
    // errno of close.
    if (::close(fd) != 0)
        written = false;
    else if (!written)
        errno = error;
    if (!written)
        return Failed(WriteResult::WriteError, temp);
    if (::rename(temp.c_str(), target->c_str()) != 0)
        return Failed(WriteResult::CannotCreate, temp);
    // The new content is in place; a folder that cannot be synced (some file systems
    // refuse) does not make the write a failure.
    if (policy.syncFolder) {
        // Syncing the folder makes the rename itself last through a crash.
        const int dirFd = ::open(FolderOf(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
    }
    return WriteResult::Ok;
}

std::string PosixFileSystem::ExecutablePath()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        throw EQuinletError(ErrorText("Cannot find the program file", "/proc/self/exe", errno));
    // readlink does not terminate the string, so the length is passed.
    return std::string(buffer, size_t(n));
}

int PosixFileSystem::MakeFolders(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    // Starting the search at 1 skips the root's slash: "/a/b" tries "/a", then "/a/b". New folders
    // are open to their owner only.
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        const std::string prefix = folder.substr(0, pos);
        if (prefix.empty() || ::mkdir(prefix.c_str(), 0700) == 0)
            continue;
        // An existing prefix is fine, even if another process made it just now, as long as it is a
        // folder or a link to one.
        if (errno != EEXIST)
            return errno;
        if (::stat(prefix.c_str(), &st) != 0)
            return errno;
        if (!S_ISDIR(st.st_mode))
            return ENOTDIR;
    }
    return 0;
}

int PosixFileSystem::Rename(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int PosixFileSystem::LockFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Waits until the present holder lets go; a signal only restarts the wait. The lock belongs to
    // this open descriptor, so a second LockFile in the same process waits as well.
    while (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
    }
    return fd;
}

void PosixFileSystem::UnlockFile(int handle)
{
    // Closing the descriptor releases the lock; the -1 of a failed LockFile is ignored.
    if (handle >= 0)
        ::close(handle);
}
