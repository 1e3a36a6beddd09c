#pragma once
#include <QStyledItemDelegate>

#include <functional>

class QComboBox;

// Draws one row of the playlist box: the painter, the row, its rectangle and whether
// it is selected. The painter already carries the box's font.
using FileBoxDraw = std::function<void(QPainter*, int, const QRect&, bool)>;

// The rows of the playlist box's drop-down list, drawn by the main window and of a
// fixed height: 13 pixels, or the font's height where that is more.
class FileBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    FileBoxDelegate(QComboBox* box, FileBoxDraw draw);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The height of every row in the box's font.
    int RowHeight() const;

private:
    QComboBox* box_;
    FileBoxDraw draw_;
};
