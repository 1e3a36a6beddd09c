#include "core/TrayIcon.h"
#include "core/Turns.h"
#include "platform/QtTrayIcon.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// Asked as Qt asks when it chooses how to show the icon: a watcher with a host registered.
bool StatusNotifierHostRegistered()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(watcher))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

} // namespace

QtTrayIcon::QtTrayIcon() = default;

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::Add(const QIcon& icon, const QString& tip)
{
    if (exists_)
        return;
    exists_ = true;
    picture_ = icon;
    tip_ = tip.left(TipLength);
    if (icon_) {
        icon_->setIcon(picture_);
        icon_->setToolTip(tip_);
    }
    // Showing asks the session bus or the X tray a few questions and waits for the answers:
    // done from the event loop, it does not hold back the window that is about to appear.
    InTurn(&context_, [this] { Show(); });
}

void QtTrayIcon::Show()
{
    if (!exists_ || (icon_ && icon_->isVisible()))
        return;
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>(picture_);
        icon_->setToolTip(tip_);
        // An embedded icon has no context menu of its own: a right click is handed on, and
        // the window opens its menu. A host that draws the menu itself gets it over the bus.
        QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             int message = 0;
                             switch (reason) {
                             case QSystemTrayIcon::Trigger: message = itemHost_ ? 515 : 513; break;
                             case QSystemTrayIcon::DoubleClick: message = 515; break;
                             case QSystemTrayIcon::Context: message = 517; break;
                             case QSystemTrayIcon::MiddleClick: message = 519; break;
                             case QSystemTrayIcon::Unknown: break;
                             }
                             if (message && onMouse)
                                 onMouse(message, QCursor::pos());
                         });
    }
    itemHost_ = StatusNotifierHostRegistered();
    icon_->setContextMenu(itemHost_ ? menu_.data() : nullptr);
    icon_->show();
}

void QtTrayIcon::SetMenu(QMenu* menu)
{
    menu_ = menu;
    if (icon_ && itemHost_)
        icon_->setContextMenu(menu);
}

void QtTrayIcon::Remove()
{
    if (!exists_)
        return;
    exists_ = false;
    if (icon_)
        icon_->hide();
}

void QtTrayIcon::SetTip(const QString& tip)
{
    if (!exists_)
        return;
    tip_ = tip.left(TipLength);
    if (icon_)
        icon_->setToolTip(tip_);
}

bool QtTrayIcon::Exists() const
{
    return exists_;
}

bool QtTrayIcon::Available() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}
