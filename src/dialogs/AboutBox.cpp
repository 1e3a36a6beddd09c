#include "dialogs/AboutBox.h"

#include "app/InitUnit.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel* MakeLabel(QWidget* parent, int left, int top, int width, int height)
{
    auto* label = new QLabel(parent);
    label->setGeometry(left, top, width, height);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(257, 192);

    ProgramIcon = MakeLabel(this, 8, 8, 32, 32);
    ProgramIcon->setPixmap(QIcon(QStringLiteral(":/icons/app.png")).pixmap(32, 32));
    ProgramIcon->setScaledContents(true);
    ProductName = MakeLabel(this, 72, 4, 176, 32);
    QFont big(QStringLiteral("Sans Serif"));
    big.setBold(true);
    big.setPixelSize(20);
    ProductName->setFont(big);
    Version = MakeLabel(this, 72, 44, 180, 13);
    Copyright = MakeLabel(this, 72, 60, 180, 26);
    Copyright->setWordWrap(true);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(72, 88, 177, 2);
    UseLabel = MakeLabel(this, 72, 104, 177, 13);
    NameLabel = MakeLabel(this, 72, 120, 177, 13);
    CompanyLabel = MakeLabel(this, 72, 136, 177, 13);
    OkButton = new QPushButton(this);
    OkButton->setGeometry(176, 160, 75, 25);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    FormCreate();
}

void TAboutBox::FormCreate()
{
    setWindowTitle(UITextQ(32));
    ProductName->setText(UITextQ(34));
    Version->setText(UITextQ(33));
    Copyright->setText(UITextQ(35));
    UseLabel->setText(UITextQ(36));
    OkButton->setText(UITextQ(29));
}
