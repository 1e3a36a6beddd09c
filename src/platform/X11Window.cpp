/*
 * Talks to the X server over Qt's own connection, and does nothing when Qt runs on another
 * platform.
 */
#include "platform/X11Window.h"

#include <QGuiApplication>
#include <QWidget>

#include <string>
#include <xcb/xcb.h>

void SetWindowClass(QWidget* window, const char* instanceName, const char* className)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    // WM_CLASS is two strings, each ended by a zero byte that counts in the length: "a" and "B"
    // make 4 bytes.
    std::string value = instanceName;
    value += '\0';
    value += className;
    value += '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()),
                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(value.size()),
                        value.data());
    xcb_flush(x11->connection());
}

void FlushWindowSystem()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection())
        xcb_flush(x11->connection());
}
