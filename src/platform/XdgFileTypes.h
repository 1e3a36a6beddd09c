#pragma once
#include "core/FileTypes.h"

#include <string>
#include <thread>
#include <vector>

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
// very program and opens the playlist type as OpenCommand(executable). Reading the command
// removes an entry this program wrote under the home folder when such an installed entry
// stands for the program.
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
    bool GivesWay(const std::string& entry) const;

    std::string dataHome_;
    std::string configHome_;
    std::string mimeUpdater_;
    XdgSystem system_;
    bool packageWritten_ = false;
    bool entryWritten_ = false;
    std::vector<std::thread> updates_;
};
