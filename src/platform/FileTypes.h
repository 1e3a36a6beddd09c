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

// What an installed program brings along: the system's data folders, where a package puts
// its MIME package, icons and desktop entry, and the programs that rebuild the caches.
struct XdgSystem {
    std::vector<std::string> dataDirs;  // most important first, as in $XDG_DATA_DIRS
    std::string executable;             // the running program
    std::string desktopUpdater;         // update-desktop-database, "" for none
};

// The association in the freedesktop.org form: a shared-mime-info package, hicolor icons, a
// desktop entry and the default application in mimeapps.list.
//
// A value the user's own files lack reads as the one the system's data folders provide, so
// that an installed program's files are not copied under the home folder: the installed
// package and 32/64-pixel icons as they are, and an installed desktop entry that starts this
// very program and opens the playlist type as OpenCommand(executable).
class XdgFileTypes : public FileTypes {
public:
    // Under $XDG_DATA_HOME and $XDG_CONFIG_HOME, over $XDG_DATA_DIRS; the caches are rebuilt
    // with update-mime-database and update-desktop-database when they are installed.
    XdgFileTypes();
    // For tests: the two folders, the program that rebuilds the MIME cache ("" for none) and
    // the system's side.
    XdgFileTypes(std::string dataHome, std::string configHome, std::string mimeUpdater,
                 XdgSystem system = {});
    // Waits for the cache rebuilds still running.
    ~XdgFileTypes() override;

    bool Open(FileTypeItem item) override;
    std::string Read(FileTypeItem item) override;
    void Write(FileTypeItem item, const std::string& value) override;
    // Starts the cache rebuilds on a thread of their own: the caller goes on at once.
    void Release() override;
    // Returns once every rebuild started so far has ended.
    void WaitForUpdates();

    // Where each value lives.
    std::string PackagePath() const;
    std::string IconPath(int size) const;
    std::string DesktopEntryPath() const;
    std::string MimeAppsPath() const;

private:
    std::string FolderOf(FileTypeItem item) const;
    std::string InstalledPackage() const;
    std::string InstalledIcon(int size) const;
    std::string InstalledCommand() const;

    std::string dataHome_;
    std::string configHome_;
    std::string mimeUpdater_;
    XdgSystem system_;
    bool packageWritten_ = false;
    bool entryWritten_ = false;
    std::vector<std::thread> updates_;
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
