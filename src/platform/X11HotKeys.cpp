/*
 * Turns key combinations into passive grabs on the X root window and posts a callback when one is
 * pressed. Registration goes from virtual key to keysym to keycode, then grabs that keycode once
 * for each lock-key state, because X compares a grab's modifiers exactly. Events arrive through
 * the Qt filter, or from the caller when it supplied the connection, and are matched against the
 * same table of grabs with the lock bits masked out. The keyboard mapping and the NumLock bit are
 * fetched on first need and kept; a mapping change reported by the server drops the mapping.
 */
#include "core/HotKeys.h"
#include "core/Turns.h"
#include "platform/X11HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>

#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

constexpr uint32_t NumLockKeysym = 0xff7f;

// The first keycode that produces the keysym, or 0.
uint8_t KeycodeOf(xcb_key_symbols_t* symbols, uint32_t keysym)
{
    if (!symbols)
        return 0;
    uint8_t keycode = 0;
    // The library allocates this list and ends it with XCB_NO_SYMBOL, so a first element of that
    // value means no key. The caller of the library frees it.
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
        keycode = codes[0] == XCB_NO_SYMBOL ? 0 : codes[0];
        std::free(codes);
    }
    return keycode;
}

// Letters grab the key of their lower-case keysym; digits are their own keysym; media keys
// are the XF86 audio keysyms.
uint32_t KeysymOf(int virtualKey)
{
    switch (virtualKey) {
    case VK_MEDIA_PLAY: return 0x1008ff14;   // XF86AudioPlay
    case VK_MEDIA_PAUSE: return 0x1008ff31;  // XF86AudioPause
    case VK_MEDIA_STOP: return 0x1008ff15;   // XF86AudioStop
    case VK_MEDIA_NEXT: return 0x1008ff17;   // XF86AudioNext
    case VK_MEDIA_PREV: return 0x1008ff16;   // XF86AudioPrev
    default: break;
    }
    // Letter keysyms equal their ASCII codes: 'Q' (0x51) becomes 'q' (0x71).
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return uint32_t(virtualKey - 'A' + 'a');
    if (virtualKey >= '0' && virtualKey <= '9')
        return uint32_t(virtualKey);
    return 0;
}

// Alt is taken as Mod1 and the Windows key as Mod4 without asking the server. Control with Alt
// gives 0x04 | 0x08 = 0x0C. MOD_NOREPEAT has no X bit, so Register keeps it apart in the Grab.
uint16_t X11Modifiers(int modifiers)
{
    uint16_t mask = 0;
    if (modifiers & MOD_ALT)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & MOD_CONTROL)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & MOD_SHIFT)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & MOD_WIN)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

class KeyEventFilter : public QAbstractNativeEventFilter {
public:
    explicit KeyEventFilter(X11HotKeys* owner) : owner_(owner) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        // True stops Qt from handling the event further, so a hot key does not also reach a
        // widget.
        return eventType == "xcb_generic_event_t" && owner_->HandleEvent(message);
    }

private:
    X11HotKeys* owner_;
};

} // namespace

// The filter is installed only on Qt's own connection. Whoever passes a connection in must feed
// its events to HandleEvent and keep it open while this object lives.
X11HotKeys::X11HotKeys(xcb_connection_t* connection)
    : connection_(connection), context_(std::make_unique<QObject>())
{
    // Tests run the keys under a QCoreApplication, which is no QGuiApplication.
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!connection_ && gui) {
        if (auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>()) {
            connection_ = x11->connection();
            if (connection_) {
                filter_ = std::make_unique<KeyEventFilter>(this);
                QCoreApplication::instance()->installNativeEventFilter(filter_.get());
            }
        }
    }
    if (connection_ && xcb_connection_has_error(connection_))
        connection_ = nullptr;
    // Only the first screen's root is used, for the grabs and for matching events.
    if (connection_)
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

