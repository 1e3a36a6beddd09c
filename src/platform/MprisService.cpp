/*
 * Shows the player on a D-Bus connection and takes commands from it. Two adaptors under the
 * service answer the bus: commands go to the MediaControls given to Publish, and the changing
 * properties are computed from its State at each read. Publish starts a chain that runs later on
 * the event loop: connect, register the object, request a name, and fall back once to a name with
 * the process id. StateChanged compares the state with last_ after a burst and sends the
 * differences. A generation counter, moved on by Withdraw, makes late steps of an earlier
 * publishing drop out.
 */
#include "platform/MprisService.h"

#include "core/Log.h"
#include "core/Turns.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusObjectPath>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace {

const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// What an entry holds: a local file's path, or an http or https URL as it stands; nothing
// for any other URI.
QString EntryPath(const QString& uri)
{
    // A bare path has no scheme, so the tests below would turn it away; it is returned unparsed,
    // which also keeps a '#' or '%' in a file name as it is.
    if (uri.startsWith(QLatin1Char('/')))
        return uri;
    const QUrl url(uri);
    if (url.isLocalFile())
        return url.toLocalFile();
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" ? uri : QString();
}

} // namespace

// org.mpris.MediaPlayer2: who the player is and what it opens.
class MprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ Yes)
    Q_PROPERTY(bool CanRaise READ Yes)
    Q_PROPERTY(bool HasTrackList READ No)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    explicit MprisRoot(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}
    bool Yes() const { return true; }
    bool No() const { return false; }
    QString Identity() const { return QStringLiteral("Quinlet"); }
    QString DesktopEntry() const { return QStringLiteral("quinlet"); }
    QStringList SupportedUriSchemes() const
    {
        return {QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https")};
    }
    QStringList SupportedMimeTypes() const
    {
        return {QStringLiteral("application/x-quinlet-list"), QStringLiteral("audio/x-mpegurl"),
                QStringLiteral("audio/x-scpls"),     QStringLiteral("application/xspf+xml"),
                QStringLiteral("audio/x-wav"),       QStringLiteral("audio/midi"),
                QStringLiteral("audio/mpeg"),        QStringLiteral("video/x-msvideo"),
                QStringLiteral("video/mpeg")};
    }

public slots:
    void Raise() { if (MediaControls* c = service_->Controls()) c->Raise(); }
    void Quit() { if (MediaControls* c = service_->Controls()) c->Quit(); }

private:
    MprisService* service_;
};

// org.mpris.MediaPlayer2.Player: the transport commands and the state they leave.
class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(double Rate READ One WRITE SetRate)
    Q_PROPERTY(double MinimumRate READ One)
    Q_PROPERTY(double MaximumRate READ One)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    explicit MprisPlayer(MprisService* service)
        : QDBusAbstractAdaptor(service), service_(service)
    {
    }

    QString PlaybackStatus() const { return MprisService::PlaybackStatus(State()); }
    QString LoopStatus() const { return MprisService::LoopStatus(State().repeat); }
    void SetLoopStatus(const QString& status)
    {
        MediaControls* c = service_->Controls();
        const std::optional<RepeatMode> mode = MprisService::RepeatOf(status);
        if (!c || !mode) {
            qCWarning(lcUi) << "no such loop status:" << status;
            return;
        }
        c->SetRepeat(*mode);
    }
    double One() const { return 1.0; }
    void SetRate(double) {}  // one speed only
    QVariantMap Metadata() const { return MprisService::Metadata(State()); }
    double Volume() const { return State().volume; }
    void SetVolume(double volume)
    {
        // The finite test is needed because clamp would let a NaN through; 1.7 becomes 1.0 and
        // -0.2 becomes 0.
        if (MediaControls* c = service_->Controls(); c && std::isfinite(volume))
            c->SetVolume(std::clamp(volume, 0.0, 1.0));
    }
    // The bus counts in microseconds, the player in milliseconds: 1500 ms reads as 1500000.
    // SendChanges does not announce this property, so clients learn of jumps from Seeked.
    qlonglong Position() const { return State().positionMs * 1000; }
    bool CanGoNext() const { return State().canNext; }
    bool CanGoPrevious() const { return State().canPrevious; }
    bool CanPlay() const { return State().canPlay; }
    bool CanPause() const { return State().canPause; }
    bool CanSeek() const { return State().canSeek; }
    bool CanControl() const { return true; }

