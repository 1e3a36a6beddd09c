// The eight system-wide keys that drive playback from any program.
#include "player/MainForm.h"

#include "core/Guard.h"
#include "core/HotKeys.h"
#include "core/Log.h"

#include <QPointer>
#include <QToolButton>

#include <iterator>

namespace {

using Handler = void (TVelmorinQuinletMainForm::*)();

// A button the key needs enabled, or none for the Randomize button's own state.
constexpr int ResortCondition = -1;

struct HotKeyRow {
    int id;
    int virtualKey;
    Handler handler;
    int condition;  // a TMPBtnType, or ResortCondition
};

using F = TVelmorinQuinletMainForm;
constexpr HotKeyRow HotKeyTable[] = {
    {100, 'P', &F::PlayButtonClick, btPlay},   {101, 'O', &F::PauseButtonClick, btPause},
    {102, 'S', &F::StopButtonClick, btStop},   {103, 'E', &F::PrevButtonClick, btPrev},
    {104, 'N', &F::NextButtonClick, btNext},   {105, 'B', &F::BackButtonClick, btBack},
    {106, 'F', &F::StepButtonClick, btStep},   {107, 'R', &F::ResortButtonClick, ResortCondition},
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
    for (const HotKeyRow& row : HotKeyTable)
        if (!platform_.hotKeys->Register(row.id, HotKeyModifiers, row.virtualKey))
            qCWarning(lcHotKeys) << "cannot grab the global key" << char(row.virtualKey)
                                 << "with modifiers" << HotKeyModifiers;
}

void TVelmorinQuinletMainForm::UnregisterHotKeys()
{
    if (!platform_.hotKeys)
        return;
    for (int id = 100; id <= 107; ++id)
        platform_.hotKeys->Unregister(id);
}

void TVelmorinQuinletMainForm::WMHotKey(int id)
{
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
