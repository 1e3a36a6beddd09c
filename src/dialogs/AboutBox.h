#pragma once
#include <QDialog>

#include <QString>

class QLabel;
class QPushButton;
class Registry;

// The about box: the program's name, its version text, the notice and the user's name
// and company from the machine-wide store.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    // machineStore may be null: then there are no user lines.
    explicit TAboutBox(Registry* machineStore, QWidget* parent = nullptr);

    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* UseLabel = nullptr;
    QLabel* NameLabel = nullptr;
    QLabel* CompanyLabel = nullptr;
    QPushButton* OkButton = nullptr;

    void FormCreate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Registry* machineStore_ = nullptr;
};

// The version line: the catalogue's text with the built version in place of its "%1", or
// after it when the text has no place for it.
QString VersionText(const QString& text);