public slots:
    void Play() { Run(&MediaControls::Play); }
    void Pause() { Run(&MediaControls::Pause); }
    void PlayPause() { Run(&MediaControls::PlayPause); }
    void Stop() { Run(&MediaControls::Stop); }
    void Next() { Run(&MediaControls::Next); }
    void Previous() { Run(&MediaControls::Previous); }

    // Past the end is the next entry; before the start is the start.
    void Seek(qlonglong offset)
    {
        MediaControls* c = service_->Controls();
        if (!c)
            return;
        const MediaState s = c->State();
        if (!s.canSeek)
            return;
        // The offset is in microseconds. At 175000 ms of 180000, an offset of 10000000 gives
        // 185000 and moves to the next entry; -200000000 gives -25000, held at 0. A target equal
        // to the length still counts as a seek.
        const int64_t target = std::max<int64_t>(0, s.positionMs + offset / 1000);
        if (target > s.lengthMs) {
            c->Next();
            return;
        }
        SeekTo(c, target);
    }

    // Only for the entry that the id names, and within its length.
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position)
    {
        MediaControls* c = service_->Controls();
        if (!c)
            return;
        const MediaState s = c->State();
        if (trackId.path() != MprisService::TrackId(s) || position < 0 ||
            position / 1000 > s.lengthMs)
            return;
        SeekTo(c, position / 1000);
    }

    void OpenUri(const QString& uri)
    {
        MediaControls* c = service_->Controls();
        const QString path = EntryPath(uri);
        if (!c || path.isEmpty()) {
            qCWarning(lcUi) << "cannot open" << uri << "- only local files and http streams open";
            return;
        }
        c->Open(path.toStdString());
    }

signals:
    void Seeked(qlonglong Position);

private:
    MediaState State() const
    {
        MediaControls* c = service_->Controls();
        return c ? c->State() : MediaState();
    }
    void Run(void (MediaControls::*command)())
    {
        if (MediaControls* c = service_->Controls())
            (c->*command)();
    }
    void SeekTo(MediaControls* c, int64_t positionMs)
    {
        // The state is read on both sides because the seek may not take effect. From 5000 to 9000,
        // a position still at 5000 sends nothing; a seek to the place it is already at does send,
        // since the target was reached.
        const MediaState before = c->State();
        c->SeekTo(positionMs);
        const MediaState after = c->State();
        if (after.positionMs != before.positionMs || after.positionMs == positionMs)
            emit Seeked(after.positionMs * 1000);
    }

    MprisService* service_;
};

MprisService::MprisService(std::function<QDBusConnection()> bus) : connectBus_(std::move(bus))
{
    // As children of the service the adaptors are deleted with it, and registerObject exports an
    // object's adaptors by default.
    new MprisRoot(this);
    new MprisPlayer(this);
}

MprisService::~MprisService()
{
    Withdraw();
}

bool MprisService::Publish(MediaControls* controls)
{
    // Withdraw comes first: it clears controls_ and moves the generation on, so the lines below
    // must follow it. The controls are used at once and must not be null, and they must stay alive
    // until Withdraw.
    Withdraw();
    controls_ = controls;
    last_ = controls_->State();
    Later(this, [this, generation = generation_] { Register(generation); });
    return true;
}

