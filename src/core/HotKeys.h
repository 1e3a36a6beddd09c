#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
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

// The keyboard's media keys, as virtual keys; they take no modifiers.
constexpr int VK_MEDIA_PLAY = 0x100;
constexpr int VK_MEDIA_PAUSE = 0x101;
constexpr int VK_MEDIA_STOP = 0x102;
constexpr int VK_MEDIA_NEXT = 0x103;
constexpr int VK_MEDIA_PREV = 0x104;

// System-wide keys: each id holds one combination of a modifier mask and a virtual key (an
// upper-case letter, a digit or a media key). A press of a held combination runs onHotKey with its id,
// from the event loop, and so does each key repeat unless the mask holds MOD_NOREPEAT.
class HotKeys {
public:
    virtual ~HotKeys() = default;
    // False when the combination cannot be had; then that key does nothing.
    virtual bool Register(int id, int modifiers, int virtualKey) = 0;
    // Harmless for an id that is not registered.
    virtual void Unregister(int id) = 0;
    // What the key does, in the user's words, for a desktop that lists the keys it grants.
    virtual void Describe(int /*id*/, const std::string& /*text*/) {}

    // False when this session offers no system-wide keys at all, as opposed to one key
    // another program holds.
    virtual bool Available() const { return true; }

    std::function<void(int id)> onHotKey;
    // Runs when the keys turn out to be unavailable only after registering (the desktop
    // refused them later).
    std::function<void()> onUnavailable;
    // Runs when the desktop granted fewer of the registered keys than were asked for.
    std::function<void(size_t granted, size_t asked)> onFewerGranted;
};

