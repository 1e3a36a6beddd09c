#pragma once
#include <QString>

#include <optional>
#include <string>

class QWidget;

// The file dialogs of the playlist editor and the create-list dialog, behind one interface so
// that tests can answer them without a window. Each returns the chosen file name as bytes, or
// nothing when the user cancels.
class ListFileDialogs {
public:
    virtual ~ListFileDialogs() = default;
    // Open List: accepts a name that does not exist (reading it then fails).
    virtual std::optional<std::string> OpenList(QWidget* parent) = 0;
    // Save List: asks before it overwrites an existing file.
    virtual std::optional<std::string> SaveList(QWidget* parent) = 0;
    // The create-list dialog's two text-file dialogs.
    virtual std::optional<std::string> OpenFilesList(QWidget* parent) = 0;
    virtual std::optional<std::string> OpenNamesList(QWidget* parent) = 0;
};

// The real dialogs, with the catalogue's titles and filters.
class QtListFileDialogs : public ListFileDialogs {
public:
    std::optional<std::string> OpenList(QWidget* parent) override;
    std::optional<std::string> SaveList(QWidget* parent) override;
    std::optional<std::string> OpenFilesList(QWidget* parent) override;
    std::optional<std::string> OpenNamesList(QWidget* parent) override;
};

// A catalogue filter ("Description|*.a;*.b|...") in Qt's form ("Description (*.a *.b);;...").
// A description that already ends in its own masks in parentheses is not given them twice, and
// the mask "*.*" becomes "*", since Qt's "*.*" skips names without a period.
QString ToQtFilter(const std::string& filter);
// The extension a Qt filter item's first mask names ("M3U (*.m3u8 *.m3u)" gives "m3u8"), or
// empty when that mask is no plain "*.ext".
QString FilterSuffix(const QString& qtFilter);
