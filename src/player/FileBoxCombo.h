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
    // Repaints the box, and the list when it is open.
    void Repaint();

    void showPopup() override;
    // The box's size is its owner's: Qt need not measure every row of a long list for it.
    QSize sizeHint() const override { return size(); }
    QSize minimumSizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The list is a window of its own with a view and scroll bars: it is made when it first
    // opens, not with the box, so that a start does not wait for it.
    void MakeList();

    FileBoxDraw draw_;
    bool listMade_ = false;
    FileBoxDelegate* delegate_ = nullptr;
};
