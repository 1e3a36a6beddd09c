#include "dialogs/OptionsForm.h"

#include "app/InitUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

namespace {

QCheckBox* MakeBox(QWidget* parent, int left, int top, int width)
{
    auto* box = new QCheckBox(parent);
    box->setGeometry(left, top, width, 17);
    return box;
}

} // namespace

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(291, 254);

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
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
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
    IconBox->setTitle(UITextQ(56));
    ShowIconBox->setText(UITextQ(57));
    HideWindowBox->setText(UITextQ(58));
    OkButton->setText(UITextQ(29));
    CancelButton->setText(UITextQ(30));
}
