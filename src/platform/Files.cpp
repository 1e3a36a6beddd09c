/*
 * Reads and replaces whole files through POSIX calls, with helpers for paths and folders. The read
 * and write loops carry on after a partial transfer or an interrupted call. Failures come back as
 * values, not exceptions, so that each caller chooses its own message.
 */
#include "platform/Files.h"

#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<std::string> ReadFileBytes(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // Opening a folder for reading succeeds on Linux, so it has to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    // The size is only a hint for the allocation: files under /proc report 0 and still have
    // content, so the loop reads until the end.
    if (st.st_size > 0)
        data.reserve(size_t(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buffer, size_t(n));
    }
    ::close(fd);
    return data;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as missing.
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
        done += size_t(n);
    }
    return true;
}

WriteResult WriteFileAtomic(const std::string& path, const std::string& data)
{
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode))
        return WriteResult::CannotCreate;

    std::string temp = path + ".XXXXXX";
    // mkstemp fills in the X's in place and creates the file with mode 0600, which is why the
    // permissions are set afterwards.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return WriteResult::CannotCreate;
    // A replaced file keeps its permissions; a new one gets the usual ones.
    if (existed) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // a new file 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    const bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
    // close stands first in the condition so that it runs even when the write has failed.
    if (::close(fd) != 0 || !written) {
        ::unlink(temp.c_str());
        return WriteResult::WriteError;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return WriteResult::CannotCreate;
    }
    return WriteResult::Ok;
}

std::string ExecutableFolder()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating zero; its result is the length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer, size_t(n));
    const size_t slash = path.rfind('/');
    // "/opt/app/run" gives "/opt/app", while "/run" keeps its slash and gives "/".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string ErrorText(const std::string& what, const std::string& path, int error)
{
    return what + " \"" + path + "\": " + std::strerror(error);
}

// Creates the folder and any missing parents, private to the user. Returns 0 or an errno.
int MakeFolders(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // For "/a/b" the prefixes are "/a" and then "/a/b"; searching from pos + 1 skips the
        // leading slash.
        pos = folder.find('/', pos + 1);
        const std::string prefix = folder.substr(0, pos);
        if (prefix.empty() || ::mkdir(prefix.c_str(), 0700) == 0)
            continue;
        // An existing prefix is the normal case for a parent, and also covers another process
        // creating it meanwhile; it only has to be a folder.
        if (errno != EEXIST)
            return errno;
        if (::stat(prefix.c_str(), &st) != 0)
            return errno;
        if (!S_ISDIR(st.st_mode))
            return ENOTDIR;
    }
    return 0;
}
