#include "player/TrackSlider.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Ten minutes over 167 pixels: a pixel is about four seconds, the tick a tenth of one.
TEST(TrackSliderTest, AValueThatLeavesTheHandleInPlaceIsNotPaintedAgain)
{
    TrackSlider slider;
    slider.setGeometry(50, 0, 167, 29);
    slider.setRange(0, 600000);
    PaintCounter counter;
    slider.installEventFilter(&counter);
    slider.show();
    ASSERT_TRUE(RunUntil([&] { return counter.paints > 0; }, 5000));
    QApplication::processEvents();

    const int before = counter.paints;
    for (int ms = 100; ms <= 1000; ms += 100) {
        slider.setValue(ms);
        QApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, before) << "ten ticks within one pixel repainted";
    EXPECT_EQ(slider.value(), 1000);

    slider.setValue(300000);
    EXPECT_TRUE(RunUntil([&] { return counter.paints > before; }, 5000)) << "a move was not painted";
    const int moved = counter.paints;
    // Back to where it was painted first: the handle moves, so it is painted.
    slider.setValue(0);
    EXPECT_TRUE(RunUntil([&] { return counter.paints > moved; }, 5000));
}

} // namespace