void MprisService::Register(unsigned generation)
{
    // With two Publish calls before this turn, the first registration carries an old generation
    // and ends here; the second does the work.
    if (generation != generation_ || !controls_)
        return;
    if (!bus_)
        bus_ = connectBus_();
    if (!bus_->isConnected()) {
        qCWarning(lcUi) << "the desktop's media controls cannot be reached";
        return;
    }
    // The object goes first, so that a client that sees the name appear finds something behind it.
    if (!bus_->registerObject(QString::fromLatin1(ObjectPath), this)) {
        qCWarning(lcUi) << "cannot export the media player object";
        return;
    }
    registered_ = true;
    // Taken anew, since the state may have moved between Publish and this turn; later differences
    // are counted from what clients can read now.
    last_ = controls_->State();
    // A second program of this name (another user session on this bus) gets its own name.
    RequestName(QStringLiteral("org.mpris.MediaPlayer2.quinlet"), false, generation);
}

void MprisService::RequestName(const QString& name, bool last, unsigned generation)
{
    // Do not queue, do not allow replacement: the name is ours now or not at all.
    constexpr uint kDoNotQueue = 4;
    constexpr uint kPrimaryOwner = 1;
    constexpr uint kAlreadyOwner = 4;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    call << name << kDoNotQueue;
    // The call does not block. The watcher is a child of the service, and the service is the
    // connection's context, so no answer reaches a destroyed service.
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, name, last, generation](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                const QDBusPendingReply<uint> reply = *answer;
                const bool owned = reply.isValid() &&
                                   (reply.value() == kPrimaryOwner || reply.value() == kAlreadyOwner);
                // Withdrawn while the request was under way: serviceName_ was still empty then, so
                // Withdraw could not give the name up and it is released here.
                if (generation != generation_) {
                    if (owned)
                        bus_->unregisterService(name);
                    return;
                }
                if (owned) {
                    serviceName_ = name;
                } else if (!last) {
                    // Process 4321 asks for the same name with .instance4321 added. The argument
                    // last is true this time, so a second refusal ends the attempts.
                    RequestName(name + QStringLiteral(".instance") + QString::number(::getpid()),
                                true, generation);
                } else {
                    qCWarning(lcUi) << "cannot own a media player name on the session bus";
                    // Without a name the object is taken back, and registered_ turned false stops
                    // Seeked and SendChanges from sending.
                    bus_->unregisterObject(QString::fromLatin1(ObjectPath));
                    registered_ = false;
                }
            });
}

void MprisService::Withdraw()
{
    // A Register or a name reply still under way is now out of date. The rest undoes only what was
    // reached, so a second call finds nothing left to undo.
    ++generation_;
    if (bus_ && !serviceName_.isEmpty())
        bus_->unregisterService(serviceName_);
    if (bus_ && registered_)
        bus_->unregisterObject(QString::fromLatin1(ObjectPath));
    registered_ = false;
    serviceName_.clear();
    controls_ = nullptr;
}

void MprisService::StateChanged()
{
    // Changes come in bursts (a track change sets the buttons, the title, the timer): they
    // are compared once the burst is over.
    if (!controls_ || pending_)
        return;
    pending_ = true;
    Later(this, [this] {
        // Cleared before sending, so that a change reported while the state is read starts another
        // comparison. A Withdraw in between leaves controls_ null, and SendChanges returns.
        pending_ = false;
        SendChanges();
    });
}

void MprisService::Seeked(int64_t positionMs)
{
    if (!controls_ || !registered_)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(ObjectPath),
                                                     PlayerInterface, QStringLiteral("Seeked"));
    signal << qlonglong(positionMs * 1000);
    bus_->send(signal);
}

