// The hand-off: a second start gives its playlist or media files to the running instance and
// ends.
#include "player/MainForm.h"

#include "core/Guard.h"
#include "core/InitUnit.h"
#include "core/PlaylistFile.h"
#include "core/HandOff.h"

#include <QTimer>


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
    const StringList paths = HandedPaths(startArguments_);
    if (!paths.empty() && !handOff->SendPaths(paths))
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
        [this](const StringList& paths) { Guard([&] { WMLoadPaths(paths); }); },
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

void TVelmorinQuinletMainForm::WMLoadPaths(const StringList& paths)
{
    if (!HandOffMapping)
        return;
    const StartArguments arguments = ParseStartArguments(paths);
    if (LoadArguments(arguments, true) && !arguments.HasPlaylist())
        PlayButtonClick();
}

bool TVelmorinQuinletMainForm::LoadArguments(const StartArguments& arguments, bool measure)
{
    if (arguments.HasPlaylist()) {
        ReplacePlaylist(ReadPlaylistOrNone(arguments.playlists.back()), 0, Prepare::Open, measure);
        return true;
    }
    if (arguments.media.empty())
        return false;
    // Opened first and played by the caller, as a list from the media controls is.
    ReplacePlaylist(MediaEntries(arguments.media), 0, Prepare::Open, measure);
    return true;
}

void TVelmorinQuinletMainForm::ReleaseHandOff()
{
    if (!HandOffMapping)
        return;
    HandOffMapping->Release();
    HandOffMapping = nullptr;
}
