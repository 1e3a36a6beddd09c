#pragma once
#include <filesystem>
#include <string>

// A folder that lives as long as the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Writes a file below the folder (creating its parent folders) and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadAll(const std::string& path);
