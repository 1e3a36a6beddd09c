// Saving and loading a 100 000-entry playlist through the per-user store, and parsing
// stores of many keys and of one key at the deepest level the store allows.
#include "core/Registry.h"
#include "platform/PosixFileSystem.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string kKey = "Software\\Velmorin Soft\\Quinlet";
const int kEntries = 100000;
const int kRuns = 5;

// Takes a copy, so the caller's order is untouched. The list must not be empty. Five values give
// the one at index 2; an even number would give the upper of the middle two.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main()
{
    PosixFileSystem files;
    SetFileSystem(&files);
    // The folder and the store in it are deleted when this object goes out of scope, also on the
    // early returns below.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string path = dir.path().toStdString() + "/quinlet/quinlet.reg";
    // The values are built before the clock starts, so making these strings is not part of the
    // save time. Each holds a path, a backspace character as separator and a title.
    std::vector<std::string> lines;
    lines.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i)
        lines.push_back("/home/user/Music/track-" + std::to_string(i) + ".wav\bTrack " + std::to_string(i));

    Registry registry(path);
    std::vector<double> saves;
    std::vector<double> loads;
    size_t loaded = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        {
            // The inner block ends the object's life before the time is taken, so its destructor
            // counts as part of the save. The load below is measured the same way.
            TRegIniFile ini(registry, kKey);
            ini.WriteInteger("Settings", "File Number", 0);
            // From the second run on the section already holds the previous entries; erasing it
            // makes each save write into an empty one.
            ini.EraseSection("Files");
            for (int i = 0; i < kEntries; ++i)
                ini.WriteString("Files", std::to_string(i), lines[size_t(i)]);
            ini.UpdateFile();
        }
        saves.push_back(MillisecondsSince(start));

        start = std::chrono::steady_clock::now();
        StringList read;
        {
            TRegIniFile ini(registry, kKey);
            ini.ReadInteger("Settings", "File Number", 0);
            ini.ReadSectionValues("Files", read);
        }
        loads.push_back(MillisecondsSince(start));
        // Kept outside the loop for the check below, which looks at the last run's count.
        loaded = read.size();
    }
    // Timings of an incomplete load would mean nothing, so the program stops before printing them.
    if (loaded != size_t(kEntries)) {
        std::fprintf(stderr, "read %zu entries instead of %d\n", loaded, kEntries);
        return 1;
    }
    const qint64 bytes = QFileInfo(QString::fromStdString(path)).size();
    std::printf("store: %d entries, %.1f MB file, median of %d runs\n", kEntries, double(bytes) / 1e6, kRuns);
    std::printf("save (write values, UpdateFile with fsync): %.1f ms\n", Median(saves));
    std::printf("load (open, ReadSectionValues):             %.1f ms\n", Median(loads));

    // 4 000 keys side by side, and one key 512 levels deep (which brings its 511 parents).
    std::string wide = "REGEDIT4\n\n";
    // The 4000 keys share the parents Software and Wide and hold one value each.
    for (int i = 0; i < 4000; ++i)
        wide += "[HKEY_CURRENT_USER\\Software\\Wide\\K" + std::to_string(i) + "]\n\"v\"=\"1\"\n\n";
    std::string deep = "REGEDIT4\n\n[HKEY_CURRENT_USER";
    // The depth comes from the store's own limit, so this text stays exactly at the limit if the
    // constant changes. The path runs level0, level1 and so on, one name inside the other.
    for (size_t i = 0; i < RegistryData::MaxKeyDepth; ++i)
        deep += "\\level" + std::to_string(i);
    deep += "]\n\"v\"=\"1\"\n";
    // The pairs hold pointers, so the two long texts are not copied into the list.
    for (const auto& [name, text] : {std::pair{"4000 keys", &wide}, std::pair{"512 levels", &deep}}) {
        std::vector<double> parses;
        size_t keys = 0;
        size_t written = 0;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            // A new object for each run, so parsing starts from empty data and not from the keys
            // of the run before.
            RegistryData data;
            if (!data.Parse(*text)) {
                std::fprintf(stderr, "%s: does not parse\n", name);
                return 1;
            }
            // The time is taken before the keys are listed and the data is written back, so those
            // two steps only supply the sizes printed below.
            parses.push_back(MillisecondsSince(start));
            keys = data.KeyPaths().size();
            written = data.Serialize().size();
        }
        std::printf("parse %-10s (%zu keys, %.1f KB read, %.1f KB written back): %.2f ms\n", name,
                    keys, double(text->size()) / 1e3, double(written) / 1e3, Median(parses));
    }
    return 0;
}
