#pragma once
#include <optional>
#include <string>

// The whole file as bytes; nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path);

// True for an existing file that is not a folder.
bool FileExists(const std::string& path);

enum class WriteResult { Ok, CannotCreate, WriteError };

// Replaces the file's content atomically: a temporary file in the same folder is written,
// flushed to disk and renamed over the target, so a failure leaves the old file intact.
WriteResult WriteFileAtomic(const std::string& path, const std::string& data);

// The folder that holds the running executable, with no trailing slash.
std::string ExecutableFolder();
