// Files, folders and lists dropped on the main window from other programs.
#include "player/MainForm.h"

#include "core/Guard.h"
#include "core/InitUnit.h"
#include "core/Turns.h"
#include "editor/DroppedFiles.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>

void TVelmorinQuinletMainForm::AppendEntries(std::vector<PlaylistEntry> entries)
{
    if (entries.empty())
        return;
    if (FileList.empty()) {
        ReplacePlaylist(std::move(entries), 0, Prepare::Play, true);
        return;
    }
    // The current entry and the device stay as they are; only the list grows.
    FileList.reserve(FileList.size() + entries.size());
    CaptionList.reserve(CaptionList.size() + entries.size());
    for (PlaylistEntry& entry : entries) {
        FileList.push_back(std::move(entry.path));
        CaptionList.push_back(std::move(entry.caption));
    }
    ShowFileBoxItems();
    FileBox->setCurrentIndex(FileNumber);
    NumberText->setText(
        DisplayText(std::to_string(FileNumber + 1) + Msg(kMsgOf) + std::to_string(FileList.size())));
    FillTimeList();
    // The last entry may have one after it now.
    SetNextEntry();
}

void TVelmorinQuinletMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TVelmorinQuinletMainForm::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TVelmorinQuinletMainForm::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    const StringList paths = DroppedPaths(event->mimeData()->urls());
    // The drag source waits for the answer; the folders are read after it has it.
    Later(this, [this, paths] {
        Guard([&] { AppendEntries(DroppedEntries(paths, MediaMask(UIText(71)))); });
    });
}
