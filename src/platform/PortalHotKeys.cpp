/*
 * Binds global keys through a chain of asynchronous D-Bus calls to the desktop portal. A change to
 * keys_ only schedules a Bind, which closes the old session and asks for a new one; SessionCreated
 * then sends the whole set, and ShortcutsBound compares what was granted with what was asked.
 * Activated turns the portal's signal back into a number for onHotKey. session_ and requestPath_
 * carry the state from one step to the next. Failed ends the chain for good: after it no key is
 * accepted.
 */
#include "platform/PortalHotKeys.h"

#include "core/Log.h"
#include "core/Turns.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <set>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// Key 7 goes to the portal as "quinlet-7"; ShortcutsBound and Activated cut the prefix off again
// to get the number.
const QString IdPrefix = QStringLiteral("quinlet-");

// One entry of BindShortcuts' list: an id and its properties, a(sa{sv}) on the bus.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

// Qt also runs this to work out the type's D-Bus signature, so the order of the members and the
// enclosing structure must stay as the portal expects them.
QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut)
{
    out.beginStructure();
    out << shortcut.id << shortcut.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut)
{
    in.beginStructure();
    in >> shortcut.id >> shortcut.properties;
    in.endStructure();
    return in;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

PortalHotKeys::PortalHotKeys(QDBusConnection bus) : bus_(std::move(bus))
{
    // Both the entry and its list must be registered before SessionCreated can put the list into a
    // message.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    if (!bus_.connect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"),
                      this, SLOT(Activated(QDBusMessage))))
        qCWarning(lcHotKeys) << "cannot listen to the portal's activations";
    // Newer portals know a program outside a sandbox by the desktop entry it names here.
    QDBusMessage hello = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
        QStringLiteral("Register"));
    hello << QStringLiteral("quinlet") << QVariantMap();
    // No reply is awaited, so a portal without this interface changes nothing here. It leaves
    // before any CreateSession, since Bind runs only after a key is registered.
    bus_.asyncCall(hello);
}

PortalHotKeys::~PortalHotKeys()
{
    CloseSession();
}

