/*
 * Opens a file for a decoder and returns a blocking descriptor, which the caller must close.
 */
#include "platform/DecoderFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenDecoderFile(const std::string& path, std::string& why)
{
    // Without O_NONBLOCK the open itself waits for a FIFO's writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = "the file cannot be opened";
        return -1;
    }
    struct stat info {};
    // The check is made on the open descriptor, so it holds for the very file that will be read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = "not a regular file";
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
