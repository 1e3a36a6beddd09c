#include "dialogs/OptionsForm.h"

#include "core/Guard.h"
#include "core/InitUnit.h"
#include "core/HotKeys.h"
#include "core/Settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <vector>

namespace {

QCheckBox* MakeBox(QWidget* parent, int left, int top, int width)
{
    auto* box = new QCheckBox(parent);
    box->setGeometry(left, top, width, 17);
    return box;
}

// The style draws a group's title and top frame line through the designed place of its first
// box: the boxes move down into the frame, closer together when the frame is too short for
// the designed spacing.
void FitInside(QGroupBox* group, const std::vector<QCheckBox*>& boxes)
{
    constexpr int DesignedTop = 16;
    constexpr int DesignedPitch = 20;
    const QRect inside = group->contentsRect();
    const int top = std::max(DesignedTop, inside.top());
    const int height = boxes.front()->height();
    int pitch = DesignedPitch;
    const int count = int(boxes.size());
    if (count > 1 && top + (count - 1) * pitch + height > inside.bottom() + 1)
        pitch = std::max(height, (inside.bottom() + 1 - top - height) / (count - 1));
    int y = top;
    for (QCheckBox* box : boxes) {
        box->move(box->x(), y);
        y += pitch;
    }
}

} // namespace

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Taller than designed by one row: the skip box goes below the buttons, which keep
    // their places.
    setFixedSize(292, 273);

    HotKeyBox = new QGroupBox(this);
    HotKeyBox->setGeometry(4, 4, 281, 97);
    ShiftBox = MakeBox(HotKeyBox, 8, 16, 57);
    AltBox = MakeBox(HotKeyBox, 8, 36, 57);
    ControlBox = MakeBox(HotKeyBox, 8, 56, 57);
    WinBox = MakeBox(HotKeyBox, 8, 76, 57);
    IconBox = new QGroupBox(this);
    IconBox->setGeometry(4, 108, 281, 65);
    ShowIconBox = MakeBox(IconBox, 8, 16, 265);
    HideWindowBox = MakeBox(IconBox, 8, 36, 265);
    CheckExtBox = MakeBox(this, 4, 180, 281);
    TimeCheckBox = MakeBox(this, 4, 200, 281);
    OkButton = new QPushButton(this);
    OkButton->setGeometry(128, 224, 75, 25);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(this);
    CancelButton->setGeometry(212, 224, 75, 25);
    SkipBox = MakeBox(this, 4, 252, 281);
    connect(OkButton, &QPushButton::clicked, this, Guarded(this, &TOptionsForm::OkButtonClick));
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
    // After the titles are in place: they decide where the frames begin.
    FitInside(HotKeyBox, {ShiftBox, AltBox, ControlBox, WinBox});
    FitInside(IconBox, {ShowIconBox, HideWindowBox});
}

void TOptionsForm::FormCreate()
{
    setWindowTitle(UITextQ(48));
    HotKeyBox->setTitle(UITextQ(49));
    ShiftBox->setText(UITextQ(50));
    AltBox->setText(UITextQ(51));
    ControlBox->setText(UITextQ(52));
    WinBox->setText(UITextQ(53));
    CheckExtBox->setText(UITextQ(54));
    TimeCheckBox->setText(UITextQ(55));
    SkipBox->setText(MsgQ(kMsgSkipUnplayable));
    IconBox->setTitle(UITextQ(56));
    ShowIconBox->setText(UITextQ(57));
    HideWindowBox->setText(UITextQ(58));
    OkButton->setText(UITextQ(29));
    CancelButton->setText(UITextQ(30));
}

void TOptionsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A restore from minimized is a spontaneous show: the user's edits stay, and so does
    // the place.
    if (event->spontaneous())
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Guard([this] { FormShow(); });
}

// Each showing starts from the stored settings, so a Cancel leaves nothing behind.
void TOptionsForm::FormShow()
{
    ShiftBox->setChecked(HotKeyModifiers & MOD_SHIFT);
    ControlBox->setChecked(HotKeyModifiers & MOD_CONTROL);
    AltBox->setChecked(HotKeyModifiers & MOD_ALT);
    WinBox->setChecked(HotKeyModifiers & MOD_WIN);
    CheckExtBox->setChecked(CheckExt);
    TimeCheckBox->setChecked(CalcTime);
    SkipBox->setChecked(SkipUnplayable);
    HideWindowBox->setChecked(HideWindow);
    ShowIconBox->setChecked(ShowIcon);
}

void TOptionsForm::OkButtonClick()
{
    const int modifiers = int(ShiftBox->isChecked()) + int(AltBox->isChecked()) +
                          int(ControlBox->isChecked()) + int(WinBox->isChecked());
    if (modifiers < 2) {
        // Fixed English: the one text of the dialog that the catalogue does not carry.
        Boxes().Show(BoxKind::Warning, this, QStringLiteral("Quinlet"),
                     QStringLiteral("You must use minimum 2 modify keys"));
        return;
    }
    HotKeyModifiers = 0;
    if (ShiftBox->isChecked())
        HotKeyModifiers += MOD_SHIFT;
    if (AltBox->isChecked())
        HotKeyModifiers += MOD_ALT;
    if (ControlBox->isChecked())
        HotKeyModifiers += MOD_CONTROL;
    if (WinBox->isChecked())
        HotKeyModifiers += MOD_WIN;
    CheckExt = CheckExtBox->isChecked();
    CalcTime = TimeCheckBox->isChecked();
    SkipUnplayable = SkipBox->isChecked();
    HideWindow = HideWindowBox->isChecked();
    ShowIcon = ShowIconBox->isChecked();
    accept();
}
