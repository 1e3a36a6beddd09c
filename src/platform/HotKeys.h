#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct xcb_connection_t;
class QAbstractNativeEventFilter;
class QObject;

// Modifier masks of a hot key.
constexpr int MOD_ALT = 1;
constexpr int MOD_CONTROL = 2;
constexpr int MOD_SHIFT = 4;
constexpr int MOD_WIN = 8;
constexpr int MOD_NOREPEAT = 0x4000;  // a held key posts once, not again with each repeat

// System-wide keys: each id holds one combination of a modifier mask and a virtual key (an
// upper-case letter or a digit). A press of a held combination runs onHotKey with its id,
// from the event loop, and so does each key repeat unless the mask holds MOD_NOREPEAT.
class HotKeys {
public:
    virtual ~HotKeys() = default;
    // False when the combination cannot be had; then that key does nothing.
    virtual bool Register(int id, int modifiers, int virtualKey) = 0;
    // Harmless for an id that is not registered.
    virtual void Unregister(int id) = 0;

    std::function<void(int id)> onHotKey;
};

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

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint16_t numLockMask_ = 0;
    std::map<int, Grab> grabs_;
    std::map<uint8_t, uint32_t> releasedAt_;  // keycode -> time of its last release
    std::vector<uint8_t> down_;               // registered keycodes now held
    std::unique_ptr<QObject> context_;        // posted callbacks die with it
    std::unique_ptr<QAbstractNativeEventFilter> filter_;
};
