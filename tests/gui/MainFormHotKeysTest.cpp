#include "core/HotKeys.h"
#include "support/MainFormFixture.h"

#include <QCoreApplication>
#include <QSlider>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records what the window asks of the system's keys.
class FakeHotKeys : public HotKeys {
public:
    bool Register(int id, int modifiers, int virtualKey) override
    {
        Log.push_back("register " + std::to_string(id) + " " + std::to_string(modifiers) + " " +
                      std::to_string(virtualKey));
        return id != Refused;
    }
    void Unregister(int id) override
    {
        if (beforeUnregister)
            beforeUnregister();
        Log.push_back("unregister " + std::to_string(id));
    }
    std::vector<std::string> Log;
    int Refused = 0;  // the id another program holds
    std::function<void()> beforeUnregister;
};

const std::string SettingsSection =
    "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings]\n";

std::vector<std::string> Registrations(int mask)
{
    std::vector<std::string> log;
    const std::pair<int, char> keys[] = {{100, 'P'}, {101, 'O'}, {102, 'S'}, {103, 'E'},
                                         {104, 'N'}, {105, 'B'}, {106, 'F'}, {107, 'R'}};
    for (const auto& [id, key] : keys)
        log.push_back("register " + std::to_string(id) + " " + std::to_string(mask) + " " +
                      std::to_string(int(key)));
    return log;
}

// The media keys' registrations that follow the letters at start.
std::vector<std::string> WithMediaKeys(std::vector<std::string> log)
{
    for (int id = 110; id <= 114; ++id)
        log.push_back("register " + std::to_string(id) + " 0 " + std::to_string(0x100 + id - 110));
    return log;
}

class MainFormHotKeys : public MainFormFixture {
protected:
    void AddServices(Platform& platform) override { platform.hotKeys = &keys; }
    // The keys are registered from the event loop, once the window is up.
    void Started() override { RunStartTurns(); }
    void TearDown() override { form.reset(); }  // the window unregisters while keys exist

    std::string Outcome(size_t mark) const { return MainFormFixture::Outcome(mark, true); }

    FakeHotKeys keys;
};

TEST_F(MainFormHotKeys, StartRegistersTheEightKeysInOrderWithTheStoredMask)
{
    const struct {
        const char* stored;
        int mask;
    } cases[] = {{nullptr, 6}, {"\"Hot Keys\"=\"3\"\n", 3}, {"\"Hot Keys\"=\"1\"\n", 1}};
    for (const auto& c : cases) {
        keys.Log.clear();
        if (c.stored)
            StoreText(SettingsSection + c.stored);
        Start();
        EXPECT_EQ(keys.Log, WithMediaKeys(Registrations(c.mask))) << c.mask;
        form.reset();
    }
}

TEST_F(MainFormHotKeys, AKeyAnotherProgramHoldsLeavesTheOthersRegistered)
{
    keys.Refused = 100;
    auto& f = StartIn("stopped");
    EXPECT_EQ(keys.Log, WithMediaKeys(Registrations(6)));
    EXPECT_TRUE(errors.texts.isEmpty());
    f.WMHotKey(104);  // the system still delivers the other keys
    EXPECT_EQ(f.FileNumber, 1);
}

TEST_F(MainFormHotKeys, ExitUnregistersTheEightIdsAfterTheStoreWrite)
{
    StartIn("stopped");
    keys.Log.clear();
    bool storeWritten = false;
    keys.beforeUnregister = [&] {
        if (keys.Log.empty())
            storeWritten = FileExists(StoreFile());
    };
    Exit();
    EXPECT_EQ(keys.Log, (std::vector<std::string>{"unregister 100", "unregister 101",
                                                  "unregister 102", "unregister 103",
                                                  "unregister 104", "unregister 105",
                                                  "unregister 106", "unregister 107",
                                                  "unregister 110", "unregister 111",
                                                  "unregister 112", "unregister 113",
                                                  "unregister 114"}));
    EXPECT_TRUE(storeWritten);
}

