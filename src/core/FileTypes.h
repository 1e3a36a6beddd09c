#pragma once
#include <string>
#include <thread>
#include <vector>

// The playlist type as the desktop knows it.
inline constexpr const char* PlaylistMimeType = "application/x-quinlet-list";
inline constexpr const char* PlaylistGlob = "*.qnl";
inline constexpr const char* ProgramIconName = "quinlet";
inline constexpr const char* ProgramDesktopId = "quinlet.desktop";

// The values that make the desktop open playlist files with this program.
enum class FileTypeItem {
    Glob,                // the MIME type that files matching "*.qnl" get
    Comment,             // the description of the playlist type
    Icon,                // the icon name of the playlist type
    IconImage,           // the program icon's 32-pixel PNG, as bytes
    IconImage2x,         // the program icon's 64-pixel PNG, as bytes
    Command,             // the Exec value of the program's desktop entry
    DefaultApplication,  // the desktop entry that opens the playlist type by default
};

// The desktop's association of playlist files, one value at a time, so that a caller can
// compare each value with the one it wants and write only those that differ.
class FileTypes {
public:
    virtual ~FileTypes() = default;
    // Makes the place that holds the item reachable, creating missing folders; false,
    // without an error, when it can be neither reached nor created with write access.
    virtual bool Open(FileTypeItem item) = 0;
    // The value as stored; empty when it is missing. Raises EQuinletError when it is there
    // but cannot be read.
    virtual std::string Read(FileTypeItem item) = 0;
    // Stores the value and leaves every other value as it is. Raises EQuinletError when the
    // system refuses the write.
    virtual void Write(FileTypeItem item, const std::string& value) = 0;
    // Ends a round of checks: brings the desktop's caches up to date with what was written.
    // Never raises.
    virtual void Release() = 0;
};

// The path as one argument of a desktop entry's Exec value: as it stands, with '%' doubled;
// in double quotes, with '"', '`', '$' and '\' escaped by a backslash, when it holds a
// character that desktop entries reserve for quoting. (xdg-open runs a quoted first word
// literally, quotes and all, so quoting only when needed keeps it working for usual paths.)
std::string DesktopExecArgument(const std::string& path);

// The Exec value that opens playlist files with the program.
std::string OpenCommand(const std::string& executable);

// The full path of the running program file.
std::string ExecutablePath();
