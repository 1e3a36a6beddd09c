// The eight system-wide keys that drive playback from any program, and the media keys.
#include "player/MainForm.h"

#include "core/Guard.h"
#include "core/HotKeys.h"
#include "core/InitUnit.h"
#include "core/Log.h"
#include "core/MediaControls.h"
#include "core/MessageBoxes.h"
#include "core/Registry.h"
#include "core/Settings.h"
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
    platform_.hotKeys->onFewerGranted = [form = QPointer<TVelmorinQuinletMainForm>(this)](
                                            size_t granted, size_t asked) {
        if (form)
            form->HotKeysFewerGranted(granted, asked);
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

// In the words of the Options' key group: the keys the user set there do nothing outside
// this window in this session. A session without them stays so, so it is said once.
void TVelmorinQuinletMainForm::HotKeysUnavailable()
{
    if (toldNoHotKeys_)
        return;
    toldNoHotKeys_ = true;
    qCWarning(lcHotKeys) << "this session offers no system-wide keys";
    TellOnce("NoSystemKeys", UITextQ(NoHotKeysGroup) + QStringLiteral(": ") + MsgQ(kMsgNoSystemKeys));
}

void TVelmorinQuinletMainForm::HotKeysFewerGranted(size_t granted, size_t asked)
{
    if (toldFewerHotKeys_)
        return;
    toldFewerHotKeys_ = true;
    TellOnce("FewerSystemKeys", UITextQ(NoHotKeysGroup) + QStringLiteral(": ") +
                                    MsgQ(kMsgFewerSystemKeys).arg(granted).arg(asked));
}

void TVelmorinQuinletMainForm::TellOnce(const char* notice, const QString& text)
{
    if (platform_.userStore) {
        // Remembered at once: a run that ends without saving has told the user all the same.
        try {
            TRegIniFile ini(*platform_.userStore, SettingsKey);
            if (ini.ReadBool(NoticesSection, notice, false))
                return;
            ini.WriteBool(NoticesSection, notice, true);
            ini.UpdateFile();
        } catch (const std::exception& e) {
            qCWarning(lcStore) << "a notice given is not remembered:" << e.what();
        }
    }
    // Known at start, it waits for the event loop: the window is on screen before the box.
    Later(this, [this, text] { Boxes().Tell(BoxKind::Warning, this, MsgQ(kMsgTitle), text); });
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
