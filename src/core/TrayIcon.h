#pragma once
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QIcon;
class QMenu;
class QSystemTrayIcon;

// The program's one notification-area icon. Mouse events over it reach onMouse as the mouse
// message numbers the main window understands: 513 left button down, 515 left double click,
// 517 right button up, 519 middle button down.
class TrayIcon {
public:
    static constexpr int TipLength = 62;

    virtual ~TrayIcon() = default;
    // Shows the icon with the tip; when the icon exists already nothing changes, its tip neither.
    virtual void Add(const QIcon& icon, const QString& tip) = 0;
    // Takes the icon away; without an icon nothing happens.
    virtual void Remove() = 0;
    // The first TipLength characters become the tip; without an icon the text is lost.
    virtual void SetTip(const QString& tip) = 0;
    virtual bool Exists() const = 0;
    // Whether the desktop has a tray to show the icon in at all.
    virtual bool Available() const { return true; }
    // The menu for a host that draws the icon's menu itself and asks for it over the session
    // bus; a tray that only embeds the icon reports the right click instead (517).
    virtual void SetMenu(QMenu* /*menu*/) {}

    std::function<void(int mouseMessage, QPoint globalPos)> onMouse;
};

