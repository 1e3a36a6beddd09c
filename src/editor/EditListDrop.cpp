// Files, folders and lists dropped on the editor's playlist from other programs.
#include "editor/EditListForm.h"

#include "core/Guard.h"
#include "editor/DroppedFiles.h"
#include "editor/ListDrag.h"

#include <QDropEvent>
#include <QFrame>
#include <QListWidget>
#include <QMimeData>
#include <QSignalBlocker>

#include <algorithm>

// Returns true for the four drag events, which makes eventFilter keep them from the list box, and
// false for other events. A drag without URLs is refused on entry and on each move, so no drop
// line appears for it.
bool TEditListForm::ForeignDragEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData()->hasUrls()) {
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        Guard([&] { ShowDropLine(nullptr, drag->position().toPoint()); });
        return true;
    }
    case QEvent::DragLeave:
        DropLine->hide();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        DropLine->hide();
        if (!drop->mimeData()->hasUrls())
            return true;
        drop->acceptProposedAction();
        Guard([&] {
            const std::vector<PlaylistEntry> entries = DroppedEntries(
                DroppedPaths(drop->mimeData()->urls()),
                FilterMasks.empty() ? std::string("*.*") : FilterMasks.front());
            {
                const QSignalBlocker block(PlayListBox);
                // The floor of 0 keeps the row usable as an offset into PlayFiles. With a start at
                // row 2, three entries land at rows 2, 3 and 4 in their own order.
                int row = std::max(ListDrag::RowAt(PlayListBox, drop->position().toPoint()), 0);
                for (const PlaylistEntry& entry : entries) {
                    // Row and path go in at the same index; PlayCaptions is left behind here and
                    // catches up in StorePlayRows.
                    InsertPlayRow(row, entry.caption.empty() ? ExtractCaption(entry.path)
                                                             : entry.caption);
                    PlayFiles.insert(PlayFiles.begin() + row, entry.path);
                    ++row;
                }
            }
            StorePlayRows();
        });
        return true;
    }
    default:
        return false;
    }
}
