#include "core/InitUnit.h"
#include "core/WaveOut.h"
#include "support/MainFormFixture.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The system volume as a word the test sets, and the words the window asks for.
class FakeWaveOut : public WaveOut {
public:
    uint32_t GetVolume() override
    {
        ++gets;
        return word;
    }
    int SetVolume(uint32_t w) override
    {
        sets.push_back(w);
        return result;
    }
    uint32_t word = 0;
    int result = 0;
    int gets = 0;
    std::vector<uint32_t> sets;
};

constexpr uint32_t Word(uint32_t left, uint32_t right) { return left | (right << 16); }

class MainFormVolume : public MainFormFixture {
protected:
    void AddServices(Platform& platform) override { platform.waveOut = &waveOut; }

    TVelmorinQuinletMainForm& StartPanel()
    {
        auto& f = Start();
        errors.onShow = [this](const QString& caption, const QString& text) {
            warnings.push_back(caption + "|" + text);
        };
        return f;
    }
    // Shows the window, for tests that send it real mouse events.
    void ShowWindow()
    {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // The bars as a word, the way the timer would read them back.
    uint32_t Bars() const { return Word(-form->LeftBar->value(), -form->RightBar->value()); }

    FakeWaveOut waveOut;
    QStringList warnings;
};

TEST_F(MainFormVolume, StripMovesGiveTheWorkedPositions)
{
    auto& f = StartPanel();
    EXPECT_EQ(f.BothLabel->height(), 61);
    const struct {
        int y;
        int position;
    } cases[] = {{0, -65535}, {1, -64461}, {30, -33305}, {60, -1074},
                 {61, 0},     {-5, -65535}, {70, 0},     {-1000, -65535}, {1000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        waveOut.sets.clear();
        f.BothLabelMouseMove(true, c.y);
        EXPECT_EQ(f.LeftBar->value(), c.position);
        EXPECT_EQ(f.RightBar->value(), c.position);
        // Both bars move before the one call that sets the volume.
        ASSERT_EQ(waveOut.sets.size(), 1u);
        EXPECT_EQ(waveOut.sets[0], Word(-c.position, -c.position));
    }
}

TEST_F(MainFormVolume, StripMovesWithoutTheLeftButtonDoNothing)
{
    auto& f = StartPanel();
    f.BothLabelMouseMove(true, 30);
    waveOut.sets.clear();
    f.BothLabelMouseMove(false, 0);
    EXPECT_TRUE(waveOut.sets.empty());
    EXPECT_EQ(f.LeftBar->value(), -33305);
}

TEST_F(MainFormVolume, DragOnTheStripFollowsThePointerAlsoOutsideIt)
{
    auto& f = StartPanel();
    ShowWindow();
    QTest::mousePress(f.BothLabel, Qt::LeftButton, {}, QPoint(6, 10));
    QTest::mouseMove(f.BothLabel, QPoint(6, 30));
    EXPECT_EQ(Bars(), Word(33305, 33305));
    QTest::mouseMove(f.BothLabel, QPoint(6, 0));
    EXPECT_EQ(Bars(), Word(65535, 65535));
    // Below the strip and the window: silence; the moves still reach the strip.
    QTest::mouseMove(f.BothLabel, QPoint(40, 140));
    EXPECT_EQ(Bars(), Word(0, 0));
    QTest::mouseRelease(f.BothLabel, Qt::LeftButton, {}, QPoint(40, 140));
    ASSERT_FALSE(waveOut.sets.empty());
    EXPECT_EQ(waveOut.sets.back(), Word(0, 0));
    const size_t after = waveOut.sets.size();
    QTest::mouseMove(f.BothLabel, QPoint(6, 5));
    EXPECT_EQ(waveOut.sets.size(), after);
}

TEST_F(MainFormVolume, TheOpenPanelFollowsChangeEventsWithoutSettingThem)
{
    auto& f = StartPanel();
    // Closed, the panel neither polls nor follows: nothing wakes the program.
    waveOut.word = Word(30000, 50000);
    ASSERT_TRUE(waveOut.onChanged);
    waveOut.onChanged();
    QTest::qWait(20);
    EXPECT_FALSE(f.VolumeTimer->isActive());
    EXPECT_EQ(waveOut.gets, 0);
    // Opening shows the volume of that moment.
    f.MoreButtonClick();
    EXPECT_EQ(f.LeftBar->value(), -30000);
    EXPECT_EQ(f.RightBar->value(), -50000);
    // A change made elsewhere arrives as an event and shows at once.
    waveOut.word = Word(65535, 0);
    waveOut.onChanged();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.LeftBar->value() == -65535; }, 2000));
    EXPECT_EQ(f.RightBar->value(), 0);
    EXPECT_TRUE(waveOut.sets.empty());
    EXPECT_TRUE(warnings.isEmpty());
    // Closed again, it stops following.
    f.MoreButtonClick();
    waveOut.word = Word(1, 1);
    waveOut.onChanged();
    QTest::qWait(20);
    EXPECT_EQ(f.LeftBar->value(), -65535);
    f.FormDestroy();
    EXPECT_FALSE(waveOut.onChanged);
}

