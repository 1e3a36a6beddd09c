#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The about box: the program's name, its version text and the notice.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* UseLabel = nullptr;
    QLabel* NameLabel = nullptr;
    QLabel* CompanyLabel = nullptr;
    QPushButton* OkButton = nullptr;

    void FormCreate();
};
