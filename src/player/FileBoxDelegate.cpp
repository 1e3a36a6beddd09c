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

QSize FileBoxDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const QFontMetrics metrics(box_->font());
    return {metrics.horizontalAdvance(index.data().toString()) + 4, RowHeight()};
}

int FileBoxDelegate::RowHeight() const
{
    return std::max(13, QFontMetrics(box_->font()).height());
}
