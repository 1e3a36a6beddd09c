/*
 * Builds a small fixed-size tool dialog around one text field. The constructor creates and
 * connects the widgets and then has FormCreate fill in their texts, while showing the dialog runs
 * FormShow. OK and Cancel just set the dialog's result, so the text stays in NameEdit for the
 * caller to read.
 */
#include "editor/EditNameForm.h"

#include "core/Guard.h"
#include "core/InitUnit.h"

#include <QLineEdit>
#include <QPushButton>

#include <limits>

TEditNameForm::TEditNameForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setFixedSize(339, 48);

    NameEdit = new QLineEdit(this);
    NameEdit->setGeometry(0, 0, 339, 21);
    // A caption has no length limit (the widget's default is 32767).
    NameEdit->setMaxLength(std::numeric_limits<int>::max());

    OkButton = new QPushButton(this);
    OkButton->setGeometry(184, 24, 75, 25);
    OkButton->setDefault(true);
    OkButton->setAutoDefault(false);

    CancelButton = new QPushButton(this);
    CancelButton->setGeometry(264, 24, 75, 25);
    CancelButton->setAutoDefault(false);

    setTabOrder(NameEdit, OkButton);
    setTabOrder(OkButton, CancelButton);

    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last, since FormCreate writes to the widgets created above.
    FormCreate();
}

void TEditNameForm::FormCreate()
{
    setWindowTitle(UITextQ(31));
    NameEdit->setAccessibleName(windowTitle());
    OkButton->setText(UITextQ(29));
    CancelButton->setText(UITextQ(30));
}

void TEditNameForm::FormShow()
{
    NameEdit->setFocus();
    // With all the text selected, the first character typed replaces the old caption.
    NameEdit->selectAll();
}

void TEditNameForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Guard([this] { FormShow(); });
}
