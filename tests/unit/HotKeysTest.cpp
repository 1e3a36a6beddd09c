#include "core/HotKeys.h"

#include "support/CoreApplication.h"
#include "platform/X11HotKeys.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

// The X11 grabs on the display the test services run (skipped without one). Every key here
// carries all four modifiers, a combination the player's own tests never use, so the grabs
// do not disturb a player running on the same display; and each test grabs its own letters,
// as ctest runs them side by side.

namespace {

constexpr int AllFour = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;
constexpr uint16_t AllFourX11 =
    XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;

struct Connection {
    Connection() : c(std::getenv("DISPLAY") ? xcb_connect(nullptr, nullptr) : nullptr) {}
    ~Connection()
    {
        if (!c)
            return;
        // Released before the next test asks for the same keys.
        if (ok())
            std::free(xcb_request_check(
                c, xcb_ungrab_key_checked(c, XCB_GRAB_ANY, root(), XCB_MOD_MASK_ANY)));
        xcb_disconnect(c);
    }
    bool ok() const { return c && !xcb_connection_has_error(c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    uint8_t keycode(uint32_t keysym) const
    {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const uint8_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return code;
    }
    // The modifier bit the server's mapping gives NumLock (0 when it has none).
    uint16_t numLockMask() const
    {
        const uint8_t numLock = keycode(0xff7f);
        xcb_get_modifier_mapping_reply_t* reply =
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
        uint16_t mask = 0;
        if (!reply)
            return mask;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        for (int modifier = 0; numLock && modifier < 8; ++modifier)
            for (int k = 0; k < reply->keycodes_per_modifier; ++k)
                if (codes[modifier * reply->keycodes_per_modifier + k] == numLock)
                    mask = uint16_t(1 << modifier);
        std::free(reply);
        return mask;
    }
    // A grab of another client; true when the server granted it.
    bool grab(uint32_t keysym, uint16_t modifiers) const
    {
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_grab_key_checked(c, 0, root(), modifiers, keycode(keysym),
                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return !error;
    }
    xcb_connection_t* c;
};

class X11HotKeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureCoreApplication();
    }
    void SetUp() override
    {
        if (!other.ok() || !mine.ok())
            GTEST_SKIP() << "no X display";
    }

    xcb_key_press_event_t Key(uint8_t type, char letter, uint16_t state, uint32_t time)
    {
        xcb_key_press_event_t event{};
        event.response_type = type;
        event.detail = mine.keycode(uint32_t(letter));
        event.root = event.event = mine.root();
        event.state = state;
        event.time = time;
        return event;
    }
    // The ids posted by the events, in order.
    std::vector<int> Deliver(X11HotKeys& keys, const std::vector<xcb_key_press_event_t>& events,
                             std::vector<bool>* taken = nullptr)
    {
        std::vector<int> ids;
        keys.onHotKey = [&](int id) { ids.push_back(id); };
        for (const auto& event : events) {
            const bool ours = keys.HandleEvent(&event);
            if (taken)
                taken->push_back(ours);
        }
        QCoreApplication::processEvents();
        keys.onHotKey = nullptr;
        return ids;
    }

    Connection other;
    Connection mine;
};

TEST_F(X11HotKeysTest, KeyAnotherClientHoldsIsRefusedAndTheOthersStillGrab)
{
    // Held plain or only with CapsLock on: either way the key is not ours.
    for (uint16_t lock : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK)}) {
        Connection holder;
        ASSERT_TRUE(holder.grab('p', AllFourX11 | lock)) << lock;
        X11HotKeys keys(mine.c);
        EXPECT_FALSE(keys.Register(100, AllFour, 'P')) << lock;
        EXPECT_TRUE(keys.Register(101, AllFour, 'O')) << lock;
        keys.Unregister(101);
    }
    // The refused key left nothing of its own behind: a third client gets every variant.
    EXPECT_TRUE(other.grab('p', AllFourX11));
    EXPECT_TRUE(other.grab('p', AllFourX11 | XCB_MOD_MASK_LOCK));
}

TEST_F(X11HotKeysTest, UnregisterAndDestructionReleaseEveryVariant)
{
    Connection third;
    X11HotKeys rival(third.c);
    {
        X11HotKeys keys(mine.c);
        ASSERT_TRUE(keys.Register(100, AllFour, 'U'));
        ASSERT_TRUE(keys.Register(101, AllFour, 'I'));
        EXPECT_FALSE(rival.Register(200, AllFour, 'U'));
        EXPECT_FALSE(other.grab('i', AllFourX11 | XCB_MOD_MASK_LOCK));
        const uint16_t numLock = other.numLockMask();
        ASSERT_NE(numLock, 0) << "the display maps no modifier to NumLock";
        EXPECT_FALSE(other.grab('i', AllFourX11 | numLock));
        EXPECT_FALSE(other.grab('i', AllFourX11 | numLock | XCB_MOD_MASK_LOCK));
        keys.Unregister(100);
        keys.Unregister(100);  // twice is harmless
        keys.Unregister(555);
        EXPECT_TRUE(rival.Register(200, AllFour, 'U'));
    }
    EXPECT_TRUE(rival.Register(201, AllFour, 'I'));
}

