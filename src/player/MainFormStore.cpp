// The settings and the playlist in the per-user store: read at start, written at exit.
#include "player/MainForm.h"

#include "core/InitUnit.h"
#include "core/Log.h"
#include "core/MessageBoxes.h"
#include "core/PlaylistFile.h"
#include "core/Registry.h"

#include <QApplication>

#include <cstdio>

std::vector<PlaylistEntry> TVelmorinQuinletMainForm::ReadStoredPlaylist(int32_t& point)
{
    StringList lines;
    point = 0;
    if (!platform_.userStore)
        return {};
    try {
        TRegIniFile ini(*platform_.userStore, SettingsKey);
        // A current entry of the wrong type costs the entry index, not the playlist.
        try {
            FileNumber = ini.ReadInteger("Settings", "File Number", 0);
        } catch (const std::exception&) {
            FileNumber = 0;
        }
        // A store written before the position was kept starts the entry at 0.
        try {
            point = ini.ReadInteger(ResumeSection, "Position", 0);
        } catch (const std::exception&) {
            point = 0;
        }
        try {
            ini.ReadSectionTexts("Files", lines);
        } catch (const std::exception&) {
            lines.clear();
        }
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "stored playlist not read:" << e.what();
        lines.clear();
    }
    if (FileNumber < 0 || FileNumber > int32_t(lines.size()) - 1) {
        FileNumber = 0;
        point = 0;
    }
    return EntriesOf(lines);
}

// Where the current entry stands: its point while it plays, else its start point.
int32_t TVelmorinQuinletMainForm::CurrentPoint() const
{
    // An entry that cannot play, or a stream, has no point to come back to.
    if (FileList.empty() || CurrentIsStream() || !(MediaPlayer->EnabledButtons & Bit(btStep)))
        return 0;
    const bool moving = PlayState == psPlaying && DeviceHoldsEntry();
    const int32_t point = moving ? MediaPlayer->Position() : SavedPosition;
    return std::max(point, 0);
}

void TVelmorinQuinletMainForm::ReadSettings()
{
    if (!platform_.userStore)
        return;
    // The block ends at its first error; what was read before it stays.
    try {
        TRegIniFile ini(*platform_.userStore, SettingsKey);
        HotKeyModifiers = ini.ReadInteger("Settings", "Hot Keys", HotKeyModifiers);
        CheckExt = ini.ReadBool("Settings", "CheckExt", true);
        CalcTime = ini.ReadBool("Settings", "CalcTime", false);
        HideWindow = ini.ReadBool("Settings", "HideWindow", true);
        ShowIcon = ini.ReadBool("Settings", "ShowIcon", true);
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "settings read stopped:" << e.what();
    }
    // A section of their own: a store written before them still reads as before.
    try {
        TRegIniFile ini(*platform_.userStore, SettingsKey);
        TitlesFromTags = ini.ReadBool(PlaybackSection, "TitlesFromTags", true);
        ReplayGain = ReplayGainFromWord(ini.ReadString(PlaybackSection, "ReplayGain", "track"));
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "playback settings read stopped:" << e.what();
    }
    try {
        TRegIniFile ini(*platform_.userStore, SettingsKey);
        Repeat = RepeatFromWord(ini.ReadString(ModesSection, "Repeat", "list"));
        SkipUnplayable = ini.ReadBool(ModesSection, "SkipUnplayable", false);
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "repeat and skip settings read stopped:" << e.what();
    }
    ShowPlaybackSettings();
    ShowModes();
}

void TVelmorinQuinletMainForm::WriteSettings()
{
    if (!platform_.userStore)
        return;
    StringList lines;
    lines.reserve(FileList.size());
    for (size_t i = 0; i < FileList.size(); ++i)
        lines.push_back(JoinEntry(FileList[i], i < CaptionList.size() ? CaptionList[i] : ""));
    // The whole block reaches the disk at once or not at all.
    TRegIniFile ini(*platform_.userStore, SettingsKey);
    ini.WriteInteger("Settings", "File Number", FileNumber);
    ini.WriteInteger("Settings", "Hot Keys", HotKeyModifiers);
    ini.WriteBool("Settings", "CheckExt", CheckExt);
    ini.WriteBool("Settings", "CalcTime", CalcTime);
    ini.WriteBool("Settings", "HideWindow", HideWindow);
    ini.WriteBool("Settings", "ShowIcon", ShowIcon);
    ini.WriteBool(PlaybackSection, "TitlesFromTags", TitlesFromTags);
    ini.WriteString(PlaybackSection, "ReplayGain", ReplayGainWord(ReplayGain));
    ini.WriteString(ModesSection, "Repeat", RepeatWord(Repeat));
    ini.WriteBool(ModesSection, "SkipUnplayable", SkipUnplayable);
    ini.WriteInteger(ResumeSection, "Position", CurrentPoint());
    ini.EraseSection("Files");
    for (size_t i = 0; i < lines.size(); ++i)
        ini.WriteString("Files", std::to_string(i), lines[i]);
    ini.UpdateFile();
}

void TVelmorinQuinletMainForm::SaveAtExit()
{
    if (savedAtExit_ || savingAtExit_ || InstanceFound)
        return;
    savingAtExit_ = true;
    for (;;) {
        try {
            WriteSettings();
            break;
        } catch (const std::exception& e) {
            qCWarning(lcStore) << "settings and playlist not saved:" << e.what();
            const QString text = MsgQ(kMsgSaveFailed) + "\n\n" + DisplayText(e.what());
            if (askAtExit_ &&
                Boxes().AskRetry(this, MsgQ(0), text, MsgQ(kMsgSaveRetry), MsgQ(kMsgSaveDiscard)) &&
                askAtExit_)
                continue;
            // No one chose to lose the list: whoever ended the program learns that it is lost.
            if (!askAtExit_) {
                std::fprintf(stderr, "quinlet: %s %s\n", Msg(kMsgSaveFailed).c_str(), e.what());
                std::fflush(stderr);
                exitStatus_ = 1;
            }
            break;
        }
    }
    savingAtExit_ = false;
    savedAtExit_ = true;
}

void TVelmorinQuinletMainForm::EndUnasked()
{
    askAtExit_ = false;
    // A box already asking about a failed save gives way: its loop sees that no one asks now.
    if (savingAtExit_) {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
        return;
    }
    close();
}
