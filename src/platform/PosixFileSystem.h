#pragma once
#include "core/FileSystem.h"

// The file system through POSIX calls: files in PosixFiles.cpp, the search in
// PosixFindFiles.cpp. Holds no state, so one instance serves every thread.
class PosixFileSystem final : public FileSystem {
public:
    std::optional<std::string> ReadFileBytes(const std::string& path) override;
    bool FileExists(const std::string& path) override;
    std::optional<std::string> SaveTarget(const std::string& path) override;
    WriteResult WriteFileAtomic(const std::string& path, const std::string& data,
                                const WritePolicy& policy) override;
    int MakeFolders(const std::string& folder) override;
    int Rename(const std::string& from, const std::string& to) override;
    std::string ExecutablePath() override;
    std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& mask,
                                     int attrMask) override;
    std::optional<int> FileAttributes(const std::string& path) override;
    int LockFile(const std::string& path) override;
    void UnlockFile(int handle) override;
};
