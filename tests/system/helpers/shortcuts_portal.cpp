// A stand-in for the desktop portal's GlobalShortcuts interface, for the Wayland key tests:
// it owns the portal's name on the session bus, says "ready" once it does, answers
// CreateSession and BindShortcuts through Request objects as the portal does, prints each
// bound key as "bind <id> <preferred trigger> <description>", and on a line "activate <id>"
// from its standard input sends Activated for that key of the last session.
// With the argument "refuse" it answers every BindShortcuts with a failure; with "grant N"
// it binds the first N keys only, as a desktop that cannot grab the others does.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <string>
#include <unistd.h>

struct Shortcut {
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(Shortcut)

QDBusArgument& operator<<(QDBusArgument& out, const Shortcut& s)
{
    out.beginStructure();
    out << s.id << s.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Shortcut& s)
{
    in.beginStructure();
    in >> s.id >> s.properties;
    in.endStructure();
    return in;
}

const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");

class Portal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    Portal(bool refuse, int grant) : refuse_(refuse), grant_(grant) {}
    uint version() const { return 1; }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        const QString request = RequestPath(options.value(QStringLiteral("handle_token")).toString());
        session_ = Path + QStringLiteral("/session/") + Sender() + QLatin1Char('/') +
                   options.value(QStringLiteral("session_handle_token")).toString();
        std::printf("session %s\n", qPrintable(session_));
        std::fflush(stdout);
        Respond(request, 0, {{QStringLiteral("session_handle"), session_}});
        return QDBusObjectPath(request);
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session, const QList<Shortcut>& shortcuts,
                                  const QString&, const QVariantMap& options)
    {
        const QString request = RequestPath(options.value(QStringLiteral("handle_token")).toString());
        if (refuse_ || session.path() != session_) {
            std::printf("refused\n");
            std::fflush(stdout);
            Respond(request, 2, {});
            return QDBusObjectPath(request);
        }
        for (const Shortcut& s : shortcuts)
            std::printf("bind %s %s %s\n", qPrintable(s.id),
                        qPrintable(s.properties.value(QStringLiteral("preferred_trigger")).toString()),
                        qPrintable(s.properties.value(QStringLiteral("description")).toString()));
        const QList<Shortcut> granted = grant_ < 0 ? shortcuts : shortcuts.mid(0, grant_);
        std::printf("bound %d\n", int(granted.size()));
        std::fflush(stdout);
        Respond(request, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(granted)}});
        return QDBusObjectPath(request);
    }

    void Activate(const QString& id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            Path, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session_)) << id << qulonglong(0)
               << QVariantMap();
        QDBusConnection::sessionBus().send(signal);
    }

private:
    QString Sender() const
    {
        QString name = message().service().mid(1);
        return name.replace(QLatin1Char('.'), QLatin1Char('_'));
    }
    QString RequestPath(const QString& token) const
    {
        return Path + QStringLiteral("/request/") + Sender() + QLatin1Char('/') + token;
    }
    // The answer comes after the reply, as from the real portal.
    void Respond(const QString& request, uint response, const QVariantMap& results)
    {
        QTimer::singleShot(20, [request, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << response << results;
            QDBusConnection::sessionBus().send(signal);
        });
    }

    bool refuse_;
    int grant_;  // -1: every key
    QString session_;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    const bool refuse = argc > 1 && std::string(argv[1]) == "refuse";
    const int grant = argc > 2 && std::string(argv[1]) == "grant" ? std::stoi(argv[2]) : -1;
    QDBusConnection bus = QDBusConnection::sessionBus();
    Portal portal(refuse, grant);
    if (!bus.registerObject(Path, &portal,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "cannot own the portal's name\n");
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            if (line.rfind("activate ", 0) == 0)
                portal.Activate(QString::fromStdString(line.substr(9)));
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "shortcuts_portal.moc"
