// The eight system-wide keys that drive playback from any program, and the media keys.
#include "player/MainForm.h"

#include "core/Guard.h"
#include "core/HotKeys.h"
#include "core/InitUnit.h"
#include "core/Log.h"
#include "core/MediaControls.h"
#include "core/MessageBoxes.h"
#include "core/Turns.h"

#include <QPointer>
#include <QToolButton>

#include <iterator>

namespace {

using Handler = void (TVelmorinQuinletMainForm::*)();

// The Options' group of the hot keys, whose name heads the notice that they are unavailable.
constexpr size_t NoHotKeysGroup = 49;

// A button the key needs enabled, or none for the Randomize button's own state.
constexpr int ResortCondition = -1;

struct HotKeyRow {
    int id;
    int virtualKey;
    Handler handler;
    int condition;  // a TMPBtnType, or ResortCondition
    size_t hint;    // the button's hint text, which names the key where the desktop lists it
};

using F = TVelmorinQuinletMainForm;
constexpr HotKeyRow HotKeyTable[] = {
    {100, 'P', &F::PlayButtonClick, btPlay, 8},   {101, 'O', &F::PauseButtonClick, btPause, 9},
    {102, 'S', &F::StopButtonClick, btStop, 10},  {103, 'E', &F::PrevButtonClick, btPrev, 11},
    {104, 'N', &F::NextButtonClick, btNext, 12},  {105, 'B', &F::BackButtonClick, btBack, 13},
    {106, 'F', &F::StepButtonClick, btStep, 14},  {107, 'R', &F::ResortButtonClick, ResortCondition, 15},
};

// The media keys act as the desktop's media controls do; the play key of a keyboard without
// a pause key toggles.
struct MediaKeyRow {
    int id;
    int virtualKey;
    void (MediaControls::*command)();
};

constexpr MediaKeyRow MediaKeyTable[] = {
    {110, VK_MEDIA_PLAY, &MediaControls::PlayPause}, {111, VK_MEDIA_PAUSE, &MediaControls::Pause},
    {112, VK_MEDIA_STOP, &MediaControls::Stop},      {113, VK_MEDIA_NEXT, &MediaControls::Next},
    {114, VK_MEDIA_PREV, &MediaControls::Previous},
};

} // namespace

void TVelmorinQuinletMainForm::RegisterHotKeys()
{
    if (!platform_.hotKeys)
        return;
    // A key may still be posted when the window is gone; then it finds no one.
    platform_.hotKeys->onHotKey = [form = QPointer<TVelmorinQuinletMainForm>(this)](int id) {
        if (form)
            form->WMHotKey(id);
    };
    platform_.hotKeys->onUnavailable = [form = QPointer<TVelmorinQuinletMainForm>(this)] {
        if (form)
            form->HotKeysUnavailable();
    };
    if (!platform_.hotKeys->Available()) {
        HotKeysUnavailable();
        return;
    }
    for (const HotKeyRow& row : HotKeyTable) {
        platform_.hotKeys->Describe(row.id, UIText(row.hint));
        if (!platform_.hotKeys->Register(row.id, HotKeyModifiers, row.virtualKey))
            qCWarning(lcHotKeys) << "cannot grab the global key" << char(row.virtualKey)
                                 << "with modifiers" << HotKeyModifiers;
    }
}

// The media keys take no modifiers, so the Options leave them alone.
void TVelmorinQuinletMainForm::RegisterMediaKeys()
{
    if (!platform_.hotKeys || !platform_.hotKeys->Available())
        return;
    // A desktop that owns the media keys sends them through the media controls instead.
    for (const MediaKeyRow& row : MediaKeyTable)
        if (!platform_.hotKeys->Register(row.id, 0, row.virtualKey))
            qCWarning(lcHotKeys) << "cannot grab the media key" << row.virtualKey;
}

void TVelmorinQuinletMainForm::UnregisterMediaKeys()
{
    if (!platform_.hotKeys)
        return;
    for (const MediaKeyRow& row : MediaKeyTable)
        platform_.hotKeys->Unregister(row.id);
}

// Said once a run, in the words of the Options' key group: the keys the user set there do
// nothing outside this window in this session.
void TVelmorinQuinletMainForm::HotKeysUnavailable()
{
    if (toldNoHotKeys_)
        return;
    toldNoHotKeys_ = true;
    qCWarning(lcHotKeys) << "this session offers no system-wide keys";
    // Known at start, it waits for the event loop: the window is on screen before the box.
    Later(this, [this] {
        Boxes().Show(BoxKind::Warning, this, MsgQ(kMsgTitle),
                     UITextQ(NoHotKeysGroup) +
                         QStringLiteral(": system-wide keys are not available in this "
                                        "session. The buttons, the tray icon and the "
                                        "desktop's media controls still work."));
    });
}

void TVelmorinQuinletMainForm::UnregisterHotKeys()
{
    if (!platform_.hotKeys)
        return;
    for (const HotKeyRow& row : HotKeyTable)
        platform_.hotKeys->Unregister(row.id);
}

void TVelmorinQuinletMainForm::WMHotKey(int id)
{
    for (const MediaKeyRow& row : MediaKeyTable)
        if (row.id == id && mediaControls_)
            return (mediaControls_.get()->*row.command)();
    if (id < HotKeyTable[0].id || id > HotKeyTable[std::size(HotKeyTable) - 1].id)
        return;
    const HotKeyRow& row = HotKeyTable[id - HotKeyTable[0].id];
    const bool enabled =
        row.condition == ResortCondition
            ? ResortButton->isEnabled()
            : (MediaPlayer->EnabledButtons & Bit(TMPBtnType(row.condition))) != 0;
    if (enabled)
        Guard([&] { (this->*row.handler)(); });
}