TEST_F(MainFormVolume, KeysOnABarSetOnlyItsChannel)
{
    auto& f = StartPanel();
    waveOut.word = Word(10000, 20000);
    f.VolumeTimerTimer();
    // Up is louder: the handle moves towards the top, where full volume is.
    QTest::keyClick(f.LeftBar, Qt::Key_Up);
    ASSERT_EQ(waveOut.sets.size(), 1u);
    EXPECT_EQ(waveOut.sets[0], Word(10655, 20000));
    QTest::keyClick(f.RightBar, Qt::Key_PageDown);
    ASSERT_EQ(waveOut.sets.size(), 2u);
    EXPECT_EQ(waveOut.sets[1], Word(10655, 20000 - 6553));
}

TEST_F(MainFormVolume, TheTopOfABarIsFullVolume)
{
    auto& f = StartPanel();
    f.MoreButtonClick();
    ShowWindow();
    // From silence, clicks high on the groove page the handle up to them: full volume.
    QTest::mouseClick(f.LeftBar, Qt::LeftButton, {}, QPoint(10, 3));
    ASSERT_EQ(waveOut.sets.size(), 1u);
    EXPECT_EQ(waveOut.sets[0], Word(6553, 0));
    for (int i = 0; i < 20; ++i)
        QTest::mouseClick(f.LeftBar, Qt::LeftButton, {}, QPoint(10, 3));
    EXPECT_LT(f.LeftBar->value(), -65535 + 6553);
    EXPECT_EQ(waveOut.sets.back(), Word(-f.LeftBar->value(), 0));
}

TEST_F(MainFormVolume, ResultsFiveToEightWarnOthersAreSilent)
{
    auto& f = StartPanel();
    waveOut.word = Word(40000, 40000);
    f.VolumeTimerTimer();
    const struct {
        int result;
        int message;  // 0: no box
    } cases[] = {{0, 0}, {1, 0}, {2, 0},  {4, 0},  {5, 7},  {6, 8},
                 {7, 9}, {8, 10}, {9, 0}, {11, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        warnings.clear();
        waveOut.result = c.result;
        QTest::keyClick(f.LeftBar, Qt::Key_Down);
        if (c.message == 0) {
            EXPECT_TRUE(warnings.isEmpty());
        } else {
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_EQ(warnings[0], MsgQ(0) + "|" + MsgQ(c.message));
            EXPECT_FALSE(MsgQ(c.message).isEmpty());
        }
    }
}

TEST_F(MainFormVolume, WithoutAServiceTheBarsStayAndASetSaysNoDriver)
{
    Platform platform;
    platform.makeMedia = media.Factory();
    platform.userStore = &store;
    TVelmorinQuinletMainForm f(platform, {});
    QStringList shown;
    ScriptedBoxes boxes;
    boxes.onShow = [&](const QString&, const QString& text) { shown << text; };
    f.VolumeTimerTimer();
    EXPECT_EQ(f.LeftBar->value(), 0);
    QTest::keyClick(f.LeftBar, Qt::Key_Up);
    EXPECT_EQ(shown, QStringList{MsgQ(8)});
    f.FormDestroy();
}

TEST_F(MainFormVolume, MoreAndUnmoreAlternateTheWidthAndTheirButtons)
{
    auto& f = StartPanel();
    ShowWindow();
    auto visible = [&] {
        return std::pair{f.MoreButton->isVisible(), f.UnmoreButton->isVisible()};
    };
    EXPECT_EQ(f.width(), 285);
    EXPECT_EQ(visible(), std::pair(true, false));
    // Narrow, the panel lies beyond the right edge; wide, all of it is in view.
    EXPECT_GE(f.LeftBar->x(), 285);
    QTest::mouseClick(f.MoreButton, Qt::LeftButton);
    EXPECT_TRUE(f.VolumeShown);
    EXPECT_EQ(f.width(), 344);
    EXPECT_EQ(visible(), std::pair(false, true));
    EXPECT_LE(f.RightBar->geometry().right(), f.width() - 1);
    QTest::mouseClick(f.UnmoreButton, Qt::LeftButton);
    EXPECT_FALSE(f.VolumeShown);
    EXPECT_EQ(f.width(), 285);
    EXPECT_EQ(visible(), std::pair(true, false));
    QTest::mouseClick(f.MoreButton, Qt::LeftButton);
    EXPECT_EQ(f.width(), 344);
    EXPECT_EQ(f.height(), 76);
    EXPECT_EQ(visible(), std::pair(false, true));
}

} // namespace

namespace {

// The rows of the bar that show its fill colour, top to bottom: first and last, or -1s.
std::pair<int, int> FilledRows(QSlider* bar)
{
    const QImage image = bar->grab().toImage();
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(MainFormVolume, ABarFillsThePartThatStandsForTheVolume)
{
    auto& f = StartPanel();
    f.MoreButtonClick();
    ShowWindow();
    QPalette red = f.LeftBar->palette();
    red.setColor(QPalette::Highlight, QColor(255, 0, 0));
    const struct {
        int percent;
    } cases[] = {{20}, {50}, {80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        QSlider* bar = f.LeftBar;
        bar->setPalette(red);
        const QSignalBlocker quiet(bar);
        bar->setValue(-65535 * c.percent / 100);
        const auto [first, last] = FilledRows(bar);
        ASSERT_GE(first, 0) << "no fill drawn";
        // Silence is at the bottom: the fill runs from there up to the handle.
        const int height = bar->height();
        EXPECT_GE(last, height - 6);
        const int length = last - first + 1;
        EXPECT_NEAR(double(length) / height, c.percent / 100.0, 0.2)
            << "fill rows " << first << ".." << last << " of " << height;
    }
}

}  // namespace
