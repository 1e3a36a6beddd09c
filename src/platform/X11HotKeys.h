#pragma once
#include "core/HotKeys.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;
class QAbstractNativeEventFilter;
class QObject;

// Passive key grabs on the X11 root window. Without a connection given, the application's own
// connection is used and its key events are taken from Qt's event loop; without X11 every
// registration fails.
class X11HotKeys final : public HotKeys {
public:
    explicit X11HotKeys(xcb_connection_t* connection = nullptr);
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    bool Register(int id, int modifiers, int virtualKey) override;
    void Unregister(int id) override;
    bool Available() const override { return connection_ != nullptr; }

    // Looks at one xcb event; true for a press or release of a registered combination.
    // A press posts onHotKey; a key repeat too, unless registered with MOD_NOREPEAT.
    bool HandleEvent(const void* event);

private:
    struct Grab {
        uint8_t keycode = 0;
        uint16_t modifiers = 0;  // X11 modifier bits
        bool noRepeat = false;
    };
    std::vector<uint16_t> LockVariants() const;
    void Ungrab(uint8_t keycode, uint16_t modifiers, const std::vector<uint16_t>& variants);
    uint16_t FindNumLockMask() const;
    // Asked of the server with the first grab, not when the keys are made.
    uint16_t NumLockMask() const;
    _XCBKeySymbols* Symbols() const;

    xcb_connection_t* connection_ = nullptr;
    mutable _XCBKeySymbols* symbols_ = nullptr;
    uint32_t root_ = 0;
    mutable std::optional<uint16_t> numLockMask_;
    std::map<int, Grab> grabs_;
    std::map<uint8_t, uint32_t> releasedAt_;  // keycode -> time of its last release
    std::vector<uint8_t> down_;               // registered keycodes now held
    std::unique_ptr<QObject> context_;        // posted callbacks die with it
    std::unique_ptr<QAbstractNativeEventFilter> filter_;
};
