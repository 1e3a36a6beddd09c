#pragma once
#include "core/Files.h"
#include "core/FindFiles.h"

#include <optional>
#include <string>
#include <vector>

// The system's files, as core needs them: the one service installed by main (the POSIX one in
// the program and the tests). Core's free functions in Files.h and FindFiles.h forward here,
// so core names no platform code and the libraries link one way. Each operation behaves as
// its free function in Files.h or FindFiles.h says.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual std::optional<std::string> ReadFileBytes(const std::string& path) = 0;
    virtual bool FileExists(const std::string& path) = 0;
    virtual std::optional<std::string> SaveTarget(const std::string& path) = 0;
    virtual WriteResult WriteFileAtomic(const std::string& path, const std::string& data,
                                        const WritePolicy& policy) = 0;
    virtual int MakeFolders(const std::string& folder) = 0;
    // Moves the entry; 0 or an errno.
    virtual int Rename(const std::string& from, const std::string& to) = 0;
    // The full path of the running program file; raises EQuinletError when it cannot be found.
    virtual std::string ExecutablePath() = 0;

    virtual std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& mask,
                                             int attrMask) = 0;
    virtual std::optional<int> FileAttributes(const std::string& path) = 0;

    // Takes the exclusive lock of the lock file at path, creating it private to the user, and
    // waits for a holder to let go. A handle >= 0 for UnlockFile, or -1 (errno set).
    virtual int LockFile(const std::string& path) = 0;
    virtual void UnlockFile(int handle) = 0;
};

// The service in use. Without one installed every operation fails with ENOSYS, and says so
// in the log once.
FileSystem& Files();
// Installs the service (nullptr: none) and returns the one it replaces.
FileSystem* SetFileSystem(FileSystem* files);
