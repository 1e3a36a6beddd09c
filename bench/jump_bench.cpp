// Types into the search box over a playlist of 100 000 entries, the first key as it opens and
// then a key every 120 ms, and prints the longest stall of the event loop while it does (the
// widest gap between the ticks of a 1 ms timer, less the millisecond itself), with the time
// until each key's search has looked at every entry.
#include "core/InitUnit.h"
#include "core/PlaylistModel.h"
#include "player/JumpBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A key as the window system delivers it: press and release, posted to the field.
void PostKey(QWidget* target, int key, const QString& text)
{
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

struct Key {
    int key;
    QString text;
};

std::vector<Key> Typing()
{
    std::vector<Key> keys;
    const auto type = [&keys](const char* word) {
        for (const char* c = word; *c; ++c)
            keys.push_back({Qt::Key_A, QString(QChar(*c))});  // the text is what counts
    };
    const auto erase = [&keys](int n) {
        for (int i = 0; i < n; ++i)
            keys.push_back({Qt::Key_Backspace, QString()});
    };
    type("artist 12");  // narrowing from the first key on a list never looked at
    erase(3);           // widening: every entry again
    type("love");       // a part that matches no earlier one
    erase(4);
    type("x");          // most entries hold no x
    erase(8);
    type("Song 99999");
    return keys;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    constexpr size_t kEntries = 100000;
    // Captions as lists carry them: most made from the file name, some of their own, some
    // standing in for the tags' titles.
    StringList files(kEntries), captions(kEntries), shown(kEntries);
    for (size_t i = 0; i < kEntries; ++i) {
        const std::string artist = "Artist " + std::to_string(i % 997);
        const std::string title = "Song " + std::to_string(i) + (i % 7 ? " of the Night" : " of Love");
        files[i] = "/home/me/Music/" + artist + "/Album " + std::to_string(i % 31) + "/" +
                   std::to_string(i % 20 + 1) + " " + title + ".flac";
        captions[i] = std::to_string(i % 20 + 1) + " " + title;
        shown[i] = i % 3 ? artist + " - " + title : captions[i];
    }
    PlaylistModel model(captions);
    model.SetShown([&shown](size_t i) { return shown[i]; });
    JumpBox box(&model, [&](size_t i) { return JumpEntryText(shown[i], captions[i], files[i]); },
                nullptr);

    // The heartbeat: its widest gap is the longest the loop was held up.
    Clock::time_point last = Clock::now();
    Clock::duration widest{};
    std::vector<double> gaps;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        widest = std::max(widest, now - last);
        gaps.push_back(Milliseconds(now - last));
        last = now;
    });

    const std::vector<Key> keys = Typing();
    size_t next = 0;
    Clock::time_point keyTime;
    bool waiting = false;
    std::vector<double> through;  // per key: until its search had looked at every entry
    QTimer typist;
    typist.setInterval(120);
    QTimer watch;  // notes when the search of the last key is through
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (waiting && !box.Searching()) {
            through.push_back(Milliseconds(Clock::now() - keyTime));
            waiting = false;
        }
    });
    const auto typeNext = [&] {
        if (waiting) {
            through.push_back(-1);  // not through before the next key
            waiting = false;
        }
        if (next == keys.size()) {
            QCoreApplication::quit();
            return;
        }
        keyTime = Clock::now();
        waiting = true;
        PostKey(box.SearchEdit, keys[next].key, keys[next].text);
        ++next;
    };
    QObject::connect(&typist, &QTimer::timeout, typeNext);

    const Clock::time_point opening = Clock::now();
    box.Open(QPoint(0, 0), 320);
    QCoreApplication::processEvents();  // its first paint
    const double opened = Milliseconds(Clock::now() - opening);
    // The first key comes at once, on texts not folded yet, as from a person who types
    // straight after Ctrl+J.
    last = Clock::now();
    heartbeat.start();
    typist.start();
    watch.start();
    typeNext();
    app.exec();

    std::sort(gaps.begin(), gaps.end());
    const double stall = std::max(0.0, Milliseconds(widest) - 1.0);
    const double median = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    double slowest = 0;
    int late = 0;
    for (double t : through) {
        if (t < 0)
            ++late;
        slowest = std::max(slowest, t);
    }
    std::printf("entries: %zu, keys typed: %zu, typed text at the end: \"%s\", found: %zu\n", kEntries,
                keys.size(), box.SearchEdit->text().toUtf8().constData(), box.Matches().size());
    std::printf("opening the box with every entry listed: %.1f ms\n", opened);
    std::printf("longest event-loop stall while typing: %.1f ms (median tick gap %.2f ms)\n", stall, median);
    std::printf("longest time from a key to its search through every entry: %.1f ms"
                " (%d of %zu keys overtaken by the next)\n",
                slowest, late, through.size());
    std::printf("per key (ms, -1: overtaken):");
    for (double t : through)
        std::printf(" %.0f", t);
    std::printf("\n");
    return 0;
}
