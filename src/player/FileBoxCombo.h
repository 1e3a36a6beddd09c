#pragma once
#include "player/FileBoxDelegate.h"

#include <QComboBox>

// The playlist box: a drop-down list whose rows and closed field are all drawn by one
// routine of the main window.
class FileBoxCombo : public QComboBox {
    Q_OBJECT

public:
    FileBoxCombo(FileBoxDraw draw, QWidget* parent = nullptr);

    FileBoxDelegate* Delegate() const { return delegate_; }

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FileBoxDraw draw_;
    FileBoxDelegate* delegate_ = nullptr;
};
