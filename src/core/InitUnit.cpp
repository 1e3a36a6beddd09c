/*
 * Fills two global text lists from a catalogue file split into lines, and answers lookups by
 * number from them. LoadCatalogue picks the file; LoadCatalogueFrom checks its first line and
 * shares the other lines out. Lookups return references into the lists, so loading again
 * invalidates references held from before. A failed load sets CatalogueFailed and leaves both
 * lists empty.
 */
#include "core/InitUnit.h"

#include "core/CataloguePath.h"
#include "core/Files.h"
#include "core/MessageBoxes.h"

StringList UITexts;
StringList Messages;
bool CatalogueFailed = false;
std::string RootCaption = "My Computer";

// The loader's texts are fixed English: without a catalogue there is nothing to translate them.
static void ShowCatalogueFailure(const char* text)
{
    // The caption is a literal because both lists are already cleared here, so Msg(kMsgTitle)
    // would be empty.
    Boxes().Show(BoxKind::Critical, nullptr, QStringLiteral("Quinlet"), QString::fromUtf8(text));
}

static const std::string& At(const StringList& list, size_t n)
{
    // Static, so the reference returned for a number past the end stays valid.
    static const std::string empty;
    return n < list.size() ? list[n] : empty;
}

const std::string& BuiltInMessage(size_t n)
{
    static const StringList english = {
        "The playlist and the settings cannot be saved.",
        "&Try Again",
        "&Quit Without Saving",
        "A part of Quinlet cannot be loaded, so some files cannot be played:",
        "the file is missing",
        "the file is not a module of this program",
        "the file belongs to another version of Quinlet",
        "Pla&yback",
        "&Titles from Tags",
        "Replay &Gain",
        "By &Track",
        "By &Album",
        "O&ff",
        "Entries without a caption of their own show the title from the file's tags",
        "Levels the volume by the replay gain in the files' tags",
        "system-wide keys are not available in this session. The buttons, the tray icon and "
        "the desktop's media controls still work.",
        "the desktop grants %1 of the %2 system-wide keys; the others work only in this window. "
        "The desktop's settings for global shortcuts can give them keys.",
        "Position in File",
        "Left Channel Volume",
        "Right Channel Volume",
        "Volume of Both Channels",
        "Folders and Playlists",
        "Files",
        "Playlist",
        "File Types",
        "Remove Missing Files",
        "Remove Duplicates",
        "&Jump to File...",
        "Part of a caption, title or file name",
        "Stop &After This Entry",
        "&Repeat",
        "Repeat the &List",
        "Repeat This &Entry",
        "&Stop at the End of the List",
        "Skip entries that cannot be played",
    };
    // This checks the enum alone: a new text must also stand at its message's position in the list
    // above.
    static_assert(kMsgEndOfNew - kMsgSaveFailed == 35, "one English text for each new message");
    static const std::string empty;
    // Message 18 reads english[2], "&Quit Without Saving"; numbers below 16 have no built-in text.
    return n >= kMsgSaveFailed && n < kMsgEndOfNew ? english[n - kMsgSaveFailed] : empty;
}

const std::string& UIText(size_t n) { return At(UITexts, n); }
// Only a number past the end falls back; a line that is present but empty stays empty.
const std::string& Msg(size_t n) { return n < Messages.size() ? Messages[n] : BuiltInMessage(n); }
QString UITextQ(size_t n) { return DisplayText(UIText(n)); }
QString MsgQ(size_t n) { return DisplayText(Msg(n)); }

void LoadCatalogueFrom(const std::string& fileName)
{
    CatalogueFailed = false;
    UITexts.clear();
    Messages.clear();
    const auto bytes = ReadFileBytes(fileName);
    if (!bytes) {
        CatalogueFailed = true;
        ShowCatalogueFailure("Error reading Quinlet.msg. Program aborted");
        return;
    }
    const StringList lines = SplitLines(*bytes);
    if (lines.empty() || lines[0] != "1.4") {
        CatalogueFailed = true;
        ShowCatalogueFailure("Incompatiable version of Quinlet.msg. Program aborted");
        return;
    }
    // A short catalogue leaves the missing texts empty rather than failing.
    for (size_t n = 0; n <= 75; ++n)
        UITexts.push_back(At(lines, n));
    // The title is at index 1, apart from the other messages, and stays in UITexts as well.
    Messages.push_back(At(lines, 1));
    // Line index n becomes message n - 76: index 77 gives message 1, and 92 lines end at message
    // 15, so Msg(16) turns to the built-in English.
    for (size_t n = 77; n < lines.size(); ++n)
        Messages.push_back(lines[n]);
    // A catalogue too short for index 76 empties the caption; a failed load returns earlier and
    // keeps the previous one.
    RootCaption = At(lines, 76);
}

void LoadCatalogue()
{
    // The first file found is the one loaded: a broken one ends the start rather than
    // falling back, so its owner sees that it is wrong.
    LoadCatalogueFrom(FindCatalogue(ExecutableFolder(), CurrentCatalogueEnvironment()));
}
