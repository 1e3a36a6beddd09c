/*
 * Skips the repaint for a new value when the handle's rectangle equals the one recorded at the
 * last paint.
 */
#include "player/TrackSlider.h"

#include <QStyle>
#include <QStyleOptionSlider>

TrackSlider::TrackSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

QRect TrackSlider::HandleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void TrackSlider::sliderChange(SliderChange change)
{
    // A handle being held down, or a change of another kind, takes the normal path.
    if (change == SliderValueChange && !painted_.isEmpty() && !isSliderDown() &&
        HandleRect() == painted_)
        return;
    QSlider::sliderChange(change);
}

void TrackSlider::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    painted_ = HandleRect();
}
