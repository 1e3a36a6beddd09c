// Saving and loading a 100 000-entry playlist through the per-user store.
#include "core/Registry.h"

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
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string path = dir.path().toStdString() + "/quinlet/quinlet.reg";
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
            TRegIniFile ini(registry, kKey);
            ini.WriteInteger("Settings", "File Number", 0);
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
        loaded = read.size();
    }
    if (loaded != size_t(kEntries)) {
        std::fprintf(stderr, "read %zu entries instead of %d\n", loaded, kEntries);
        return 1;
    }
    const qint64 bytes = QFileInfo(QString::fromStdString(path)).size();
    std::printf("store: %d entries, %.1f MB file, median of %d runs\n", kEntries, double(bytes) / 1e6, kRuns);
    std::printf("save (write values, UpdateFile with fsync): %.1f ms\n", Median(saves));
    std::printf("load (open, ReadSectionValues):             %.1f ms\n", Median(loads));
    return 0;
}
