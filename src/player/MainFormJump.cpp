// The search box over the playlist: an entry found by part of what it shows or of its file
// name, and played.
#include "player/MainForm.h"

#include "core/Guard.h"
#include "core/InitUnit.h"
#include "player/JumpBox.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

void TVelmorinQuinletMainForm::CreateJumpItem()
{
    JumpItem = PopupMenu->addAction(MsgQ(kMsgJumpItem));
    JumpItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    JumpItem->setShortcutContext(Qt::WindowShortcut);
    addAction(JumpItem);
    connect(JumpItem, &QAction::triggered, this, Guarded(this, &TVelmorinQuinletMainForm::JumpItemClick));
}

QString TVelmorinQuinletMainForm::JumpText(size_t i) const
{
    if (i >= FileList.size() || i >= CaptionList.size())
        return {};
    return JumpEntryText(ShownCaption(i), CaptionList[i], FileList[i]);
}

void TVelmorinQuinletMainForm::JumpItemClick()
{
    if (!JumpSearchBox) {
        JumpSearchBox = new JumpBox(FileBox->model(), [this](size_t i) { return JumpText(i); }, this);
        JumpSearchBox->Chosen = [this](int entry) { Guard([&] { JumpTo(entry); }); };
    }
    JumpSearchBox->Open(FileBox->mapToGlobal(QPoint(0, 0)), std::max(FileBox->width(), 320));
}

void TVelmorinQuinletMainForm::JumpTo(int entry)
{
    if (entry < 0 || size_t(entry) >= FileList.size())
        return;
    if (entry != FileNumber) {
        FileBox->setCurrentIndex(entry);
        FileBoxChange();
        return;
    }
    // Already the current entry: as Play pressed on it, where Play is offered.
    if (PlayItem->isEnabled())
        PlayButtonClick();
}
