// The cost of the volume panel's 10 ms tick: reading the system volume and placing the bars.
#include "core/MediaStream.h"
#include "platform/PosixFileSystem.h"
#include "core/Registry.h"
#include "core/WaveOut.h"
#include "player/MainForm.h"
#include "platform/PulseVolume.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The span since start is divided by count, so count must not be zero; a count of 1 gives the
// whole span in nanoseconds.
double NanosecondsEach(Clock::time_point start, long count)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / count;
}

// A volume that changes on every read, so each tick moves both bars.
class ChangingWaveOut : public WaveOut {
public:
    // The first read makes n_ 1, which is odd, and gives 0x40003000: low half 0x3000, high half
    // 0x4000. The second gives the halves swapped, so both differ from the read before.
    uint32_t GetVolume() override { return (++n_ & 1) ? 0x40003000u : 0x30004000u; }
    int SetVolume(uint32_t) override { return 0; }

private:
    uint32_t n_ = 0;
};

// Calls the tick handler directly on a new form, with no event loop between calls; building the
// form comes before the clock starts and so is not counted.
double TickCost(WaveOut* waveOut, Registry& store, long ticks)
{
    Platform platform;
    platform.makeMedia = [] { return MediaOutputs{}; };  // nothing plays here
    platform.userStore = &store;
    platform.waveOut = waveOut;
    TVelmorinQuinletMainForm form(platform, {});
    form.VolumeTimer->stop();
    const auto start = Clock::now();
    for (long i = 0; i < ticks; ++i)
        form.VolumeTimerTimer();
    // Taken before FormDestroy, so that the form's teardown stays out of the figure.
    const double each = NanosecondsEach(start, ticks);
    form.FormDestroy();
    return each;
}

} // namespace

int main(int argc, char** argv)
{
    PosixFileSystem files;
    SetFileSystem(&files);
    // Must come before QApplication is made, which chooses its platform plugin then; the offscreen
    // one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Declared after dir, so the store is destroyed before the temporary folder is removed.
    Registry store(dir.path().toStdString() + "/quinlet.reg");

    std::unique_ptr<WaveOut> waveOut = MakePulseVolume();
    auto start = Clock::now();
    uint32_t word = waveOut->GetVolume();
    std::printf("first GetVolume (starts the connection): %.0f us\n",
                NanosecondsEach(start, 1) / 1000);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    // Zero counts as not known yet, so a sink silent on both sides also waits out the full 3
    // seconds.
    while (word == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        word = waveOut->GetVolume();
    }
    if (word != 0)
        std::printf("server reachable: default sink at left %u, right %u of 65535\n", word & 0xFFFF,
                    word >> 16);
    else
        std::printf("no volume seen within 3 s (no server, or a silent sink); "
                    "the figures below are for the cache alone\n");

    const long reads = 20000000;
    start = Clock::now();
    // Printing part of the sum keeps the results in use, so the reads cannot be dropped as dead
    // code; being unsigned, the sum may wrap.
    uint32_t sum = 0;
    for (long i = 0; i < reads; ++i)
        sum += waveOut->GetVolume();
    std::printf("GetVolume: %.2f ns per call (%ld calls, checksum %u)\n",
                NanosecondsEach(start, reads), reads, sum & 0xFF);

    const long ticks = 1000000;
    std::printf("VolumeTimerTimer, volume unchanged: %.1f ns per tick\n",
                TickCost(waveOut.get(), store, ticks));
    ChangingWaveOut changing;
    std::printf("VolumeTimerTimer, both bars moving (their repaint not counted): %.1f ns per tick\n",
                TickCost(&changing, store, ticks));
    // 10 ms are 1e7 ns, so a tick of 1000 ns would be 0.0001 of a core, shown as 0.0100 %.
    std::printf("share of one core at one tick every 10 ms, bars moving: %.4f %%\n",
                TickCost(&changing, store, ticks) / 1e7 * 100);
    return 0;
}
