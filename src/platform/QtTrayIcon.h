#pragma once
#include "core/TrayIcon.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QSystemTrayIcon;

// The icon in the desktop's tray, through QSystemTrayIcon (a StatusNotifierItem host or an
// XEmbed tray such as a panel's). A StatusNotifierItem host reports a click as one activation
// and never a double click, so there that activation is the double click that leads back, and
// it shows the menu it reads over the bus (dbusmenu) itself.
class QtTrayIcon : public TrayIcon {
public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    void Add(const QIcon& icon, const QString& tip) override;
    void Remove() override;
    void SetTip(const QString& tip) override;
    bool Exists() const override;
    bool Available() const override;
    void SetMenu(QMenu* menu) override;

private:
    // Made when it first shows, from the event loop: making one costs milliseconds.
    void Show();

    QObject context_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QIcon picture_;
    QPointer<QMenu> menu_;
    QString tip_;
    bool exists_ = false;
    bool itemHost_ = false;
};
