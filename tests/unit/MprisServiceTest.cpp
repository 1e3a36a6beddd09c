/*
 * Tests the MPRIS object over a real bus: a private dbus-daemon serves the whole suite, and each
 * test publishes a fresh MprisService on it and talks to it through a second connection. A call
 * goes from the client over the bus to the service and on to RecordingControls, which notes it
 * and, for some calls, changes its state and reports StateChanged. The service then sends
 * PropertiesChanged, which ChangeListener collects. Both ends live in this process, so waiting is
 * done with the event loop running.
 */
#include "platform/MprisService.h"
#include "support/CoreApplication.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The player's object on a bus of its own, driven as command-line tools drive it, on
// controls that record what they are asked.

namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.quinlet");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

class RecordingControls : public MediaControls {
public:
    // Begins 3 s into an entry of 40 s with every ability switched on, the numbers that the seek
    // cases count from.
    explicit RecordingControls(MediaSession& session) : session_(session)
    {
        state.entry = 0;
        state.listId = "list";
        state.path = "/music/a.wav";
        state.lengthMs = 40000;
        state.positionMs = 3000;
        state.canPlay = state.canPause = state.canStop = state.canSeek = true;
    }
    MediaState State() const override { return state; }
    void Play() override { Become(MediaState::Status::Playing, "Play"); }
    void Pause() override { Become(MediaState::Status::Paused, "Pause"); }
    // Only noted: the state stays as it is and no change is reported.
    void PlayPause() override { calls.push_back("PlayPause"); }
    void Stop() override { Become(MediaState::Status::Stopped, "Stop"); }
    void Next() override { calls.push_back("Next"); }
    void Previous() override { calls.push_back("Previous"); }
    void SeekTo(int64_t positionMs) override
    {
        calls.push_back("SeekTo " + std::to_string(positionMs));
        // Moves the position without StateChanged, so a seek here reports no change of state.
        state.positionMs = positionMs;
    }
    void Open(const std::string& path) override { calls.push_back("Open " + path); }
    void SetVolume(double) override { calls.push_back("SetVolume"); }
    void SetRepeat(RepeatMode mode) override
    {
        calls.push_back("SetRepeat " + RepeatWord(mode));
        // The mode must be stored before StateChanged, or the service could still read the old
        // one.
        state.repeat = mode;
        session_.StateChanged();
    }
    void Raise() override { calls.push_back("Raise"); }
    void Quit() override { calls.push_back("Quit"); }

    MediaState state;
    std::vector<std::string> calls;

private:
    void Become(MediaState::Status status, const char* call)
    {
        calls.push_back(call);
        // Set before the session is told, for the same reason as the repeat mode: the session gets
        // the news from State().
        state.status = status;
        session_.StateChanged();
    }
    MediaSession& session_;
};

// Collects the PropertiesChanged signals of the player's object.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    std::vector<QVariantMap> changes;
public slots:
    // The signal names the interface whose properties changed, and those of other interfaces are
    // dropped. The connection finds this slot by its text signature, so the parameter types must
    // match the SLOT in SetUp.
    void Changed(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface == kPlayer)
            changes.push_back(changed);
    }
};

class MprisServiceTest : public ::testing::Test {
protected:
    // One daemon serves all tests of the suite. If it does not start, address_ stays empty and
    // each SetUp fails with its own message.
    static void SetUpTestSuite()
    {
        EnsureCoreApplication();
        dir_ = new TempDir;
        daemon_ = new QProcess;
        const QString address = QString::fromStdString("unix:path=" + dir_->File("bus"));
        // Without forking the daemon stays the child that QProcess can end, and it prints its
        // address to standard output once it can be used.
        daemon_->start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1"), QStringLiteral("--address=") + address});
        if (!daemon_->waitForStarted(5000) || !daemon_->waitForReadyRead(5000))
            return;
        // The printed line is used, not the address asked for, since the daemon may add its own
        // id; trimming takes off the line end.
        address_ = QString::fromUtf8(daemon_->readLine()).trimmed();
    }

    static void TearDownTestSuite()
    {
        daemon_->terminate();
        // Killed only if it does not end by itself within five seconds, so that no daemon is left
        // behind.
        if (!daemon_->waitForFinished(5000)) {
            daemon_->kill();
            daemon_->waitForFinished(5000);
        }
        // The process goes before the directory, which holds its socket.
        delete daemon_;
        delete dir_;
    }

