// The main window's side of the hand-off, on a fake endpoint.
#include "core/InitUnit.h"
#include "core/HandOff.h"
#include "platform/LinuxHandOff.h"
#include "support/MainFormFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QtTest/QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string SettingsSection =
    "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings]\n";

// Stands in for both the other instance and this one's endpoint. Flags set before Start decide the
// answers, the counters and sent record what the form did, and the stored callbacks let a test act
// as a later start that hands over paths or asks for the front.
class FakeHandOff : public HandOff {
public:
    bool running = false;  // another instance answers
    bool sendSucceeds = true;
    bool listenSucceeds = true;

    std::vector<StringList> sent;  // the paths of each message
    int foregroundRequests = 0;
    bool listening = false;
    int releases = 0;
    std::function<void(const StringList&)> onPaths;
    std::function<void()> onForeground;

    bool FindRunningInstance() override { return running; }
    bool SendPaths(const StringList& paths) override
    {
        // Recorded before the result, so an attempt that fails can be seen as well.
        sent.push_back(paths);
        return sendSucceeds;
    }
    void RequestForeground() override { ++foregroundRequests; }
    bool Listen(std::function<void(const StringList&)> paths, std::function<void()> front) override
    {
        // Nothing is stored on failure: the callbacks stay empty, and calling one would throw
        // std::bad_function_call.
        if (!listenSucceeds)
            return false;
        listening = true;
        onPaths = std::move(paths);
        onForeground = std::move(front);
        return true;
    }
    void Release() override
    {
        listening = false;
        // Counted and not just flagged, so that a second release, or one without an endpoint,
        // shows up.
        ++releases;
    }
};

class MainFormHandOff : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        // The pair holds the text first and the caption second, the reverse of the callback's
        // parameters. The tests below read boxes[0].first as the message and boxes[0].second as
        // the title.
        errors.onShow = [this](const QString& caption, const QString& text) {
            boxes.push_back({text, caption});
        };
    }
    void TearDown() override
    {
        MainFormFixture::TearDown();
    }
    void AddServices(Platform& platform) override { platform.handOff = &handOff; }

    // Makes a media file of 5000 ms for each caption and returns the path of a playlist that names
    // them in order: "New1" becomes New1.wav with the caption New1.
    std::string ListOf(const std::vector<std::string>& captions, const std::string& name)
    {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const std::string& caption : captions)
            entries.emplace_back(Media(caption + ".wav", 5000), caption);
        return PlaylistFile(entries, name);
    }

    FakeHandOff handOff;
    std::vector<std::pair<QString, QString>> boxes;

private:
};

TEST_F(MainFormHandOff, AHandedListReplacesThePlayingOneStoppedOnItsFirstEntry)
{
    // Run with the window hidden and shown, because a handed list must not change whether it is
    // visible.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        StoreText(SettingsSection + "\"CalcTime\"=\"1\"\n");
        auto& f = Start({ListOf({"Old1", "Old2"}, "old.qnl")});
        if (shown)
            f.show();
        ASSERT_TRUE(handOff.listening);
        EXPECT_EQ(f.HandOffMapping, &handOff);
        // Playing the second entry first gives the hand-off something to reset: both the position
        // and the play state.
        f.NextButtonClick();
        f.PlayButtonClick();
        ASSERT_EQ(f.PlayState, psPlaying);
        const int plays = media.Calls.start;

        const std::string list = ListOf({"New1", "New2", "New3"}, "new.qnl");
        handOff.onPaths({list});

        EXPECT_EQ(f.CaptionList, (StringList{"New1", "New2", "New3"}));
        EXPECT_EQ(f.FileNumber, 0);
        EXPECT_EQ(f.PlayState, psStopped);
        EXPECT_EQ(media.OpenPath(), f.FileList[0]);  // prepared, not playing
        EXPECT_EQ(media.state(), FakeMedia::State::Stopped);
        // The state alone would miss a start followed at once by a stop; the unchanged count rules
        // that out.
        EXPECT_EQ(media.Calls.start, plays);
        EXPECT_FALSE(f.Timer->isActive());
        EXPECT_EQ(f.FileBox->count(), 3);
        EXPECT_EQ(f.FileBox->currentIndex(), 0);
        EXPECT_EQ(f.NumberText->text(), QStringLiteral("1 of 3"));
        EXPECT_EQ(f.ApplicationTitle(), QStringLiteral("New1 - Quinlet"));
        ASSERT_TRUE(LengthsKnown());
        EXPECT_EQ(f.TimeList, (StringList{"<00:05.0>", "<00:05.0>", "<00:05.0>"}));
        EXPECT_EQ(f.isVisible(), shown);
        EXPECT_FALSE(f.isMinimized());
        EXPECT_TRUE(boxes.empty());
        Exit();
        EXPECT_EQ(handOff.releases, 1);
        // Reset only after Exit, whose release is checked above. The next round expects exactly
        // one release again.
        handOff = FakeHandOff();
    }
}

