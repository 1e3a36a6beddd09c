// Every test binary works on the real files, as the program does: the POSIX file system is
// installed before main, so no test runs without it.
#include "platform/PosixFileSystem.h"

namespace {

PosixFileSystem posix;
const FileSystem* const none = SetFileSystem(&posix);

}  // namespace
