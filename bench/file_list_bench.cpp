// Fills the playlist editor's file list from a folder of 10 000 files and prints the median
// time of one fill (the scan of every mask part, the sort and the list box fill).
#include "core/InitUnit.h"
#include "platform/PosixFileSystem.h"
#include "dirtree/DirectoryTree.h"
#include "editor/EditListForm.h"
#include "editor/EditNameForm.h"
#include "editor/ListFileDialogs.h"
#include "editor/MakeListForm.h"
#include "core/Drives.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One fixed drive: the benchmark's folder.
class FolderDrives : public Drives {
public:
    // The folder is taken by value and moved in, so this object keeps its own copy of the path and
    // does not depend on the caller's string.
    explicit FolderDrives(std::string folder) : folder_(std::move(folder)) {}
    std::vector<DriveInfo> List() const override
    {
        return {DriveInfo{folder_, DriveKind::Fixed, "[bench]", "drive-harddisk"}};
    }

private:
    std::string folder_;
};

// Answers every request for a file with an empty optional, so no dialog can open and hold up an
// unattended run.
class NoDialogs : public ListFileDialogs {
public:
    std::optional<std::string> OpenList(QWidget*) override { return std::nullopt; }
    std::optional<std::string> SaveList(QWidget*) override { return std::nullopt; }
    std::optional<std::string> OpenFilesList(QWidget*) override { return std::nullopt; }
    std::optional<std::string> OpenNamesList(QWidget*) override { return std::nullopt; }
};

// Makes a new temporary folder with the given number of empty files and returns its path. Removing
// the folder is left to the caller. A failure to create it ends the program with status 1.
std::string MakeFolder(int files)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quinlet-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters inside the string itself, so from here on pattern
    // holds the real folder path.
    if (!::mkdtemp(pattern.data()))
        std::exit(1);
    const char* extensions[] = {"wav", "mid", "avi", "mpg", "mp2", "txt", "jpg", "dat", "WAV", "rmi"};
    // 7919 shares no factor with 10 000, so the numbers run through 0 to 9999 out of order without
    // repeating and no file overwrites another. For example, i = 1 gives "Track 7919.mid", i = 2
    // "Track 5838.avi" and i = 3 "track 3757.mpg".
    for (int i = 0; i < files; ++i) {
        // Mixed case and numbering, so the sort has real work to do.
        const std::string name = (i % 3 ? "Track " : "track ") + std::to_string((i * 7919) % files) +
                                 "." + extensions[i % 10];
        // The unnamed stream creates an empty file and closes it at the end of the statement, so
        // open descriptors do not pile up.
        std::ofstream(pattern + "/" + name);
    }
    return pattern;
}

double Milliseconds(std::chrono::steady_clock::duration d)
{
    // Counting in double keeps the fraction: 1500 microseconds come out as 1.5, not 1.
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv)
{
    PosixFileSystem files;
    SetFileSystem(&files);
    // A platform chosen by the caller is kept; otherwise no display is needed. QApplication picks
    // its platform plugin when it is constructed, so this has to come first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Registers the compiled-in resources by name, which is necessary when they are linked from a
    // static library.
    Q_INIT_RESOURCE(quinlet);

    // The table must have its full size before single entries are written by index; the texts not
    // set below stay empty.
    UITexts.assign(76, std::string());
    UITexts[71] = "All avaible files|*.wav;*.mid;*.rmi;*.avi;*.mpg;*.mpeg;*.mpe;*.mpa;*.m1v;*.mp2;"
                  "*.enc;*.dat|Sounds|*.wav|MIDI|*.mid;*.rmi|AVI files|*.avi|MPEG files|*.mpg;"
                  "*.mpeg;*.mpe;*.mpa;*.m1v;*.mp2;*.enc|Video discs (DAT)|*.dat|All files|*.*";
    // Sixteen entries make 15, used below, the last valid index.
    Messages.assign(16, std::string());
    Messages[14] = " files";
    Messages[15] = "Found: ";

    constexpr int Files = 10000;
    constexpr int Runs = 15;
    const std::string folder = MakeFolder(Files);
    FolderDrives drives(folder);
    NoDialogs dialogs;
    TEditNameForm nameForm;
    TMakeListForm makeForm(&dialogs);
    TEditListForm form(drives, &nameForm, &makeForm, &dialogs);
    form.show();
    // Expects the tree to be filled already, with the benchmark's single drive as the first child
    // of its first top-level item.
    QTreeWidgetItem* drive = form.DirectoryListBox->topLevelItem(0)->child(0);
    form.DirectoryListBox->setCurrentItem(drive);

    // Labels and masks alternate in the filter text, so item 0 is the first label with the long
    // mask list and item 6 is "All files" with *.*.
    for (int item : {0, 6}) {
        form.FilterComboBox->setCurrentIndex(item);
        std::vector<double> times;
        for (int run = 0; run < Runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            // Called directly, so each run does a fill although the selected folder stays the
            // same.
            form.DirectoryListBoxChange();
            times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
            // Pending events are handled after the time is taken, which keeps them out of this
            // figure and out of the next run's.
            app.processEvents();
        }
        // Sorting puts the median at index 7 of the 15 times, the minimum at the front and the
        // maximum at the back.
        std::sort(times.begin(), times.end());
        std::printf("filter \"%s\": %d rows of %d files, median fill %.1f ms (min %.1f, max %.1f, "
                    "%d runs)\n",
                    form.FilterComboBox->currentText().toUtf8().constData(),
                    form.FileListBox->count(), Files, times[Runs / 2], times.front(), times.back(),
                    Runs);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