TEST_F(MainFormHandOff, HandedMediaFilesBecomeTheListAndTheFirstPlays)
{
    auto& f = Start({ListOf({"Old1", "Old2"}, "old.qnl")});
    const std::string b = Media("b.mp3", 4000);
    const std::string a = Media("a.flac", 6000);
    // Media files start to play, unlike a handed playlist, which is only prepared.
    handOff.onPaths({b, a});
    EXPECT_EQ(f.FileList, (StringList{b, a}));
    EXPECT_EQ(f.CaptionList, (StringList{"b", "a"}));
    EXPECT_EQ(f.PlayState, psPlaying);
    EXPECT_EQ(media.state(), FakeMedia::State::Playing);
    EXPECT_EQ(media.OpenPath(), b);
    // An older sender's one path: a media file is an entry too, a list is still a list.
    handOff.onPaths({a});
    EXPECT_EQ(f.FileList, StringList{a});
    // The list wins over the media file beside it: b does not become an entry.
    handOff.onPaths({ListOf({"New1"}, "new.qnl"), b});
    EXPECT_EQ(f.CaptionList, StringList{"New1"});
    EXPECT_EQ(f.PlayState, psStopped);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFormHandOff, AMissingFileEmptiesThePlaylistAndStopsWhatPlayed)
{
    auto& f = Start({ListOf({"Old1"}, "old.qnl")});
    f.PlayButtonClick();
    ASSERT_EQ(media.state(), FakeMedia::State::Playing);
    // The file is named but not written. The old list is not kept when the new one cannot be read.
    handOff.onPaths({dir.File("gone.qnl")});
    EXPECT_TRUE(f.FileList.empty());
    EXPECT_EQ(f.FileBox->count(), 0);
    EXPECT_EQ(f.NumberText->text(), MsgQ(3));
    EXPECT_NE(media.state(), FakeMedia::State::Playing);
    EXPECT_EQ(f.PlayState, psStopped);
    EXPECT_EQ(f.ApplicationTitle(), MsgQ(0));
}

TEST_F(MainFormHandOff, AnEndpointThatCannotBeMadeIsReportedAndTheInstanceRunsOn)
{
    handOff.listenSucceeds = false;
    auto& f = Start({ListOf({"Old1"}, "old.qnl")});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, MsgQ(1));
    EXPECT_EQ(boxes[0].second, MsgQ(0));
    EXPECT_EQ(f.HandOffMapping, nullptr);
    // A failed Listen is not taken for another running instance.
    EXPECT_FALSE(f.InstanceFound);
    EXPECT_EQ(f.CaptionList, StringList{"Old1"});  // the start went on
    f.WMLoadPaths({ListOf({"New1"}, "new.qnl")});  // ignored without the endpoint
    EXPECT_EQ(f.CaptionList, StringList{"Old1"});
    Exit();
    // An endpoint that was not obtained must not be released either.
    EXPECT_EQ(handOff.releases, 0);
}

// The real endpoint in a folder of another user, as /tmp/quinlet-<uid> can be when someone
// made it first: no instance runs there, and this one runs as the first.
class MainFormForeignHandOffFolder : public MainFormHandOff {
protected:
    // Replaces the fake of the base fixture, whose handOff stays unused in these tests.
    void AddServices(Platform& platform) override { platform.handOff = &real; }

    // Must stay above real: members are initialized in the order of their declaration, and real is
    // built from this path.
    std::string folder = dir.File("quinlet-foreign");
    LinuxHandOff real{folder};
};

