#include "support/MainFormFixture.h"

#include <QSlider>
#include <QTest>

namespace {

using SeekBarKeys = MainFormFixture;

// The arrow keys and the page keys on the seek bar step a tenth of the entry, as rewind and
// fast-forward do: 4 s of a 40 s entry.
TEST_F(SeekBarKeys, EachKeyStepsATenthOfTheEntry)
{
    const struct {
        Qt::Key key;
        int steps;  // tenths forward, from the middle of the entry
    } cases[] = {
        {Qt::Key_Right, 1}, {Qt::Key_Up, 1}, {Qt::Key_PageUp, 1},
        {Qt::Key_Left, -1}, {Qt::Key_Down, -1}, {Qt::Key_PageDown, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QTest::toString(c.key));
        auto& f = StartIn("paused", 40000, 20000);
        const int from = f.TrackBar->value();
        ASSERT_EQ(from - f.TrackBar->minimum(), 20000);
        QTest::keyClick(f.TrackBar, c.key);
        EXPECT_EQ(f.TrackBar->value() - from, 4000 * c.steps);
        EXPECT_EQ(f.SavedPosition - f.TrackBar->minimum(), 20000 + 4000 * c.steps);
        form.reset();
    }
    EXPECT_TRUE(errors.texts.isEmpty());
}

} // namespace