// A key acts exactly as its button would, and only while the button is in the enabled set.
TEST_F(MainFormHotKeys, EachKeyRunsItsCommandOnlyWhenItsButtonIsEnabled)
{
    using F = TVelmorinQuinletMainForm;
    const struct {
        int id;
        void (F::*handler)();
        TMPBtnType button;
    } commands[] = {
        {100, &F::PlayButtonClick, btPlay}, {101, &F::PauseButtonClick, btPause},
        {102, &F::StopButtonClick, btStop}, {103, &F::PrevButtonClick, btPrev},
        {104, &F::NextButtonClick, btNext}, {105, &F::BackButtonClick, btBack},
        {106, &F::StepButtonClick, btStep},
    };
    for (const char* state : {"stopped", "playing", "paused", "missing"}) {
        for (const auto& c : commands) {
            const std::string label = std::string(state) + " " + std::to_string(c.id);
            // The button's own effect, if it is enabled, on a twin of the window.
            auto& twin = StartIn(state);
            const bool enabled = Enabled() & Bit(c.button);
            size_t mark = media.Log.size();
            const std::string before = Outcome(mark);
            if (enabled)
                Guard([&] { (twin.*c.handler)(); });
            const std::string byButton = Outcome(mark);
            form.reset();

            auto& f = StartIn(state);
            mark = media.Log.size();
            f.WMHotKey(c.id);
            const std::string byKey = Outcome(mark);
            EXPECT_EQ(byKey, byButton) << label;
            // Rewind at the start point of a stopped entry moves nothing, and touches nothing.
            const bool noop = std::string(state) == "stopped" && c.id == 105;
            if (enabled && !noop) {
                EXPECT_NE(byKey, before) << label << ": the command should show an effect";
            }
            form.reset();
        }
    }
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST_F(MainFormHotKeys, EmptyPlaylistIgnoresEveryKey)
{
    auto& f = Start();
    const size_t mark = media.Log.size();
    const std::string before = Outcome(mark);
    for (int id = 100; id <= 107; ++id)
        f.WMHotKey(id);
    EXPECT_EQ(Outcome(mark), before);
    EXPECT_TRUE(f.FileList.empty());
}

// Randomize follows its own toolbar button, not the device's enabled set.
TEST_F(MainFormHotKeys, RandomizeKeyFollowsTheResortButton)
{
    auto& f = StartIn("playing");
    f.FileNumber = 2;
    f.ResortButton->setEnabled(false);
    size_t mark = media.Log.size();
    f.WMHotKey(107);
    EXPECT_EQ(media.Log.size(), mark);
    EXPECT_EQ(f.FileNumber, 2);

    f.ResortButton->setEnabled(true);
    f.MediaPlayer->EnabledButtons = 0;
    f.WMHotKey(107);
    EXPECT_EQ(f.FileNumber, 0);  // the shuffled list plays from its first entry
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(media.position(), 0);
    EXPECT_GT(media.Log.size(), mark);
}

TEST_F(MainFormHotKeys, IdsOutsideTheTableDoNothing)
{
    auto& f = StartIn("paused");  // every button enabled
    const size_t mark = media.Log.size();
    const std::string before = Outcome(mark);
    for (int id : {0, 1, 99, 108, 109, 115, 786, -100})
        f.WMHotKey(id);
    EXPECT_EQ(Outcome(mark), before);
}

TEST_F(MainFormHotKeys, DeliveredKeyReachesTheWindowAndNotAGoneOne)
{
    auto& f = StartIn("stopped");
    ASSERT_TRUE(keys.onHotKey);
    keys.onHotKey(100);
    EXPECT_EQ(f.PlayState, psPlaying);
    Exit();
    keys.onHotKey(102);  // a key posted just before the window went away
    EXPECT_TRUE(errors.texts.isEmpty());
}

// The play key toggles as the desktop's play/pause control does; the others are their
// buttons, each only while enabled.
TEST_F(MainFormHotKeys, MediaKeysRunTheButtonsOfTheirCommand)
{
    using F = TVelmorinQuinletMainForm;
    const struct {
        const char* state;
        int id;
        void (F::*handler)();  // nullptr: the key does nothing
    } cases[] = {
        {"stopped", 110, &F::PlayButtonClick}, {"playing", 110, &F::PauseButtonClick},
        {"paused", 110, &F::PauseButtonClick}, {"missing", 110, nullptr},
        {"playing", 111, &F::PauseButtonClick}, {"paused", 111, nullptr},
        {"stopped", 111, nullptr},             {"playing", 112, &F::StopButtonClick},
        {"stopped", 112, nullptr},             {"playing", 113, &F::NextButtonClick},
        {"missing", 113, &F::NextButtonClick}, {"paused", 114, &F::PrevButtonClick},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.state) + " " + std::to_string(c.id);
        auto& twin = StartIn(c.state);
        size_t mark = media.Log.size();
        const std::string before = Outcome(mark);
        if (c.handler)
            Guard([&] { (twin.*c.handler)(); });
        const std::string byButton = Outcome(mark);
        form.reset();

        auto& f = StartIn(c.state);
        mark = media.Log.size();
        f.WMHotKey(c.id);
        EXPECT_EQ(Outcome(mark), byButton) << label;
        if (c.handler) {
            EXPECT_NE(byButton, before) << label << ": the command should show an effect";
        }
        form.reset();
    }
}

