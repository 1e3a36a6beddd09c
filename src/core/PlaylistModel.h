#pragma once
#include "core/Text.h"

#include <QAbstractListModel>

// The playlist box's rows, read straight from the captions the window keeps: no copy of a
// list of 100 000 entries, and a row's text is made only when the row is drawn.
class PlaylistModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit PlaylistModel(const StringList& captions, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The captions have been replaced or reordered.
    void Reset();

private:
    const StringList& captions_;
};
