// The volume panel: two bars that follow the system's left and right volume and set it.
#include "player/MainForm.h"

#include "core/Guard.h"
#include "core/InitUnit.h"
#include "core/WaveOut.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QProxyStyle>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Client widths with the panel hidden and shown: the window's outer widths of 293 and 352
// less the 4-pixel frame on either side, so exactly the panel comes into view.
constexpr int kNarrowWidth = 285;
constexpr int kWideWidth = 344;

// The strip's mouse moves while the left button is held; once pressed on the strip, the
// moves keep coming to it while the button is down, also outside it.
class BothLabelFilter : public QObject {
public:
    BothLabelFilter(TVelmorinQuinletMainForm* form, QObject* parent)
        : QObject(parent), form_(form)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            const bool left = move->buttons() & Qt::LeftButton;
            const int y = int(std::floor(move->position().y()));
            Guard([&] { form_->BothLabelMouseMove(left, y); });
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TVelmorinQuinletMainForm* form_;
};

// Styles fill a bar from its minimum to the handle; here the minimum is full volume at the
// top. Drawn mirrored twice over, the handle stays where it is and the fill runs from silence
// at the bottom up to the handle: its length is the volume.
class VolumeBarStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override
    {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_Slider || !slider) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QStyleOptionSlider mirrored(*slider);
        mirrored.upsideDown = !slider->upsideDown;
        mirrored.sliderPosition = slider->minimum + slider->maximum - slider->sliderPosition;
        mirrored.sliderValue = slider->minimum + slider->maximum - slider->sliderValue;
        QProxyStyle::drawComplexControl(control, &mirrored, painter, widget);
    }
};

} // namespace

void TVelmorinQuinletMainForm::CreateVolumePanel()
{
    auto* barStyle = new VolumeBarStyle;
    barStyle->setParent(this);
    for (QSlider* bar : {LeftBar, RightBar}) {
        bar->setStyle(barStyle);
        // A position is the channel's volume negated; the minimum (full volume) is at the
        // top, and the keys and the wheel move the handle the way they point.
        bar->setRange(-65535, 0);
        bar->setSingleStep(655);
        bar->setPageStep(6553);
        bar->setValue(0);
        bar->setTickPosition(QSlider::NoTicks);
        bar->setInvertedAppearance(true);
        bar->setInvertedControls(true);
        // Positions set by the timer block the signal, so this is only the user's moves.
        connect(bar, &QSlider::valueChanged, this, Guarded(this, &TVelmorinQuinletMainForm::BarChange));
    }
    SetVolumeFocus(false);
    BothLabel->setAutoFillBackground(false);
    BothLabel->installEventFilter(new BothLabelFilter(this, BothLabel));
    connect(MoreButton, &QToolButton::clicked, this,
            Guarded(this, &TVelmorinQuinletMainForm::MoreButtonClick));
    connect(UnmoreButton, &QToolButton::clicked, this,
            Guarded(this, &TVelmorinQuinletMainForm::MoreButtonClick));

    // The bars follow the sound server's change events, and only while the panel is open:
    // a change starts this timer once, so a burst of changes costs one update.
    VolumeTimer = new QTimer(this);
    VolumeTimer->setSingleShot(true);
    VolumeTimer->setInterval(0);
    connect(VolumeTimer, &QTimer::timeout, this,
            Guarded(this, &TVelmorinQuinletMainForm::VolumeTimerTimer));
    if (platform_.waveOut)
        platform_.waveOut->onChanged = [this] {
            if (VolumeShown)
                VolumeTimer->start();
            MediaStateChanged();
        };
}

void TVelmorinQuinletMainForm::MoreButtonClick()
{
    const bool keyed = focusWidget() == MoreButton || focusWidget() == UnmoreButton;
    if (VolumeShown) {
        setFixedWidth(kNarrowWidth);
        MoreButton->show();
        UnmoreButton->hide();
    } else {
        setFixedWidth(kWideWidth);
        MoreButton->hide();
        UnmoreButton->show();
    }
    VolumeShown = !VolumeShown;
    SetVolumeFocus(keyed);
    // The bars show the volume of the moment the panel opens, then follow its changes.
    if (VolumeShown)
        VolumeTimerTimer();
    else
        VolumeTimer->stop();
}

void TVelmorinQuinletMainForm::VolumeTimerTimer()
{
    if (!platform_.waveOut)
        return;
    const uint32_t word = platform_.waveOut->GetVolume();
    const QSignalBlocker leftBlocker(LeftBar);
    const QSignalBlocker rightBlocker(RightBar);
    LeftBar->setValue(-int(word & 0xFFFF));
    RightBar->setValue(-int(word >> 16));
}

void TVelmorinQuinletMainForm::BarChange()
{
    const uint32_t left = uint32_t(-LeftBar->value()) & 0xFFFF;
    const uint32_t right = uint32_t(-RightBar->value()) & 0xFFFF;
    const int result = platform_.waveOut ? platform_.waveOut->SetVolume(left | (right << 16))
                                         : WaveOut::kNoDriver;
    Message message;
    switch (result) {
    case WaveOut::kInvalidHandle: message = kMsgVolumeInvalidDevice; break;
    case WaveOut::kNoDriver: message = kMsgVolumeNoServer; break;
    case WaveOut::kNoMemory: message = kMsgVolumeNoMemory; break;
    case WaveOut::kNotSupported: message = kMsgVolumeNotSupported; break;
    default: return;
    }
    Boxes().Show(BoxKind::Warning, this, MsgQ(kMsgTitle), MsgQ(message));
}

void TVelmorinQuinletMainForm::BothLabelMouseMove(bool leftButton, int y)
{
    if (!leftButton)
        return;
    const int h = BothLabel->height();
    if (h <= 0)
        return;
    // The position is the share of the strip below the pointer; a result exactly halfway
    // between two positions rounds to the even one, in both directions alike.
    const double v = std::nearbyint(double(int64_t(h - y) * 65535) / h);
    const int position = int(std::clamp(-v, -65535.0, 0.0));
    {
        const QSignalBlocker leftBlocker(LeftBar);
        const QSignalBlocker rightBlocker(RightBar);
        LeftBar->setValue(position);
        RightBar->setValue(position);
    }
    BarChange();
}
