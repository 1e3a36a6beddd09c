// What screen readers and the keyboard find in the main window: the controls' names and
// roles, the volume bars' focus, which follows the panel, and a second key for the menu.
#include "player/MainForm.h"

#include "core/InitUnit.h"
#include "player/FileBoxCombo.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

namespace {

// Qt reads a top-level widget and a plain container as empty panes: the window is a window to
// screen readers, and the toolbar a toolbar.
QAccessibleInterface* MainFormRoles(const QString& key, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (key == QLatin1String("TVelmorinQuinletMainForm"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (key == QLatin1String("QWidget") && widget->objectName() == QLatin1String("Buttons") &&
        qobject_cast<TVelmorinQuinletMainForm*>(widget->parentWidget()))
        return new QAccessibleWidget(widget, QAccessible::ToolBar);
    return nullptr;
}

} // namespace

void TVelmorinQuinletMainForm::InstallAccessibleRoles()
{
    static const bool installed = [] {
        QAccessible::installFactory(MainFormRoles);
        return true;
    }();
    (void)installed;
}

void TVelmorinQuinletMainForm::SetAccessibleNames()
{
    // A control with a hint is called by it; a label keeps its text as its name, so the
    // reader speaks the time or the number, and the hint says what it is.
    for (QWidget* control : std::initializer_list<QWidget*>{
             MoreButton, UnmoreButton, FileBox, PlayButton, PauseButton, StopButton, PrevButton,
             NextButton, BackButton, StepButton, ResortButton, EditListButton})
        control->setAccessibleName(control->toolTip());
    // On Linux a combo box is read by its current text; its hint goes with it.
    FileBox->setAccessibleDescription(FileBox->toolTip());
    for (QLabel* label : {CurrentTimeLabel, TotalTimeLabel, NumberText})
        label->setAccessibleDescription(label->toolTip());
    TrackBar->setAccessibleName(MsgQ(kMsgSeekBarName));
    LeftBar->setAccessibleName(MsgQ(kMsgLeftVolumeName));
    RightBar->setAccessibleName(MsgQ(kMsgRightVolumeName));
    BothLabel->setAccessibleName(MsgQ(kMsgBothVolumeName));
}

void TVelmorinQuinletMainForm::SetVolumeFocus(bool buttonFocused)
{
    // The bars lie beyond the window's edge while the panel is closed: Tab passes them by.
    QToolButton* shown = VolumeShown ? UnmoreButton : MoreButton;
    for (QSlider* bar : {LeftBar, RightBar}) {
        if (!VolumeShown && focusWidget() == bar)
            buttonFocused = true;
        bar->setFocusPolicy(VolumeShown ? Qt::StrongFocus : Qt::NoFocus);
    }
    // The button pressed by key has hidden; its twin at the same place takes the focus.
    if (buttonFocused)
        shown->setFocus(Qt::TabFocusReason);
}

void TVelmorinQuinletMainForm::CreateMenuKey()
{
    // Shift+F10 opens the menu as the menu key does, for keyboards without one; the menu
    // holds every dialog of the player.
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WindowShortcut);
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [this] {
        QWidget* at = focusWidget() ? focusWidget() : this;
        PopupMenu->popup(at->mapToGlobal(at->rect().center()), AboutItem);
    });
}
