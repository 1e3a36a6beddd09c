// The hand-off: a second start gives its playlist to the running instance and ends.
#include "player/MainForm.h"

#include "core/Guard.h"
#include "core/InitUnit.h"
#include "core/PlaylistFile.h"
#include "core/HandOff.h"

#include <QTimer>

#include <algorithm>

static void ShowHandOffError()
{
    Boxes().Show(BoxKind::Critical, nullptr, MsgQ(kMsgTitle), MsgQ(kMsgCannotReachInstance));
}

void TVelmorinQuinletMainForm::FindRunningInstance()
{
    InstanceFound = false;
    HandOff* handOff = platform_.handOff;
    if (!handOff || !handOff->FindRunningInstance())
        return;
    InstanceFound = true;
    const auto path = std::find_if(arguments_.begin(), arguments_.end(),
                                   [](const std::string& a) { return !IsMinimizeSwitch(a); });
    if (path != arguments_.end() && !handOff->SendPath(*path))
        ShowHandOffError();
    handOff->RequestForeground();
}

void TVelmorinQuinletMainForm::CreateHandOff()
{
    HandOffMapping = nullptr;
    HandOff* handOff = platform_.handOff;
    if (!handOff)
        return;
    const bool listening = handOff->Listen(
        [this](const std::string& path) { Guard([&] { WMLoadPlaylist(path); }); },
        [this] {
            // The window manager lets a window take the focus it asks for itself, not one
            // that another process hands it; a hidden or minimized window stays as it is.
            if (isVisible() && !isMinimized()) {
                raise();
                activateWindow();
            }
        });
    if (listening) {
        HandOffMapping = handOff;
    } else if (const std::string trouble = handOff->Trouble(); !trouble.empty()) {
        // No instance can be behind an endpoint that is not ours: this start runs as the
        // first, and only the log says why later starts will not reach it.
        qWarning("%s", trouble.c_str());
    } else {
        ShowHandOffError();
    }
}

void TVelmorinQuinletMainForm::WMLoadPlaylist(const std::string& path)
{
    if (!HandOffMapping)
        return;
    ReplacePlaylist(ReadPlaylistOrNone(path), 0, Prepare::Open, true);
}

void TVelmorinQuinletMainForm::ReleaseHandOff()
{
    if (!HandOffMapping)
        return;
    HandOffMapping->Release();
    HandOffMapping = nullptr;
}
