// Measures the lengths of 10 000 tiny WAV files with the length prober and prints the time
// from the start until every length is known, and the longest stall of the owner's event
// loop meanwhile (a 1 ms timer's longest gap).
#include "core/LengthProber.h"
#include "platform/PosixFileSystem.h"
#include "platform/FileHeadTail.h"
#include "platform/GstLengthProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A mono 8-bit 8 kHz WAV of ms milliseconds.
std::string TinyWav(int ms)
{
    // Writes the low n bytes of v, lowest first, as RIFF wants them: le(8000, 4) gives the bytes
    // 40 1F 00 00 in hex.
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char(v >> (8 * i));
        return s;
    };
    // At 8000 one-byte samples a second a millisecond takes 8 bytes, so 10 ms are 80 bytes. The
    // value 0x80 is silence in unsigned 8-bit sound. The size is always even, so the data chunk
    // needs no padding byte.
    const std::string samples(size_t(ms) * 8, '\x80');
    const std::string body = "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
                             le(8000, 4) + le(1, 2) + le(8, 2) + "data" +
                             le(uint32_t(samples.size()), 4) + samples;
    // The RIFF size leaves out its own 8-byte header. For 10 ms the body is 36 + 80 = 116 bytes
    // and the file 124.
    return "RIFF" + le(uint32_t(body.size()), 4) + body;
}

}  // namespace

int main(int argc, char** argv)
{
    PosixFileSystem files;
    SetFileSystem(&files);
    QCoreApplication app(argc, argv);
    constexpr int Files = 10000;
    constexpr int Runs = 5;

    std::string folder = (std::filesystem::temp_directory_path() / "quinlet-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return 1;
    std::vector<std::string> paths;
    // The position in paths fixes the length: file 0 lasts 10 ms, file 89 lasts 99 ms and file 90
    // starts again at 10. The check below works out the same value from the index it is given, so
    // the two formulas must change together.
    for (int i = 0; i < Files; ++i) {
        paths.push_back(folder + "/tone " + std::to_string(i) + ".wav");
        std::ofstream(paths.back(), std::ios::binary) << TinyWav(10 + i % 90);
    }

    LengthProber prober(ReadHeadTail, std::make_shared<GstLengthProbe>());
    std::vector<double> times, stalls;
    int wrong = 0;
    for (int run = 1; run <= Runs; ++run) {
        int known = 0;
        bool done = false;
        QElapsedTimer clock, gap;
        qint64 longestGap = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // restart() returns the whole milliseconds since the previous tick and starts counting
            // again, so each tick measures one gap. A gap contains the timer's own interval of 1
            // ms.
            longestGap = std::max(longestGap, gap.restart());
        });
        auto a = QObject::connect(&prober, &LengthProber::lengthKnown, [&](quint64, int i, ProbeResult r) {
            ++known;
            // The comparison adds 1 for an answer of another kind or with any length but the exact
            // one, and 0 otherwise.
            wrong += r.kind != ProbeResult::Kind::Length || r.lengthMs != 10 + i % 90;
        });
        auto b = QObject::connect(&prober, &LengthProber::finished, [&](quint64) { done = true; });
        clock.start();
        gap.start();
        tick.start();
        prober.probe(paths, uint64_t(run));
        // Sleeps until an event arrives instead of spinning; the prober's signals and the ticks
        // are handled inside this call.
        while (!done)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        stalls.push_back(double(longestGap));
        // Both handlers refer to variables of this run, while the prober lives on into the next.
        // Left connected, they would write to variables that no longer exist.
        QObject::disconnect(a);
        QObject::disconnect(b);
        // Files without an answer count as wrong too: 9998 answers add 2.
        if (known != Files)
            wrong += Files - known;
    }
    std::sort(times.begin(), times.end());
    // After sorting, the last stall is the worst of all runs, and that one is printed, while the
    // fill time is given as the median.
    std::sort(stalls.begin(), stalls.end());
    std::printf("%d tiny WAVs: all lengths known in median %.1f ms (min %.1f, max %.1f, %d runs); "
                "longest event-loop stall %.0f ms; %d wrong or missing\n",
                Files, times[Runs / 2], times.front(), times.back(), Runs, stalls.back(), wrong);
    std::filesystem::remove_all(folder);
    // A wrong or missing length makes the exit status 1, so a calling script can notice it.
    return wrong == 0 ? 0 : 1;
}
