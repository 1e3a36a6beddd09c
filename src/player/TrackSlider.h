#pragma once
#include <QRect>
#include <QSlider>

// The seek bar. Its value is in milliseconds and moves ten times a second while playing,
// but its handle moves a pixel far less often: a new value that leaves the handle where it
// was painted is not painted again.
class TrackSlider : public QSlider {
public:
    explicit TrackSlider(QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect HandleRect() const;
    QRect painted_;  // where the handle was last painted; empty before the first paint
};
