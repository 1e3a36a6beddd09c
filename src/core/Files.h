#pragma once
// Each function below goes to the file system that main installs (core/FileSystem.h).
#include <optional>
#include <string>

// The whole file as bytes; nullopt (errno set) when it cannot be read or is no regular file:
// a FIFO, socket or device fails at once instead of blocking or reading without end.
std::optional<std::string> ReadFileBytes(const std::string& path);

// True for an existing file that is not a folder.
bool FileExists(const std::string& path);

enum class WriteResult { Ok, CannotCreate, WriteError };

// The file a save to path replaces: where its symbolic links lead, so that the links stay
// links. A name that does not exist yet (a new file, or the end of a dangling link) stays
// as it is inside its resolved folder. nullopt with errno set when there is no such place.
std::optional<std::string> SaveTarget(const std::string& path);

// How an atomic write treats the file's mode, its folder and its temporary files.
struct WritePolicy {
    int mode = -1;                // -1: a replaced file keeps its mode, a new one follows the umask
    bool syncFolder = false;      // fsync the folder after the rename, so it survives a crash
    const char* tempInfix = ".";  // the temporary file is "<target><infix>XXXXXX"
    bool removeStaleTemps = false;  // first remove temporaries that died writers left behind
    bool followLinks = true;        // false: a link at path is replaced, its target untouched
};

// Replaces the file's content atomically: a temporary file in the same folder is written,
// flushed to disk and renamed over the target, so a failure leaves the old file intact.
// A symbolic link is followed (unless the policy says not to): its target gets the new
// content (keeping its permissions) and the link stays; a dangling link creates the file it
// names. errno tells a failure.
WriteResult WriteFileAtomic(const std::string& path, const std::string& data,
                            const WritePolicy& policy = {});

// Creates the folder and any missing parents, private to the user. Returns 0 or an errno.
int MakeFolders(const std::string& folder);

// "<what> "<path>": <the system's text for error>".
std::string ErrorText(const std::string& what, const std::string& path, int error);

// The folder that holds the running executable, with no trailing slash.
std::string ExecutableFolder();
