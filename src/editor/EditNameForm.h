#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

// The caption editor: one edit field; the playlist editor fills it and reads it after OK.
class TEditNameForm : public QDialog {
    Q_OBJECT

public:
    explicit TEditNameForm(QWidget* parent = nullptr);

    QLineEdit* NameEdit = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void FormCreate();
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};
