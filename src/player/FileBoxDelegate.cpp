#include "player/FileBoxDelegate.h"

#include <QComboBox>
#include <QPainter>

#include <algorithm>

FileBoxDelegate::FileBoxDelegate(QComboBox* box, FileBoxDraw draw)
    : QStyledItemDelegate(box), box_(box), draw_(std::move(draw))
{
}

void FileBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    painter->save();
    painter->setFont(box_->font());
    draw_(painter, index.row(), option.rect, option.state & QStyle::State_Selected);
    painter->restore();
}

// No width of its own: the list stays as wide as the box, and a long caption runs under
// the length rather than widening the list.
QSize FileBoxDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {0, RowHeight()};
}

int FileBoxDelegate::RowHeight() const
{
    return std::max(13, QFontMetrics(box_->font()).height());
}