// A session without system-wide keys: said once, in a box, and no key is asked for.
class NoKeys : public HotKeys {
public:
    bool Register(int, int, int) override
    {
        ++registers;
        return false;
    }
    void Unregister(int) override {}
    bool Available() const override { return available; }
    bool available = false;
    int registers = 0;
};

class MainFormWithoutKeys : public MainFormFixture {
protected:
    void AddServices(Platform& platform) override { platform.hotKeys = &keys; }
    void TearDown() override { form.reset(); }
    // The start's turns of the event loop: the keys are registered, then any notice shows.
    static void StartTurns() { RunStartTurns(); }
    NoKeys keys;
};

TEST_F(MainFormWithoutKeys, TheUserIsToldOnceThatTheSessionHasNoSystemWideKeys)
{
    auto& f = Start();
    EXPECT_TRUE(errors.texts.isEmpty());  // the window comes first
    StartTurns();
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].contains(QStringLiteral("not available"))) << errors.texts[0].toStdString();
    EXPECT_EQ(keys.registers, 0);
    // The Options put the keys to work again; the notice is not repeated.
    f.UnregisterHotKeys();
    f.RegisterHotKeys();
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.texts.size(), 1);
}

// The notice waits for no one, and the store remembers it: the next start says nothing.
// Each kind of notice is remembered apart, and lost keys are told with their count.
TEST_F(MainFormWithoutKeys, EachNoticeComesOnceForTheUserAndDoesNotHoldTheWindow)
{
    const struct {
        const char* name;
        bool available;
        size_t granted;  // with available: what the desktop grants of the eight keys
        const char* says;
    } cases[] = {
        {"no keys in the session", false, 0, "not available"},
        {"none granted", true, 0, "grants 0 of the 8"},
        {"some granted", true, 3, "grants 3 of the 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(dir.File("config/quinlet.reg").c_str());
        keys.available = c.available;
        for (int run = 0; run < 2; ++run) {
            errors.texts.clear();
            errors.told.clear();
            Start();
            StartTurns();
            if (c.available) {
                ASSERT_TRUE(keys.onFewerGranted);
                keys.onFewerGranted(c.granted, 8);
                QCoreApplication::processEvents();
            }
            if (run == 0) {
                ASSERT_EQ(errors.told.size(), 1);
                EXPECT_TRUE(errors.told[0].contains(QString::fromLatin1(c.says)))
                    << errors.told[0].toStdString();
                EXPECT_EQ(errors.texts, errors.told) << "a notice came as a modal box";
            } else {
                EXPECT_TRUE(errors.texts.isEmpty()) << "told again at the next start";
            }
            form.reset();
        }
    }
}

TEST_F(MainFormWithoutKeys, KeysRefusedLaterByTheDesktopAreToldOnceToo)
{
    keys.available = true;
    Start();
    StartTurns();
    EXPECT_TRUE(errors.texts.isEmpty());  // a refused key alone stays silent
    ASSERT_TRUE(keys.onUnavailable);
    keys.onUnavailable();
    keys.onUnavailable();
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.texts.size(), 1);
}

} // namespace