// qInstallMessageHandler takes a plain function, which cannot capture a local list, so the list is
// reached through this pointer. It is null outside the test that sets it.
QStringList* capturedWarnings = nullptr;

void CaptureWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (capturedWarnings && type == QtWarningMsg)
        capturedWarnings->push_back(text);
}

TEST_F(MainFormForeignHandOffFolder, IsNamedWithItsOwnerAndTheStartGoesOnAsTheFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another user";
    // Root can enter the folder in spite of mode 0700, so the start has to look at the owner to
    // tell that it is foreign.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    QStringList warnings;
    capturedWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(CaptureWarning);
    auto& f = Start({ListOf({"Old1"}, "old.qnl")});
    // The handler goes first and the pointer after it, both before warnings goes out of scope.
    // Only messages from the start are captured.
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;

    // The foreign folder is reported as a warning in the log, not in a message box.
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(f.InstanceFound);
    EXPECT_EQ(f.HandOffMapping, nullptr);
    EXPECT_EQ(f.CaptionList, StringList{"Old1"});
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QString::fromStdString(folder))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("65534")) << warnings[0].toStdString();
    Exit();
}

TEST_F(MainFormHandOff, TheRequestForTheFrontActivatesAShownWindow)
{
    auto& f = Start();
    f.show();
    // Another window takes the activation first, so the form can become active again only through
    // the request.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    handOff.onForeground();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
}

TEST_F(MainFormHandOff, ASecondStartHandsOverItsPlaylistOrAllItsMediaAndEndsWithoutATrace)
{
    // "/M" counts as a switch in either letter case and is not sent, while "-M" goes over as a
    // path. If there is a playlist, only the first one is sent, so b.mp3, list.m3u and a.qnl give
    // list.m3u alone; without one, all media go in a single message in their order. With nothing
    // to hand over no message is sent.
    const struct {
        StringList arguments;
        std::vector<StringList> sent;  // the paths of each message
    } cases[] = {
        {{}, {}},
        {{"/m"}, {}},
        {{"/M", "/music/a.qnl", "/music/b.qnl"}, {{"/music/a.qnl"}}},
        {{"/music/a list.qnl", "/M"}, {{"/music/a list.qnl"}}},
        {{"-M"}, {{"-M"}}},
        {{"/music/b.mp3", "/M", "/music/a.ogg"}, {{"/music/b.mp3", "/music/a.ogg"}}},
        {{"/music/b.mp3", "/music/list.m3u", "/music/a.qnl"}, {{"/music/list.m3u"}}},
    };
    const std::string storeText = SettingsSection + "\"CalcTime\"=\"1\"\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("no arguments") : c.arguments[0]);
        StoreText(storeText);
        handOff = FakeHandOff();
        handOff.running = true;
        auto& f = Start(c.arguments);
        EXPECT_TRUE(f.InstanceFound);
        EXPECT_EQ(handOff.sent, c.sent);
        EXPECT_EQ(handOff.foregroundRequests, 1);
        EXPECT_FALSE(handOff.listening);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(media.Calls.made, 1);  // the window's device, never opened
        EXPECT_EQ(media.Calls.open, 0);
        EXPECT_FALSE(CalcTime);  // no settings read

        // Even an explicit show must not bring up the window of a start that found another
        // instance.
        f.show();
        EXPECT_FALSE(f.isVisible());
        Exit();
        EXPECT_EQ(handOff.releases, 0);
        // The store still holds just what StoreText put there, so the second start saved nothing
        // on its way out.
        EXPECT_EQ(ReadAll(StoreFile()), "REGEDIT4\r\n\r\n" + storeText);
        // The next round expects one device made again, so the counts start from zero.
        media.Calls = {};
    }
}

TEST_F(MainFormHandOff, AnInstanceThatCannotBeReachedIsReportedAndStillAskedToTheFront)
{
    // An instance is found but does not take the message, which differs from finding none: this
    // start still counts as the second.
    handOff.running = true;
    handOff.sendSucceeds = false;
    auto& f = Start({"/music/a.qnl"});
    EXPECT_TRUE(f.InstanceFound);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, MsgQ(1));
    EXPECT_EQ(boxes[0].second, MsgQ(0));
    // The failed send does not end the sequence; the request for the front still follows.
    EXPECT_EQ(handOff.foregroundRequests, 1);
}

}  // namespace
