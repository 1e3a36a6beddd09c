/*
 * Serves caption rows to Qt views from a list held by reference, which must therefore outlive the
 * model.
 */
#include "core/PlaylistModel.h"

PlaylistModel::PlaylistModel(const StringList& captions, QObject* parent)
    : QAbstractListModel(parent), captions_(captions)
{
}

int PlaylistModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children; only the invalid root index reports a count.
    return parent.isValid() ? 0 : int(captions_.size());
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(captions_.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return DisplayText(shown_ ? shown_(size_t(index.row())) : captions_[size_t(index.row())]);
    return {};
}

void PlaylistModel::Reset()
{
    beginResetModel();
    endResetModel();
}
