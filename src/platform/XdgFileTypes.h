#pragma once
#include "core/FileTypes.h"

#include <string>

// The association in the freedesktop.org form: a shared-mime-info package, hicolor icons, a
// desktop entry and the default application in mimeapps.list.
class XdgFileTypes : public FileTypes {
public:
    // Under $XDG_DATA_HOME and $XDG_CONFIG_HOME; the MIME cache is rebuilt with
    // update-mime-database when it is installed.
    XdgFileTypes();
    // For tests: the two folders, and the program that rebuilds the MIME cache ("" for none).
    XdgFileTypes(std::string dataHome, std::string configHome, std::string mimeUpdater);

    bool Open(FileTypeItem item) override;
    std::string Read(FileTypeItem item) override;
    void Write(FileTypeItem item, const std::string& value) override;
    void Release() override;

    // Where each value lives.
    std::string PackagePath() const;
    std::string IconPath(int size) const;
    std::string DesktopEntryPath() const;
    std::string MimeAppsPath() const;

private:
    std::string FolderOf(FileTypeItem item) const;

    std::string dataHome_;
    std::string configHome_;
    std::string mimeUpdater_;
    bool packageWritten_ = false;
};
