// The free file functions: forwards to the installed file system, and what needs no system.
#include "core/Files.h"

#include "core/Errors.h"
#include "core/FileSystem.h"

#include <cstring>

std::optional<std::string> ReadFileBytes(const std::string& path)
{
    return Files().ReadFileBytes(path);
}

bool FileExists(const std::string& path) { return Files().FileExists(path); }

std::optional<std::string> SaveTarget(const std::string& path) { return Files().SaveTarget(path); }

WriteResult WriteFileAtomic(const std::string& path, const std::string& data,
                            const WritePolicy& policy)
{
    return Files().WriteFileAtomic(path, data, policy);
}

int MakeFolders(const std::string& folder) { return Files().MakeFolders(folder); }

// The error number is a parameter because errno may have changed by the time the text is built.
std::string ErrorText(const std::string& what, const std::string& path, int error)
{
    return what + " \"" + path + "\": " + std::strerror(error);
}

std::string ExecutableFolder()
{
    std::string path;
    try {
        path = Files().ExecutablePath();
    } catch (const EQuinletError&) {
        // With the program file not found, the working folder stands in, so callers get a usable
        // relative path and no exception.
        return ".";
    }
    const size_t slash = path.rfind('/');
    // "/opt/q/quinlet" gives "/opt/q". For "/quinlet" the slash is at 0, and keeping one character
    // gives "/" where cutting there would leave an empty string.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}