    void SetUp() override
    {
        ASSERT_FALSE(address_.isEmpty()) << "no private bus";
        // Qt keeps connections by name for the whole process, so each test needs new names to get
        // new connections.
        static int n = 0;
        const QString name = QStringLiteral("mpris-test-%1").arg(++n);
        serviceName_ = name + QStringLiteral("-service");
        clientName_ = name + QStringLiteral("-client");
        // The service opens its connection through this function, which reads address_ and
        // serviceName_; both must be set by then.
        service_ = std::make_unique<MprisService>(
            [this] { return QDBusConnection::connectToBus(address_, serviceName_); });
        controls_ = std::make_unique<RecordingControls>(*service_);
        ASSERT_TRUE(service_->Publish(controls_.get()));
        // A name that is not empty tells that the service is on the bus; a client calling earlier
        // could find nobody there.
        ASSERT_TRUE(RunUntil([this] { return !service_->ServiceName().isEmpty(); }, 10000));
        client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, clientName_));
        ASSERT_TRUE(client_->isConnected());
        // Listening starts before any call is made, so that not even the first signal is missed.
        ASSERT_TRUE(client_->connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("PropertiesChanged"), &listener_,
                                     SLOT(Changed(QString, QVariantMap, QStringList))));
    }

    void TearDown() override
    {
        // Withdrawn while the controls still exist, as the service holds a plain pointer to them.
        service_->Withdraw();
        // The fixture's own connection object is let go first, then the name is dropped from Qt's
        // list; the service follows in the same order.
        client_.reset();
        QDBusConnection::disconnectFromBus(clientName_);
        service_.reset();
        QDBusConnection::disconnectFromBus(serviceName_);
    }

    // A method of the player, called over the bus; true once it has answered.
    bool Call(const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kPlayer, method);
        message.setArguments(arguments);
        QDBusPendingCallWatcher watcher(client_->asyncCall(message));
        // A blocking call would stop the loop that the service may need for its answer. The error
        // is looked at only after the call has finished; an error reply gives false.
        return RunUntil([&] { return watcher.isFinished(); }, 10000) && !watcher.isError();
    }

    // The PlaybackStatus of each PropertiesChanged so far that names one.
    std::vector<std::string> Statuses() const
    {
        std::vector<std::string> out;
        // A change that names only other properties adds nothing, so the list holds just the
        // status changes in the order they came.
        for (const QVariantMap& change : listener_.changes)
            if (change.contains(QStringLiteral("PlaybackStatus")))
                out.push_back(change.value(QStringLiteral("PlaybackStatus")).toString().toStdString());
        return out;
    }

    static inline TempDir* dir_ = nullptr;
    static inline QProcess* daemon_ = nullptr;
    static inline QString address_;
    QString serviceName_, clientName_;
    std::unique_ptr<MprisService> service_;
    std::unique_ptr<RecordingControls> controls_;
    std::unique_ptr<QDBusConnection> client_;
    ChangeListener listener_;
};

// Seek moves by an offset in microseconds: before the start is the start, the end itself is
// still this entry, only past it is the next one.
TEST_F(MprisServiceTest, SeekStopsAtTheStartAndMovesOnOnlyPastTheEnd)
{
    // Positions are in milliseconds, offsets in microseconds. From 3000, an offset of 37000000
    // lands on 40000, exactly the length, and is still a seek; 37001000 lands on 40001 and becomes
    // Next. From 3000, -5000000 would be -2000 and is held at 0.
    const struct {
        int64_t fromMs;
        // Qt's own 64-bit type, which QtDBus sends as the signed 64-bit integer that Seek takes.
        qlonglong offsetUs;
        const char* call;
    } cases[] = {
        {3000, -5000000, "SeekTo 0"},
        {0, -1, "SeekTo 0"},
        {3000, 2000000, "SeekTo 5000"},
        {3000, 37000000, "SeekTo 40000"},
        {39999, 1000, "SeekTo 40000"},
        {3000, 37001000, "Next"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromMs) + " by " + std::to_string(c.offsetUs));
        // Playing or paused makes no difference to where a seek goes.
        for (const auto status : {MediaState::Status::Playing, MediaState::Status::Paused}) {
            controls_->state.status = status;
            controls_->state.positionMs = c.fromMs;
            controls_->calls.clear();
            ASSERT_TRUE(Call(QStringLiteral("Seek"), {QVariant::fromValue(c.offsetUs)}));
            // Compares the whole list, so a seek that also caused a second call would fail.
            EXPECT_EQ(controls_->calls, std::vector<std::string>{c.call});
        }
    }
}