bool PortalHotKeys::Offered(QDBusConnection bus)
{
    if (!bus.isConnected())
        return false;
    // Reading the version property is the test: a portal without the interface sends an error, and
    // so does a timeout, which can hold the caller for up to five seconds.
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << ShortcutsInterface << QStringLiteral("version");
    // A portal that is started on demand answers within this.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString PortalHotKeys::Trigger(int modifiers, int virtualKey)
{
    // MOD_SHIFT and MOD_WIN with 'Q' give 81 - 65 + 97 = 113, which is 'q', and so "SHIFT+LOGO+q".
    // The modifiers come in a fixed order whatever bits are set, and a key without any is just
    // "q".
    QString key;
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        key = QChar(char16_t(virtualKey - 'A' + 'a'));
    else if (virtualKey >= '0' && virtualKey <= '9')
        key = QChar(char16_t(virtualKey));
    else
        return {};
    QStringList parts;
    if (modifiers & MOD_CONTROL)
        parts << QStringLiteral("CTRL");
    if (modifiers & MOD_ALT)
        parts << QStringLiteral("ALT");
    if (modifiers & MOD_SHIFT)
        parts << QStringLiteral("SHIFT");
    if (modifiers & MOD_WIN)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

bool PortalHotKeys::Register(int id, int modifiers, int virtualKey)
{
    // The old key goes first, so a refused combination leaves the id without a key instead of with
    // its former one.
    Unregister(id);
    if (failed_ || Trigger(modifiers, virtualKey).isEmpty())
        return false;
    keys_[id] = Key{modifiers, virtualKey};
    ScheduleBind();
    return true;
}

void PortalHotKeys::Unregister(int id)
{
    // An unknown id causes no new session. The description stays, ready for a later Register of
    // the same id.
    if (keys_.erase(id))
        ScheduleBind();
}

void PortalHotKeys::Describe(int id, const std::string& text)
{
    // Schedules nothing: the text is read when SessionCreated builds the list, so it has to be set
    // by then to be shown.
    descriptions_[id] = QString::fromStdString(text);
}

void PortalHotKeys::ScheduleBind()
{
    // Three Register calls in one turn end in a single Bind with all three keys.
    if (bindPending_)
        return;
    bindPending_ = true;
    Later(this, [this] {
        // Cleared before Bind runs, so a later change can schedule the next one.
        bindPending_ = false;
        Bind();
    });
}

// The path the portal gives the request with this token, known before the call, so that
// the answer cannot arrive before it is listened for.
QString PortalHotKeys::NextRequestPath(const QString& token) const
{
    // A connection named ":1.42" and the token "quinlet3" give
    // "/org/freedesktop/portal/desktop/request/1_42/quinlet3": the colon is dropped and dots
    // become underscores.
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

void PortalHotKeys::CloseSession()
{
    if (session_.isEmpty())
        return;
    bus_.asyncCall(QDBusMessage::createMethodCall(PortalService, session_,
                                                  QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")));
    // With the path forgotten, Activated ignores late signals of the closed session, and a second
    // call does nothing.
    session_.clear();
}

void PortalHotKeys::Bind()
{
    CloseSession();
    if (!requestPath_.isEmpty()) {
        bus_.disconnect(PortalService, requestPath_, RequestInterface, QStringLiteral("Response"),
                        this, nullptr);
        requestPath_.clear();
    }
    // With no keys left, closing the old session was all there was to do.
    if (keys_.empty() || failed_)
        return;
    // The serial gives each request a path of its own: the first Bind uses "quinlet1" and the
    // BindShortcuts after it "quinlet2".
    const QString token = QStringLiteral("quinlet%1").arg(++serial_);
    requestPath_ = NextRequestPath(token);
    bus_.connect(PortalService, requestPath_, RequestInterface, QStringLiteral("Response"), this,
                 SLOT(SessionCreated(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath,
                                                       ShortcutsInterface,
                                                       QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), token}};
    // The reply to the call itself matters only when it is an error; the outcome comes later as
    // the Response signal. As a child of this object the watcher cannot outlive it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            Failed(w->error().message());
    });
}

void PortalHotKeys::SessionCreated(uint response, const QVariantMap& results)
{
    // A request answers once, so its path is let go before the next request takes requestPath_.
    bus_.disconnect(PortalService, requestPath_, RequestInterface, QStringLiteral("Response"), this,
                    SLOT(SessionCreated(uint, QVariantMap)));
    requestPath_.clear();
    if (response != 0) {
        Failed(QStringLiteral("the portal created no session (%1)").arg(response));
        return;
    }
    // Older portals hand the session's path as a string, newer ones as an object path.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    session_ = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                     : handle.toString();
    if (session_.isEmpty()) {
        Failed(QStringLiteral("the portal named no session"));
        return;
    }
    PortalShortcuts shortcuts;
    for (const auto& [id, key] : keys_) {
        const auto description = descriptions_.find(id);
        // A key nobody described is shown under its trigger. The trigger is only a preference,
        // which the desktop may override.
        shortcuts.append(
            {IdPrefix + QString::number(id),
             {{QStringLiteral("description"),
               description != descriptions_.end() ? description->second
                                                  : Trigger(key.modifiers, key.virtualKey)},
              {QStringLiteral("preferred_trigger"), Trigger(key.modifiers, key.virtualKey)}}});
    }
    const QString token = QStringLiteral("quinlet%1").arg(++serial_);
    requestPath_ = NextRequestPath(token);
    bus_.connect(PortalService, requestPath_, RequestInterface, QStringLiteral("Response"), this,
                 SLOT(ShortcutsBound(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath,
                                                       ShortcutsInterface,
                                                       QStringLiteral("BindShortcuts"));
    // fromValue keeps the D-Bus types: a bare string would travel as a string where the portal
    // expects an object path.
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcuts)
         << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            Failed(w->error().message());
    });
}

void PortalHotKeys::ShortcutsBound(uint response, const QVariantMap& results)
{
    bus_.disconnect(PortalService, requestPath_, RequestInterface, QStringLiteral("Response"), this,
                    SLOT(ShortcutsBound(uint, QVariantMap)));
    requestPath_.clear();
    // Returning without Failed leaves failed_ unset and the keys in keys_, so the next change to
    // them asks the user again.
    if (response == 1) {
        // The user said no to the desktop's question: their choice, not a fault to report.
        qCWarning(lcHotKeys) << "the user declined the global keys";
        return;
    }
    if (response != 0) {
        Failed(QStringLiteral("the portal bound no keys (%1)").arg(response));
        return;
    }
    PortalShortcuts bound;
    // Qt leaves the nested list as an undecoded QDBusArgument, which the operator above takes
    // apart entry by entry.
    results.value(QStringLiteral("shortcuts")).value<QDBusArgument>() >> bound;
    qCDebug(lcHotKeys) << "the portal bound" << bound.size() << "global keys";
    // A desktop may leave keys out (one whose backend has no compositor to grab them binds
    // none): only the ones it names are ours.
    std::set<int> granted;
    // "quinlet-7" counts when 7 is still in keys_; an id without the prefix or a number does not.
    // The set counts a repeated id once.
    for (const PortalShortcut& shortcut : bound) {
        bool ok = false;
        const int id = shortcut.id.mid(IdPrefix.size()).toInt(&ok);
        if (shortcut.id.startsWith(IdPrefix) && ok && keys_.count(id))
            granted.insert(id);
    }
    if (granted.size() < keys_.size()) {
        qCWarning(lcHotKeys) << "the portal granted" << granted.size() << "of" << keys_.size()
                             << "global keys";
        if (onFewerGranted)
            onFewerGranted(granted.size(), keys_.size());
    }
}

void PortalHotKeys::Activated(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    const QString session = args[0].value<QDBusObjectPath>().path();
    const QString shortcut = args[1].toString();
    qCDebug(lcHotKeys) << "the portal activated" << shortcut << "of" << session;
    // The signal is connected for the object's whole life, not per session, so signals of a
    // session already replaced are dropped here.
    if (session != session_ || !shortcut.startsWith(IdPrefix))
        return;
    bool ok = false;
    const int id = shortcut.mid(IdPrefix.size()).toInt(&ok);
    // A key unregistered a moment ago may still be bound at the portal until the next Bind; the
    // lookup in keys_ keeps it silent.
    if (ok && keys_.count(id) && onHotKey)
        onHotKey(id);
}

void PortalHotKeys::Failed(const QString& what)
{
    qCWarning(lcHotKeys) << "global keys through the portal:" << what;
    if (failed_)
        return;
    // Never reset, and set before the callback, so a Register made from onUnavailable is already
    // refused. Later failures are only logged.
    failed_ = true;
    CloseSession();
    if (onUnavailable)
        onUnavailable();
}
