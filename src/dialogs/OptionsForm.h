#pragma once
#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QPushButton;

// The options dialog: hot-key modifiers, the file-type check, lengths in the list and
// the tray behaviour. It edits the global settings and stores them only on OK.
class TOptionsForm : public QDialog {
    Q_OBJECT

public:
    explicit TOptionsForm(QWidget* parent = nullptr);

    QGroupBox* HotKeyBox = nullptr;
    QCheckBox* ShiftBox = nullptr;
    QCheckBox* AltBox = nullptr;
    QCheckBox* ControlBox = nullptr;
    QCheckBox* WinBox = nullptr;
    QGroupBox* IconBox = nullptr;
    QCheckBox* ShowIconBox = nullptr;
    QCheckBox* HideWindowBox = nullptr;
    QCheckBox* CheckExtBox = nullptr;
    QCheckBox* TimeCheckBox = nullptr;
    QCheckBox* SkipBox = nullptr;  // entries that cannot play are passed over at an end
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void FormCreate();
    void FormShow();
    void OkButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
};