X11HotKeys::~X11HotKeys()
{
    if (filter_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
    // The connection itself is not closed here: it belongs to the caller or to Qt.
    if (!connection_)
        return;
    for (const auto& [id, grab] : grabs_)
        Ungrab(grab.keycode, grab.modifiers, LockVariants());
    if (symbols_)
        xcb_key_symbols_free(symbols_);
}

// The keyboard mapping, fetched once: each fetch is a round trip with a large reply.
xcb_key_symbols_t* X11HotKeys::Symbols() const
{
    if (!symbols_ && connection_)
        symbols_ = xcb_key_symbols_alloc(connection_);
    return symbols_;
}

// The modifier bit that NumLock sets, from the server's modifier mapping.
uint16_t X11HotKeys::FindNumLockMask() const
{
    uint16_t mask = 0;
    const uint8_t numLock = KeycodeOf(Symbols(), NumLockKeysym);
    xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(
        connection_, xcb_get_modifier_mapping(connection_), nullptr);
    if (!reply)
        return mask;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    // The table has eight rows (Shift, Lock, Control, Mod1 to Mod5) of perModifier keycodes. With
    // 4 per row, NumLock's code at index 16 is row 4, so the mask is 1 << 4 = 0x10. Unused slots
    // hold 0, which is why a missing NumLock key must not be searched for.
    for (int modifier = 0; numLock && modifier < 8; ++modifier)
        for (int k = 0; k < perModifier; ++k)
            if (codes[modifier * perModifier + k] == numLock)
                mask = uint16_t(1 << modifier);
    std::free(reply);
    return mask;
}

uint16_t X11HotKeys::NumLockMask() const
{
    // The optional tells "not asked yet" from a mask of 0, which means that no modifier carries
    // NumLock.
    if (!numLockMask_)
        numLockMask_ = connection_ ? FindNumLockMask() : uint16_t(0);
    return *numLockMask_;
}

// The same key with NumLock and CapsLock on or off.
std::vector<uint16_t> X11HotKeys::LockVariants() const
{
    // With NumLock on 0x10 the variants are 0, 0x02, 0x10 and 0x12; without a NumLock bit only the
    // first two.
    std::vector<uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    const uint16_t numLock = NumLockMask();
    if (numLock && numLock != XCB_MOD_MASK_LOCK) {
        variants.push_back(numLock);
        variants.push_back(uint16_t(numLock | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

// Waits until the server has released the grabs, so another client can have them at once.
void X11HotKeys::Ungrab(uint8_t keycode, uint16_t modifiers, const std::vector<uint16_t>& variants)
{
    // All requests go out before the first check, so the variants share the wait. Errors are
    // dropped, and free() accepts the null of a success.
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t variant : variants)
        cookies.push_back(xcb_ungrab_key_checked(connection_, keycode, root_,
                                                 uint16_t(modifiers | variant)));
    for (xcb_void_cookie_t cookie : cookies)
        std::free(xcb_request_check(connection_, cookie));
}

bool X11HotKeys::Register(int id, int modifiers, int virtualKey)
{
    // The id's former grab goes first, so a failure further down leaves the id without any key.
    Unregister(id);
    if (!connection_)
        return false;
    // An unknown bit is refused, since ignoring it would grab a different combination from the one
    // asked for.
    if (modifiers & ~(MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN | MOD_NOREPEAT))
        return false;
    const uint32_t keysym = KeysymOf(virtualKey);
    const uint8_t keycode = keysym ? KeycodeOf(Symbols(), keysym) : 0;
    if (!keycode)
        return false;
    const Grab grab{keycode, X11Modifiers(modifiers), (modifiers & MOD_NOREPEAT) != 0};
    for (const auto& [other, held] : grabs_)
        if (held.keycode == grab.keycode && held.modifiers == grab.modifiers)
            return false;  // one combination, one id

    const std::vector<uint16_t> variants = LockVariants();
    // With owner_events 0 the events are reported on the root window, which HandleEvent checks
    // for. The asynchronous modes keep the keyboard and pointer from freezing during a grab.
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t variant : variants)
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_,
                                               uint16_t(grab.modifiers | variant), keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // Another client holding any variant (BadAccess) makes the whole key unavailable.
    bool granted = true;
    std::vector<uint16_t> held;
    // Every cookie is checked even after a failure, to free each error and to learn which variants
    // must be given back.
    for (size_t i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookies[i])) {
            granted = false;
            std::free(error);
        } else {
            held.push_back(variants[i]);
        }
    }
    if (!granted) {
        Ungrab(keycode, grab.modifiers, held);
        return false;
    }
    grabs_[id] = grab;
    return true;
}

void X11HotKeys::Unregister(int id)
{
    const auto it = grabs_.find(id);
    if (it == grabs_.end())
        return;
    // Copied because erasing the entry ends the iterator's life.
    const Grab grab = it->second;
    grabs_.erase(it);
    if (connection_)
        Ungrab(grab.keycode, grab.modifiers, LockVariants());
}

bool X11HotKeys::HandleEvent(const void* event)
{
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    // The top bit only marks events sent by another client.
    const uint8_t type = generic->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY && symbols_) {
        // The keyboard changed: the next look-up fetches the new mapping.
        xcb_key_symbols_free(symbols_);
        symbols_ = nullptr;
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(event);
    if (key->event != root_)
        return false;

    const auto held = std::find(down_.begin(), down_.end(), key->detail);
    // Modifiers are not compared on release, since the user may let go of Ctrl before the key.
    // Only a press that matched a grab put the keycode in down_.
    if (type == XCB_KEY_RELEASE) {
        if (held == down_.end())
            return false;
        down_.erase(held);
        releasedAt_[key->detail] = key->time;
        return true;
    }

    // With NumLock on 0x10 this is 0xED: Ctrl pressed with both locks on has state 0x16 and
    // compares as 0x04. Bits above 0xff, such as mouse buttons, drop out too.
    const uint16_t significant = uint16_t(0xff & ~XCB_MOD_MASK_LOCK & ~NumLockMask());
    const uint16_t modifiers = key->state & significant;
    const auto grab = std::find_if(grabs_.begin(), grabs_.end(), [&](const auto& entry) {
        return entry.second.keycode == key->detail && entry.second.modifiers == modifiers;
    });
    if (grab == grabs_.end())
        return false;
    // Auto-repeat arrives either as presses without a release between them or as a release
    // and a press with the same time stamp.
    const auto released = releasedAt_.find(key->detail);
    // A release and a press both stamped 5000 are a repeat; a press at 5080 after that release is
    // a new one.
    const bool repeat =
        held != down_.end() || (released != releasedAt_.end() && released->second == key->time);
    if (held == down_.end())
        down_.push_back(key->detail);
    if (repeat && grab->second.noRepeat)
        return true;
    const int id = grab->first;
    // Only the id is captured, so the callback may register or unregister keys without disturbing
    // the table searched above.
    Later(context_.get(), [this, id] { if (onHotKey) onHotKey(id); });
    return true;
}