void MprisService::SendChanges()
{
    if (!controls_)
        return;
    const MediaState now = controls_->State();
    QVariantMap changed;
    if (PlaybackStatus(now) != PlaybackStatus(last_))
        changed.insert(QStringLiteral("PlaybackStatus"), PlaybackStatus(now));
    if (Metadata(now) != Metadata(last_))
        changed.insert(QStringLiteral("Metadata"), Metadata(now));
    if (now.volume != last_.volume)
        changed.insert(QStringLiteral("Volume"), now.volume);
    if (now.repeat != last_.repeat)
        changed.insert(QStringLiteral("LoopStatus"), LoopStatus(now.repeat));
    // The pairs tie a property's bus name to its field; a new flag that can change needs a row
    // here to be announced.
    const std::pair<const char*, bool MediaState::*> flags[] = {
        {"CanGoNext", &MediaState::canNext}, {"CanGoPrevious", &MediaState::canPrevious},
        {"CanPlay", &MediaState::canPlay},   {"CanPause", &MediaState::canPause},
        {"CanSeek", &MediaState::canSeek}};
    for (const auto& [name, flag] : flags)
        if (now.*flag != last_.*flag)
            changed.insert(QString::fromLatin1(name), now.*flag);
    // Moved on before the early return, so differences seen while unregistered are not kept for
    // later.
    last_ = now;
    if (changed.isEmpty() || !registered_)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(ObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The last argument lists properties that changed without their value being given; it is
    // empty, since the values are in the map.
    signal << PlayerInterface << changed << QStringList();
    bus_->send(signal);
}

// A listId of 7 and entry 3 end in L7_3. An element of a D-Bus path takes only letters, digits and
// underscores, so listId must hold nothing else.
QString MprisService::TrackId(const MediaState& state)
{
    if (state.entry < 0)
        return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    // The list's name keeps an id from naming another file after the list changes.
    return QStringLiteral("/org/velmorin/Quinlet/Track/L%1_%2")
        .arg(QString::fromStdString(state.listId))
        .arg(state.entry);
}

QString MprisService::PlaybackStatus(const MediaState& state)
{
    switch (state.status) {
    case MediaState::Status::Playing: return QStringLiteral("Playing");
    case MediaState::Status::Paused: return QStringLiteral("Paused");
    case MediaState::Status::Stopped: break;
    }
    // Outside the switch, so that a value matching no case also reads as Stopped.
    return QStringLiteral("Stopped");
}

// RepeatOf is the reverse; the two must change together, or a client could not set back the value
// it read.
QString MprisService::LoopStatus(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::Entry: return QStringLiteral("Track");
    case RepeatMode::Off: return QStringLiteral("None");
    case RepeatMode::List: break;
    }
    return QStringLiteral("Playlist");
}

std::optional<RepeatMode> MprisService::RepeatOf(const QString& loopStatus)
{
    // The match is exact and case-sensitive; nullopt makes SetLoopStatus log the word and leave
    // the mode alone.
    if (loopStatus == u"Playlist")
        return RepeatMode::List;
    if (loopStatus == u"Track")
        return RepeatMode::Entry;
    if (loopStatus == u"None")
        return RepeatMode::Off;
    return std::nullopt;
}

QVariantMap MprisService::Metadata(const MediaState& state)
{
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId(state))));
    if (state.entry < 0)
        return map;
    // A length of 0 or less is left out rather than announced as zero; 240000 ms becomes 240000000
    // microseconds.
    if (state.lengthMs > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(state.lengthMs * 1000));
    const QString caption = QString::fromStdString(state.caption);
    const QString path = QString::fromStdString(state.path);
    map.insert(QStringLiteral("xesam:title"), caption.isEmpty() ? path : caption);
    // A list of one, because the xesam:artist field is defined as a list of strings.
    if (!state.artist.empty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{QString::fromStdString(state.artist)});
    if (!state.album.empty())
        map.insert(QStringLiteral("xesam:album"), QString::fromStdString(state.album));
    if (state.trackNumber > 0)
        map.insert(QStringLiteral("xesam:trackNumber"), state.trackNumber);
    if (!state.artUrl.empty())
        map.insert(QStringLiteral("mpris:artUrl"), QString::fromStdString(state.artUrl));
    // An entry that is a URL already (a stream) keeps it.
    const QUrl url = path.contains(QStringLiteral("://")) ? QUrl(path) : QUrl::fromLocalFile(path);
    map.insert(QStringLiteral("xesam:url"), url.toString(QUrl::FullyEncoded));
    return map;
}

#include "MprisService.moc"
