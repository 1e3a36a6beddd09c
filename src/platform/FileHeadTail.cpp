#include "platform/FileHeadTail.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads count bytes at offset, fewer only at the end of the file; false on an error.
bool ReadAt(int fd, uint64_t offset, size_t count, std::string& out)
{
    out.resize(count);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, out.data() + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += size_t(n);
    }
    out.resize(done);
    return true;
}

// A regular file opened for blocking reads, with its facts in st; -1, with why in status, for
// anything else.
int OpenRegular(const std::string& path, struct stat& st, FileRead::Status& status)
{
    status = FileRead::Status::CannotRead;
    if (path.empty()) {
        status = FileRead::Status::Missing;
        return -1;
    }
    // Opened without blocking, so that a FIFO does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR || errno == EISDIR;
        status = missing ? FileRead::Status::Missing : FileRead::Status::CannotRead;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        status = S_ISDIR(st.st_mode) ? FileRead::Status::Missing : FileRead::Status::CannotRead;
        ::close(fd);
        return -1;
    }
    // Back to blocking reads, since some file systems honour the flag on regular files too.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    status = FileRead::Status::Ok;
    return fd;
}

}  // namespace

FileRead ReadHeadTail(const std::string& path, size_t head, size_t tail)
{
    FileRead result;
    struct stat st {};
    const int fd = OpenRegular(path, st, result.status);
    if (fd < 0)
        return result;
    FileSample& sample = result.sample;
    const uint64_t size = uint64_t(std::max<off_t>(st.st_size, 0));
    sample.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const size_t headSize = size_t(std::min<uint64_t>(head, size));
    bool ok = ReadAt(fd, 0, headSize, sample.head);
    const uint64_t tailStart = std::max<uint64_t>(headSize, size > tail ? size - tail : 0);
    const bool shrank = sample.head.size() < headSize;
    if (ok && !shrank && tailStart < size)
        ok = ReadAt(fd, tailStart, size_t(size - tailStart), sample.tail);
    ::close(fd);
    if (!ok) {
        result.status = FileRead::Status::CannotRead;
        return result;
    }
    // A file that shrank while it was read ends where the reading ended.
    if (shrank)
        sample.size = sample.head.size();
    else if (tailStart < size)
        sample.size = tailStart + sample.tail.size();
    else
        sample.size = size;
    result.status = FileRead::Status::Ok;
    return result;
}

std::string ReadBytesAt(const std::string& path, uint64_t offset, size_t count)
{
    std::string bytes;
    struct stat st {};
    FileRead::Status status;
    const int fd = OpenRegular(path, st, status);
    if (fd < 0)
        return bytes;
    if (!ReadAt(fd, offset, count, bytes))
        bytes.clear();
    ::close(fd);
    return bytes;
}
