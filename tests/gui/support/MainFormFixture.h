#pragma once
#include "core/Guard.h"
#include "player/MainForm.h"
#include "core/Files.h"
#include "core/LengthProber.h"
#include "core/Registry.h"
#include "core/TagReader.h"
#include "core/Turns.h"
#include "platform/FileHeadTail.h"
#include "support/EditorTestSupport.h"
#include "support/FakeMedia.h"
#include "support/TempDir.h"

#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Measures on the fake device's lengths, as the real prober would from the files.
class FakeLengthProbe : public LengthProbe {
public:
    explicit FakeLengthProbe(const FakeMedia& media) : media_(media) {}
    std::optional<int64_t> probe(const std::string& path) override
    {
        return media_.MeasuredLength(path);
    }

private:
    const FakeMedia& media_;
};

// A main window on the fake media device, a store in a temporary folder and media files
// that exist (their content does not matter to the fake).
// The store section of the playback settings, for a test's store text.
inline const std::string PlaybackStoreText = "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Playback]\n";

class MainFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadSourceCatalogue();
        ResetSettings();
    }

    // An existing media file of the given length.
    std::string Media(const std::string& name, int64_t length = 60000)
    {
        const std::string path = dir.Write("media/" + name, "media");
        media.SetLength(path, length);
        return path;
    }

    // A playlist file of (path, caption) entries.
    std::string PlaylistFile(const std::vector<std::pair<std::string, std::string>>& entries,
                             const std::string& name = "list.qnl")
    {
        std::string text;
        for (const auto& [path, caption] : entries)
            text += path + "\b" + caption + "\r\n";
        return dir.Write(name, text);
    }

    // Writes the store file as a person would, in its text form.
    void StoreText(const std::string& body)
    {
        dir.Write("config/quinlet.reg", "REGEDIT4\r\n\r\n" + body);
    }
    std::string StoreFile() const { return dir.File("config/quinlet.reg"); }

    TVelmorinQuinletMainForm& Start(StringList arguments = {})
    {
        Platform platform;
        platform.makeMedia = media.Factory();
        platform.userStore = &store;
        platform.makeLengthProber = [this] {
            auto prober = std::make_unique<LengthProber>(ReadHeadTail, std::make_shared<FakeLengthProbe>(media), 2);
            if (tagReader)
                prober->setTagReader(tagReader);
            return prober;
        };
        AddServices(platform);
        form = std::make_unique<TVelmorinQuinletMainForm>(platform, std::move(arguments));
        form->SetIcons();
        Started();
        return *form;
    }

    // Fixtures of later subsystems hand in their fakes here.
    virtual void AddServices(Platform&) {}
    // Runs once the window is made, as the event loop would begin after it.
    virtual void Started() {}
    // The turns of the event loop that the start's deferred steps take (keys, file type,
    // tray), each with what it posts.
    static void RunStartTurns()
    {
        for (int turn = 0; turn < 100 && TurnsPending(); ++turn)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The window goes first: it still uses the fakes of derived fixtures as it ends.
    void TearDown() override { form.reset(); }

    // Ends the window as the program does at exit.
    void Exit()
    {
        form->FormDestroy();
        form.reset();
    }

    TButtonSet Enabled() const { return form->MediaPlayer->EnabledButtons; }

    // The player in one of its states ("stopped", "playing", "paused", or "missing": the first
    // entry's file is gone) on a list of three entries; a playing one has played playedMs of
    // its first entry of firstMs.
    TVelmorinQuinletMainForm& StartIn(const std::string& state, int64_t firstMs = 60000,
                                      int64_t playedMs = 30000)
    {
        const std::string first =
            state == "missing" ? dir.File("gone.wav") : Media("a.wav", firstMs);
        auto& f = Start({PlaylistFile({{first, "A"}, {Media("b.wav"), "B"}, {Media("c.wav"), "C"}})});
        if (state == "playing" || state == "paused") {
            f.PlayButtonClick();
            media.Advance(playedMs);
            f.TimerTimer();
        }
        if (state == "paused")
            f.PauseButtonClick();
        return f;
    }

    // What a command left behind: the player state, the entry, the resume point, with the seek
    // bar's position when asked, and the device calls since mark.
    std::string Outcome(size_t mark, bool seekBar) const
    {
        std::string text = std::to_string(form->PlayState) + " " + std::to_string(form->FileNumber) +
                           " " + std::to_string(form->SavedPosition);
        if (seekBar)
            text += " " + std::to_string(form->TrackBar->value());
        for (size_t i = mark; i < media.Log.size(); ++i)
            text += ", " + media.Log[i];
        return text;
    }

    // Runs the event loop until every length of the list is known.
    bool LengthsKnown() const
    {
        return QTest::qWaitFor([this] { return !form->LengthsPending(); }, 10000);
    }

    TempDir dir;
    FakeMedia media;
    // Reads the files' tags for the prober, where a test hands one in.
    std::shared_ptr<TagReader> tagReader;
    Registry store{dir.File("config/quinlet.reg")};
    HandlerErrors errors;
    std::unique_ptr<TVelmorinQuinletMainForm> form;
};
