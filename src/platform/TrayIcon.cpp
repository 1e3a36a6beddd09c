/*
 * Shows an icon with a tooltip through a QSystemTrayIcon and passes its activations to onMouse as
 * message numbers with the cursor's position. The Qt object is made once, in the constructor, and
 * afterwards shown and hidden; exists_ decides whether Add, Remove and SetTip have an effect.
 */
#include "platform/TrayIcon.h"

#include <QCursor>
#include <QIcon>
#include <QSystemTrayIcon>

QtTrayIcon::QtTrayIcon() : icon_(std::make_unique<QSystemTrayIcon>())
{
    // No context menu of its own: a right click is handed on, and the window opens its menu.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // Zero means there is nothing to report, and onMouse is then not called.
                         int message = 0;
                         switch (reason) {
                         case QSystemTrayIcon::Trigger: message = 513; break;
                         case QSystemTrayIcon::DoubleClick: message = 515; break;
                         case QSystemTrayIcon::Context: message = 517; break;
                         case QSystemTrayIcon::MiddleClick: message = 519; break;
                         case QSystemTrayIcon::Unknown: break;
                         }
                         if (message && onMouse)
                             onMouse(message, QCursor::pos());
                     });
}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::Add(const QIcon& icon, const QString& tip)
{
    if (exists_)
        return;
    exists_ = true;
    icon_->setIcon(icon);
    icon_->setToolTip(tip.left(TipLength));
    icon_->show();
}

void QtTrayIcon::Remove()
{
    if (!exists_)
        return;
    exists_ = false;
    icon_->hide();
}

void QtTrayIcon::SetTip(const QString& tip)
{
    // A tip set before Add is dropped, since Add brings its own.
    if (exists_)
        icon_->setToolTip(tip.left(TipLength));
}

bool QtTrayIcon::Exists() const
{
    return exists_;
}
