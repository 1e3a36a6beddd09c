// Measures the lengths and tags of 10 000 distinct one-second MP3s with ID3v2 tags, as the
// prober does at the start of a long list: once with GStreamer's discoverer alone (as before
// the tag reader), once with the TagLib module. Prints the wall time and the process's CPU
// time of each, and TagLib's two cheap readings of the same files on one thread.
#include "core/LengthProber.h"
#include "platform/FileHeadTail.h"
#include "platform/GstLengthProbe.h"
#include "platform/ModuleServices.h"
#include "platform/PosixFileSystem.h"

#include <taglib/fileref.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <utility>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 10000;
// The title's placeholder: each copy gets its own number in its place, so no two files are
// the same and every tag is read for real.
constexpr char kMark[] = "Title 00000";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Figures {
    double wallMs = 0;
    double cpuMs = 0;
    int wrong = 0;
};

// Runs the prober over the files once and checks every answer.
Figures Probe(QCoreApplication& app, LengthProber& prober, const std::vector<std::string>& paths, bool tags)
{
    Figures figures;
    int known = 0;
    bool done = false;
    auto a = QObject::connect(&prober, &LengthProber::lengthKnown, [&](quint64, int i, const ProbeResult& r) {
        ++known;
        char title[sizeof kMark];
        std::snprintf(title, sizeof title, "Title %05d", i);
        const bool lengthOk = r.kind == ProbeResult::Kind::Length && std::abs(r.lengthMs - 1000) <= 80;
        figures.wrong += !lengthOk || (tags && (r.tags.title != title || r.tags.artist != "Bench"));
    });
    auto b = QObject::connect(&prober, &LengthProber::finished, [&](quint64) { done = true; });
    QElapsedTimer clock;
    const std::clock_t cpu = std::clock();
    clock.start();
    prober.probe(paths, 1);
    while (!done)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    figures.wallMs = double(clock.nsecsElapsed()) / 1e6;
    figures.cpuMs = double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC;
    figures.wrong += kFiles - known;
    QObject::disconnect(a);
    QObject::disconnect(b);
    return figures;
}

// TagLib itself, one thread, with the given reading of the audio properties.
Figures Raw(const std::vector<std::string>& paths, TagLib::AudioProperties::ReadStyle style)
{
    Figures figures;
    QElapsedTimer clock;
    const std::clock_t cpu = std::clock();
    clock.start();
    for (const std::string& path : paths) {
        const TagLib::FileRef file(path.c_str(), true, style);
        figures.wrong += file.isNull() || std::abs(file.audioProperties()->lengthInMilliseconds() - 1000) > 80;
    }
    figures.wallMs = double(clock.nsecsElapsed()) / 1e6;
    figures.cpuMs = double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC;
    return figures;
}

void Print(const char* what, const Figures& f)
{
    std::printf("%-34s %9.0f ms wall %9.0f ms CPU  %d wrong or missing\n", what, f.wallMs, f.cpuMs, f.wrong);
}

}  // namespace

int main(int argc, char** argv)
{
    PosixFileSystem files;
    SetFileSystem(&files);
    QCoreApplication app(argc, argv);
    const bool quick = argc > 1 && std::string(argv[1]) == "--tags-only";

    std::string folder = (std::filesystem::temp_directory_path() / "quinlet-tag-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return 1;
    // One real file: 44 100 Hz stereo from LAME, a Xing header as LAME writes one, an ID3v2 tag.
    const std::string model = folder + "/model.mp3";
    const std::string command =
        "gst-launch-1.0 -q audiotestsrc num-buffers=43 samplesperbuffer=1024 ! "
        "audio/x-raw,rate=44100,channels=2 ! audioconvert ! "
        "taginject 'tags=\"title=\\\"" + std::string(kMark) +
        "\\\",artist=Bench,album=Benches,track-number=(uint)1\"' ! "
        "lamemp3enc ! xingmux ! id3v2mux ! filesink location=" + model;
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "gst-launch-1.0 could not make the MP3\n");
        return 1;
    }
    std::string bytes = ReadAll(model);
    const size_t mark = bytes.find(kMark);
    if (mark == std::string::npos) {
        std::fprintf(stderr, "the model has no title tag\n");
        return 1;
    }
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        char title[sizeof kMark];
        std::snprintf(title, sizeof title, "Title %05d", i);
        bytes.replace(mark, sizeof kMark - 1, title);
        paths.push_back(folder + "/song " + std::to_string(i) + ".mp3");
        std::ofstream(paths.back(), std::ios::binary) << bytes;
    }
    std::printf("%d distinct 1 s MP3s with ID3v2 tags, %zu bytes each\n", kFiles, bytes.size());

    int wrong = 0;
    {
        LengthProber prober(ReadHeadTail, std::make_shared<LazyLengthProbe>(TheGstModule()));
        prober.setTagReader(std::make_shared<LazyTagReader>(TheTagModule()));
        const Figures f = Probe(app, prober, paths, true);
        Print("prober, TagLib module (after)", f);
        wrong += f.wrong;
    }
    if (!quick) {
        LengthProber prober(ReadHeadTail, std::make_shared<GstLengthProbe>());
        const Figures f = Probe(app, prober, paths, false);
        Print("prober, GStreamer alone (before)", f);
        wrong += f.wrong;
    }
    // Each reading twice, the better one counts: the first pass over the files warms caches.
    const std::pair<const char*, TagLib::AudioProperties::ReadStyle> styles[] = {
        {"TagLib on one thread, Fast", TagLib::AudioProperties::Fast},
        {"TagLib on one thread, Average", TagLib::AudioProperties::Average},
        {"TagLib on one thread, Accurate", TagLib::AudioProperties::Accurate}};
    for (const auto& [what, style] : styles) {
        const Figures first = Raw(paths, style);
        const Figures second = Raw(paths, style);
        Print(what, first.wallMs < second.wallMs ? first : second);
    }
    std::filesystem::remove_all(folder);
    return wrong == 0 ? 0 : 1;
}