// Each change is told against the last one told: Play then Stop gives Playing, then Stopped.
TEST_F(MprisServiceTest, EachChangeIsToldOnce)
{
    ASSERT_TRUE(Call(QStringLiteral("Play")));
    // Waits for this signal before the next call, so that Playing is known to have been told by
    // itself.
    ASSERT_TRUE(RunUntil([this] { return Statuses().size() >= 1; }, 10000));
    ASSERT_TRUE(Call(QStringLiteral("Stop")));
    ASSERT_TRUE(RunUntil([this] { return Statuses().size() >= 2; }, 10000)) << "no signal for the stop";
    ASSERT_TRUE(Call(QStringLiteral("Pause")));
    ASSERT_TRUE(RunUntil([this] { return Statuses().size() >= 3; }, 10000));
    // A state told already is not told again; signals keep their order, so the last one
    // shows that none came between.
    service_->StateChanged();
    ASSERT_TRUE(Call(QStringLiteral("Stop")));
    service_->StateChanged();
    ASSERT_TRUE(Call(QStringLiteral("Pause")));
    ASSERT_TRUE(RunUntil([this] { return Statuses().size() >= 5; }, 10000));
    // If the repeated StateChanged had been told, a second Paused would stand right after the
    // first.
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Playing", "Stopped", "Paused", "Stopped", "Paused"}));
}

// LoopStatus reads and writes the repeat mode by its three MPRIS words; another word
// changes nothing, and each change is told.
TEST_F(MprisServiceTest, LoopStatusIsTheRepeatMode)
{
    // Reading and writing a property go through the standard Properties interface and need the
    // reply's value, so Call does not serve here. A reply without arguments, as after a Set, gives
    // an empty QVariant.
    auto property = [this](const char* method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QString::fromLatin1(method));
        message.setArguments(arguments);
        QDBusPendingCallWatcher watcher(client_->asyncCall(message));
        EXPECT_TRUE(RunUntil([&] { return watcher.isFinished(); }, 10000));
        const QDBusMessage reply = watcher.reply();
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first();
    };
    auto read = [&] {
        // Get returns its value wrapped in a D-Bus variant, which has to be opened before the text
        // can be read.
        return qvariant_cast<QDBusVariant>(property("Get", {kPlayer, QStringLiteral("LoopStatus")}))
            .variant()
            .toString()
            .toStdString();
    };
    auto write = [&](const QString& word) {
        // Set expects a variant as its third argument; a bare string would have the wrong
        // signature.
        property("Set", {kPlayer, QStringLiteral("LoopStatus"), QVariant::fromValue(QDBusVariant(word))});
    };
    const struct {
        RepeatMode mode;
        const char* word;
    } modes[] = {{RepeatMode::List, "Playlist"}, {RepeatMode::Entry, "Track"}, {RepeatMode::Off, "None"}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.word);
        // Written straight into the state without StateChanged, so these reads show that the
        // service asks for the current mode each time.
        controls_->state.repeat = m.mode;
        EXPECT_EQ(read(), m.word);
    }
    controls_->state.repeat = RepeatMode::List;
    // Starting from List, the order Track, None, Playlist makes each write a real change; Playlist
    // first would have changed nothing.
    for (const auto& m : {modes[1], modes[2], modes[0]}) {
        SCOPED_TRACE(m.word);
        controls_->calls.clear();
        write(QString::fromLatin1(m.word));
        EXPECT_EQ(controls_->calls, std::vector<std::string>{"SetRepeat " + RepeatWord(m.mode)});
    }
    controls_->calls.clear();
    write(QStringLiteral("Shuffle"));
    // The words are matched with their case: "track" is as unknown as "Shuffle".
    write(QStringLiteral("track"));
    EXPECT_TRUE(controls_->calls.empty());
    auto told = [this] {
        std::vector<std::string> out;
        for (const QVariantMap& change : listener_.changes)
            if (change.contains(QStringLiteral("LoopStatus")))
                out.push_back(change.value(QStringLiteral("LoopStatus")).toString().toStdString());
        return out;
    };
    ASSERT_TRUE(RunUntil([&] { return told().size() >= 3; }, 10000));
    // One signal for each of the three good writes, in their order, and none for the two unknown
    // words.
    EXPECT_EQ(told(), (std::vector<std::string>{"Track", "None", "Playlist"}));
}

}  // namespace

#include "MprisServiceTest.moc"
