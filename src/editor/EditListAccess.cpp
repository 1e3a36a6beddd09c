// The editor's button pictures, drawn for the palette, and the names that screen readers
// give its controls.
#include "editor/EditListForm.h"

#include "core/InitUnit.h"
#include "dirtree/DirectoryTree.h"
#include "widgets/PaletteIcon.h"

#include <QComboBox>
#include <QEvent>
#include <QListWidget>
#include <QToolButton>

#include <algorithm>

QToolButton* TEditListForm::AddSpeedButton(QRect place, const char* picture)
{
    auto* button = new QToolButton(this);
    button->setGeometry(place);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    const int side = std::min(16, std::min(place.width(), place.height()) - 4);
    button->setIconSize(QSize(side, side));
    speedPictures_.emplace_back(button, QLatin1String(picture));
    button->setIcon(PaletteIcon(QLatin1String(picture), palette(), button->iconSize()));
    return button;
}

void TEditListForm::SetButtonPictures()
{
    const QPalette colours = palette();
    for (const auto& [button, picture] : speedPictures_)
        button->setIcon(PaletteIcon(picture, colours, button->iconSize()));
}

void TEditListForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        SetButtonPictures();
}

void TEditListForm::SetAccessibleNames()
{
    for (const auto& [button, picture] : speedPictures_)
        button->setAccessibleName(button->toolTip());
    DirectoryListBox->setAccessibleName(MsgQ(kMsgFolderTreeName));
    FileListBox->setAccessibleName(MsgQ(kMsgFileListName));
    PlayListBox->setAccessibleName(MsgQ(kMsgPlayListName));
    FilterComboBox->setAccessibleName(MsgQ(kMsgFilterName));
    // On Linux a combo box is read by its current text; what it chooses goes with it.
    FilterComboBox->setAccessibleDescription(MsgQ(kMsgFilterName));
}
