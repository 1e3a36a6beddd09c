#pragma once
#include "core/Text.h"

#include <QAbstractListModel>

#include <functional>
#include <string>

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
    // What a row shows in place of its caption; none: the caption.
    void SetShown(std::function<std::string(size_t)> shown) { shown_ = std::move(shown); }

private:
    const StringList& captions_;
    std::function<std::string(size_t)> shown_;
};
