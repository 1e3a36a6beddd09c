// A stand-in for a desktop's StatusNotifierItem watcher with a host, for the tray tests: it
// owns the watcher's name on the session bus, says "ready" once it does, and prints every
// item that registers as "item <service>".
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>

#include <cstdio>

// QtDBus publishes this object through its meta-object, so the class info sets the interface name
// and the Q_PROPERTY lines, slots and signals become the members that clients see under their C++
// names. Renaming one changes the bus interface.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    // A constant, since no host ever has to announce itself here; that is also why the slot for
    // hosts does nothing.
    bool IsStatusNotifierHostRegistered() const { return true; }
    QStringList RegisteredStatusNotifierItems() const { return items_; }
    int ProtocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        // The list only grows and isn't checked for duplicates: an item that registers twice is
        // printed and listed twice.
        items_ << service;
        std::printf("item %s\n", qPrintable(service));
        // Standard output into a pipe is block buffered, so without the flush a waiting reader
        // would not get the line while the event loop runs.
        std::fflush(stdout);
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList items_;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher;
    // The object goes up before the name is claimed, so a client that reacts to the name's
    // appearance already finds something to call. If the first step fails, the name isn't
    // requested.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "cannot own the watcher's name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "sni_watcher.moc"