TEST_F(X11HotKeysTest, CombinationsThatCannotBeGrabbedFail)
{
    X11HotKeys keys(mine.c);
    EXPECT_FALSE(keys.Register(100, AllFour, 112));         // not a letter or digit
    EXPECT_FALSE(keys.Register(101, 0x100 | MOD_ALT, 'P'));  // unknown modifier bit
    ASSERT_TRUE(keys.Register(102, AllFour, 'E'));
    EXPECT_FALSE(keys.Register(103, AllFour, 'E'));  // one combination, one id
    EXPECT_TRUE(keys.Register(102, AllFour, 'N'));   // an id registered again moves
    EXPECT_TRUE(keys.Register(103, AllFour, 'E'));

    X11HotKeys none(nullptr);  // no GUI application on X11 here
    EXPECT_FALSE(none.Register(100, AllFour, 'B'));
    none.Unregister(100);
}

TEST(X11HotKeysWithoutGui, CoreApplicationGivesNoConnectionAndNoKeys)
{
    // Only a QCoreApplication runs here, display or not: the keys find no X11 connection.
    EnsureCoreApplication();
    X11HotKeys keys;
    EXPECT_FALSE(keys.Register(100, AllFour, 'B'));
    keys.Unregister(100);
}

TEST_F(X11HotKeysTest, PressesAndKeyRepeatsPostTheIdUnlessRegisteredWithoutRepeat)
{
    X11HotKeys keys(mine.c);
    ASSERT_TRUE(keys.Register(106, AllFour, 'F'));
    ASSERT_TRUE(keys.Register(104, AllFour | MOD_NOREPEAT, 'J'));
    const uint16_t held = AllFourX11;
    const uint16_t numLock = mine.numLockMask();
    ASSERT_NE(numLock, 0) << "the display maps no modifier to NumLock";
    std::vector<bool> taken;
    const std::vector<int> ids = Deliver(keys, {
        Key(XCB_KEY_PRESS, 'f', held, 10),      // posts 106
        Key(XCB_KEY_PRESS, 'f', held, 40),      // repeat without a release: posts 106
        Key(XCB_KEY_RELEASE, 'f', held, 70),
        Key(XCB_KEY_PRESS, 'f', held, 70),      // repeat as release and press at one time: 106
        Key(XCB_KEY_RELEASE, 'f', held, 90),
        Key(XCB_KEY_PRESS, 'f', held | XCB_MOD_MASK_LOCK, 200),  // CapsLock on: posts 106
        Key(XCB_KEY_RELEASE, 'f', held, 210),
        Key(XCB_KEY_PRESS, 'f', held | numLock, 220),  // NumLock on: posts 106
        Key(XCB_KEY_RELEASE, 'f', held, 230),
        Key(XCB_KEY_PRESS, 'f', held | numLock | XCB_MOD_MASK_LOCK, 240),  // both on: 106
        Key(XCB_KEY_RELEASE, 'f', held, 250),
        Key(XCB_KEY_PRESS, 'j', held, 300),     // posts 104
        Key(XCB_KEY_PRESS, 'j', held, 330),     // its repeat posts nothing
        Key(XCB_KEY_RELEASE, 'j', held, 360),
        Key(XCB_KEY_PRESS, 'j', held, 360),     // nor this one
        Key(XCB_KEY_PRESS, 'f', XCB_MOD_MASK_CONTROL, 400),  // other modifiers: not ours
        Key(XCB_KEY_RELEASE, 'f', XCB_MOD_MASK_CONTROL, 410),
        Key(XCB_KEY_PRESS, 'k', held, 500),     // not registered
    }, &taken);
    EXPECT_EQ(ids, (std::vector<int>{106, 106, 106, 106, 106, 106, 104}));
    EXPECT_EQ(taken, (std::vector<bool>{true, true, true, true, true, true, true, true, true, true,
                                        true, true, true, true, true, false, false, false}));

    xcb_key_press_event_t elsewhere = Key(XCB_KEY_PRESS, 'j', held, 600);
    elsewhere.event = elsewhere.root + 1;  // a key for some window, not for the grab
    EXPECT_TRUE(Deliver(keys, {elsewhere}).empty());
    keys.Unregister(104);
    EXPECT_TRUE(Deliver(keys, {Key(XCB_KEY_RELEASE, 'j', held, 610),
                               Key(XCB_KEY_PRESS, 'j', held, 700)}).empty());
}

} // namespace
