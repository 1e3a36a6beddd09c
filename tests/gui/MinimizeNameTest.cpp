/*
 * Checks how a path is shortened to fit a pixel width measured with the application font. One test
 * gives each form exactly the width it needs; the other gives no width at all, so the shortening
 * runs on to its last form.
 */
#include "dirtree/MinimizeName.h"

#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

// Each row's limit is the width of its expected text, so the first step that fits is the
// expected one; the steps of a path grow strictly shorter.
TEST(MinimizeName, ShortensStepByStep)
{
    const QFontMetrics metrics(QApplication::font());
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/music/rock/live/x.qnl", "/music/rock/live/x.qnl"},
        {"/music/rock/live/x.qnl", "/.../rock/live/x.qnl"},
        {"/music/rock/live/x.qnl", "/.../live/x.qnl"},
        {"/music/rock/live/x.qnl", "/.../x.qnl"},
        {"/music/rock/live/x.qnl", ".../x.qnl"},
        {"/music/rock/live/x.qnl", "x.qnl"},
        {"c:/music/rock/x.wav", "c:/.../rock/x.wav"},
        {"c:/music/rock/x.wav", "c:/.../x.wav"},
        {"c:/music/rock/x.wav", ".../x.wav"},
        {"/media/usbstick/", "/.../usbstick/"},
        {"/media/usbstick/", "/.../"},
        {"/media/usbstick/", ".../"},
    };
    for (const auto& c : cases) {
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(MinimizeName(QString::fromUtf8(c.path), metrics, metrics.horizontalAdvance(expected)),
                  expected)
            << c.path;
    }
}

TEST(MinimizeName, NothingLeftToCut)
{
    const QFontMetrics metrics(QApplication::font());
    EXPECT_EQ(MinimizeName("/music/rock/live/x.qnl", metrics, 0), "x.qnl");
    EXPECT_EQ(MinimizeName("c:/x.wav", metrics, 0), "x.wav");
    // The part after the last slash is empty here, so the last form is an empty string. "plain"
    // has no folder to drop and comes back whole, although it is wider than the limit.
    EXPECT_EQ(MinimizeName("/media/usbstick/", metrics, 0), "");
    EXPECT_EQ(MinimizeName("plain", metrics, 0), "plain");
    EXPECT_EQ(MinimizeName("", metrics, 0), "");
}

} // namespace
