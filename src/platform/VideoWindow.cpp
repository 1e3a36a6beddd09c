/*
 * Keeps an X11 window for video on an xcb connection of its own. The constructor creates it
 * unmapped and sets its properties; Show and Hide map and unmap it. HandleEvents reads what the
 * server sends, called by a socket notifier and at the start of Show and Hide. Without a display
 * to connect to, connection_ stays unset and these methods do nothing.
 */
#include "platform/VideoWindow.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QSocketNotifier>

#include <cstdlib>
#include <cstring>

#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Waits for the server's answer, so each call costs a round trip. A failed request gives
// XCB_ATOM_NONE.
uint32_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const uint32_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

// _NET_WM_ICON: width, height and ARGB pixels of every size of the program's icon.
std::vector<uint32_t> IconData()
{
    std::vector<uint32_t> data;
    // A test program may run on a plain QCoreApplication, which has no window icon.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return data;
    const QIcon icon = QGuiApplication::windowIcon();
    for (const QSize& size : icon.availableSizes()) {
        const QImage image =
            icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        // The size comes from the image, as a pixmap can differ from the size asked for and the
        // header must match the pixels that follow. A 16 by 16 image adds 2 + 256 = 258 values.
        data.push_back(uint32_t(image.width()));
        data.push_back(uint32_t(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            data.insert(data.end(), row, row + image.width());
        }
    }
    return data;
}

}  // namespace

VideoWindow::VideoWindow()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, and that too has to be released with
    // xcb_disconnect.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    // The values must stand in the order of their mask bits: back pixel first, then event mask.
    const uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 320, 240,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // Instance and class name, each ending in a zero byte; sizeof counts the last one too, so 8 +
    // 8 = 16 bytes are sent.
    static const char wmClass[] = "quinlet\0Quinlet";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
    // With WM_DELETE_WINDOW announced, the window manager sends a message on close instead of
    // cutting the connection.
    protocolsAtom_ = Atom(connection_, "WM_PROTOCOLS");
    deleteAtom_ = Atom(connection_, "WM_DELETE_WINDOW");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, protocolsAtom_,
                        XCB_ATOM_ATOM, 32, 1, &deleteAtom_);
    const uint32_t pid = uint32_t(::getpid());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                        Atom(connection_, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    const std::vector<uint32_t> icon = IconData();
    if (!icon.empty())
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                            Atom(connection_, "_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32,
                            uint32_t(icon.size()), icon.data());
    SetTitle("Quinlet");
    // A socket notifier needs Qt's event loop; without an application object, events are read only
    // when HandleEvents is called directly.
    if (QCoreApplication::instance()) {
        events_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                    QSocketNotifier::Read);
        QObject::connect(events_.get(), &QSocketNotifier::activated, [this] { HandleEvents(); });
    }
}

VideoWindow::~VideoWindow()
{
    // The notifier goes first, because disconnecting closes the descriptor it watches.
    events_.reset();
    if (!connection_)
        return;
    xcb_destroy_window(connection_, window_);
    xcb_disconnect(connection_);
}

void VideoWindow::SetTitle(const std::string& title)
{
    if (!connection_)
        return;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, uint32_t(title.size()), title.data());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                        Atom(connection_, "_NET_WM_NAME"), Atom(connection_, "UTF8_STRING"), 8,
                        uint32_t(title.size()), title.data());
    xcb_flush(connection_);
}

void VideoWindow::Show(int width, int height)
{
    if (!connection_)
        return;
    // A close request still waiting is dealt with first; read later, it would unmap the window
    // just mapped, and shown_ would be out of date for the test below.
    HandleEvents();
    // The size is applied only when the window is hidden, so calling Show again keeps a size the
    // user has chosen.
    if (!shown_ && width > 0 && height > 0) {
        const uint32_t size[] = {uint32_t(width), uint32_t(height)};
        xcb_configure_window(connection_, window_,
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    }
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
    shown_ = true;
}

void VideoWindow::Hide()
{
    if (!connection_)
        return;
    HandleEvents();
    xcb_unmap_window(connection_, window_);
    xcb_flush(connection_);
    shown_ = false;
}

void VideoWindow::HandleEvents()
{
    if (!connection_)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The mask drops the top bit, which marks events sent by another client, as the window
        // manager's close message is.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == protocolsAtom_ && message->data.data32[0] == deleteAtom_) {
                // Closing only unmaps the window; it stays alive, and Show can map it again.
                xcb_unmap_window(connection_, window_);
                xcb_flush(connection_);
                shown_ = false;
            }
        }
        free(event);
    }
}
