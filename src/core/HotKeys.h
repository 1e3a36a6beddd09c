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

