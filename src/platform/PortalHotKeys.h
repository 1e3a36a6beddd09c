#pragma once
#include "core/HotKeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <map>
#include <string>

// System-wide keys through the desktop portal's GlobalShortcuts interface, for Wayland
// sessions: the keys registered in one turn of the event loop are bound together in one
// portal session, and a change binds the whole set again in a new one. The desktop may
// show the user the keys and let them change or refuse them.
class PortalHotKeys final : public QObject, public HotKeys {
    Q_OBJECT

public:
    explicit PortalHotKeys(QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalHotKeys() override;

    // True when the session bus has a portal that offers the interface.
    static bool Offered(QDBusConnection bus = QDBusConnection::sessionBus());
    // The portal's name for a combination, "CTRL+ALT+p"; empty for a key it has no name for.
    static QString Trigger(int modifiers, int virtualKey);

    // Letters and digits only: media keys reach a Wayland desktop's player through its media
    // controls. True once the key is asked for; the portal answers later.
    bool Register(int id, int modifiers, int virtualKey) override;
    void Unregister(int id) override;
    // The words the desktop shows for the key.
    void Describe(int id, const std::string& text) override;

private slots:
    void SessionCreated(uint response, const QVariantMap& results);
    void ShortcutsBound(uint response, const QVariantMap& results);
    // Activated(o session, s shortcut, t timestamp, a{sv} options)
    void Activated(const QDBusMessage& message);

private:
    struct Key {
        int modifiers = 0;
        int virtualKey = 0;
    };
    void ScheduleBind();
    void Bind();
    void CloseSession();
    QString NextRequestPath(const QString& token) const;
    void Failed(const QString& what);

    QDBusConnection bus_;
    std::map<int, Key> keys_;
    std::map<int, QString> descriptions_;
    QString session_;
    QString requestPath_;  // the one request whose answer is awaited
    bool bindPending_ = false;
    unsigned serial_ = 0;
    bool failed_ = false;
};
