// What follows the end of an entry: the stop after it, the repeat mode and their menu items.
#include "player/MainForm.h"

#include "core/InitUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>

// Adds the stop after the current entry and the three repeat modes to the playback menu, which
// must exist already. StopAfterCurrent and Repeat hold the state, and the check marks only mirror
// it. A click stores the new value, ShowModes then sets the marks and notifies the media session,
// and SetNextEntry runs last, with the new value in place.
void TVelmorinQuinletMainForm::CreateModesMenu()
{
    // The shortcuts work while the window is active, also with the menu closed.
    auto withShortcut = [this](QAction* action, const char* keys) {
        action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    };
    PlaybackMenu->addSeparator();
    StopAfterItem = PlaybackMenu->addAction(MsgQ(kMsgStopAfterCurrent));
    StopAfterItem->setCheckable(true);
    withShortcut(StopAfterItem, "Ctrl+T");
    connect(StopAfterItem, &QAction::triggered, this, [this](bool on) { StopAfterClick(on); });

    QMenu* repeat = PlaybackMenu->addMenu(MsgQ(kMsgRepeatMenu));
    auto* group = new QActionGroup(repeat);
    // The order must match the array in ShowModes, since RepeatItems is matched by index: item 1
    // is Entry in both.
    const std::tuple<RepeatMode, size_t, const char*> modes[] = {
        {RepeatMode::List, kMsgRepeatList, "Ctrl+1"},
        {RepeatMode::Entry, kMsgRepeatEntry, "Ctrl+2"},
        {RepeatMode::Off, kMsgRepeatOff, "Ctrl+3"}};
    for (size_t k = 0; k < std::size(modes); ++k) {
        const auto& [mode, text, keys] = modes[k];
        QAction* action = repeat->addAction(MsgQ(text));
        action->setCheckable(true);
        group->addAction(action);
        withShortcut(action, keys);
        RepeatItems[k] = action;
        connect(action, &QAction::triggered, this, [this, mode] { RepeatClick(mode); });
    }
    ShowModes();
}

void TVelmorinQuinletMainForm::ShowModes()
{
    if (!StopAfterItem)
        return;
    // setChecked does not emit triggered, so setting the marks cannot call the click handlers
    // again.
    StopAfterItem->setChecked(StopAfterCurrent);
    const RepeatMode modes[] = {RepeatMode::List, RepeatMode::Entry, RepeatMode::Off};
    for (size_t k = 0; k < std::size(modes); ++k)
        RepeatItems[k]->setChecked(Repeat == modes[k]);
    MediaStateChanged();
}

void TVelmorinQuinletMainForm::StopAfterClick(bool on)
{
    StopAfterCurrent = on;
    ShowModes();
    SetNextEntry();
}

// Also called by the media controls' SetRepeat, where no menu item was clicked, so the marks must
// be set from Repeat.
void TVelmorinQuinletMainForm::RepeatClick(RepeatMode mode)
{
    Repeat = mode;
    ShowModes();
    SetNextEntry();
}
