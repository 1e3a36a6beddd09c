/*
 * Checks what the main form reads from its settings store at start and what it writes back at
 * exit. The usual path is StoreText to lay down a store, Start to build the form from it, Exit to
 * save, and then a look at the store through a separate reader or at the raw file. Settings such
 * as HotKeyModifiers and CheckExt are read outside the form, so some tests preset them before
 * Start. The later tests make saving fail, by a file-size limit or by a file standing where the
 * folder belongs, and check what the user is asked and what stays on disk.
 */
#include "support/MainFormFixture.h"

#include <QComboBox>

#include <deque>
#include <filesystem>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Both headers end with a line end, so value lines can be appended directly; a test that uses both
// puts a blank line between the sections.
const std::string SettingsSection = "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings]\n";
const std::string FilesSection = "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Files]\n";

// The helpers read through a TRegIniFile of their own and not from the form's lists, so they show
// what was really saved.
class MainFormStore : public MainFormFixture {
protected:
    // The saved playlist as the store holds it: value name, "=", path, backspace, caption.
    StringList SavedFiles()
    {
        TRegIniFile ini(store, SettingsKey);
        StringList lines;
        ini.ReadSectionValues("Files", lines);
        return lines;
    }
    std::string Setting(const std::string& name)
    {
        TRegIniFile ini(store, SettingsKey);
        // The fallback text tells a missing value from one that is stored but empty.
        return ini.ReadString("Settings", name, "(none)");
    }
    // Builds the Files section with a media file for each entry: entry 0 becomes "0"="<path of
    // 0.wav>\bE0". The \b goes into the text as two characters, which the store reads as the
    // backspace between path and caption.
    std::string FilesText(size_t count)
    {
        std::string text = FilesSection;
        for (size_t i = 0; i < count; ++i)
            text += "\"" + std::to_string(i) + "\"=\"" + Media(std::to_string(i) + ".wav") +
                    "\\bE" + std::to_string(i) + "\"\n";
        return text;
    }
};

TEST_F(MainFormStore, FirstStartUsesTheDefaultsAndExitWritesSixSettings)
{
    auto& f = Start();
    EXPECT_TRUE(f.FileList.empty());
    EXPECT_EQ(f.FileNumber, 0);
    EXPECT_EQ(HotKeyModifiers, 6);
    EXPECT_TRUE(CheckExt);
    EXPECT_FALSE(CalcTime);
    EXPECT_TRUE(HideWindow);
    EXPECT_TRUE(ShowIcon);
    EXPECT_FALSE(FileExists(StoreFile()));  // reading writes nothing
    Exit();
    const std::pair<const char*, const char*> expected[] = {
        {"File Number", "0"}, {"Hot Keys", "6"},   {"CheckExt", "1"},
        {"CalcTime", "0"},    {"HideWindow", "1"}, {"ShowIcon", "1"}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(Setting(name), value) << name;
    // An empty playlist leaves no Files key at all, rather than a key without values.
    Registry::Block block(store);
    EXPECT_EQ(block.Data().FindKey("HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Files"),
              nullptr);
}

TEST_F(MainFormStore, StoredFileNumberIsRangeChecked)
{
    // A stored number counts if it is at least 0 and below the number of entries; otherwise the
    // first entry is current. So "3" fails with 2 entries and also with 3, where the last index is
    // 2. "0x1" and "$2" are read as hexadecimal, and "two", which is no number, gives 0.
    const struct {
        const char* stored;
        size_t entries;
        int32_t current;
    } cases[] = {{"3", 2, 0},   {"-1", 2, 0}, {"0x1", 3, 1}, {"two", 3, 0}, {"2", 3, 2},
                 {"$2", 3, 2},  {"3", 3, 0},  {"1", 1, 0}};
    for (const auto& c : cases) {
        StoreText(SettingsSection + "\"File Number\"=\"" + c.stored + "\"\n\n" + FilesText(c.entries));
        auto& f = Start();
        EXPECT_EQ(f.FileList.size(), c.entries) << c.stored;
        EXPECT_EQ(f.FileNumber, c.current) << c.stored;
        EXPECT_EQ(f.FileBox->currentIndex(), c.current) << c.stored;
    }
}

TEST_F(MainFormStore, StoredBooleansAndHotKeys)
{
    const struct {
        const char* checkExt;
        bool expected;
    } cases[] = {{"0", false}, {"2", true}, {"text", true}, {"1", true}};
    for (const auto& c : cases) {
        StoreText(SettingsSection + "\"Hot Keys\"=\"3\"\n\"CheckExt\"=\"" + c.checkExt +
                  "\"\n\"CalcTime\"=\"1\"\n\"HideWindow\"=\"0\"\n\"ShowIcon\"=\"0\"\n");
        // Preset to the opposite of what is expected, so a start that left the flag alone would
        // fail. Of the four stored texts just "0" gives false; "text" is no number and still gives
        // true.
        CheckExt = !c.expected;
        Start();
        EXPECT_EQ(CheckExt, c.expected) << c.checkExt;
        EXPECT_EQ(HotKeyModifiers, 3);
        EXPECT_TRUE(CalcTime);
        EXPECT_FALSE(HideWindow);
        EXPECT_FALSE(ShowIcon);
    }
}

TEST_F(MainFormStore, HotKeysAsDwordLeavesEveryDefaultAndIsWrittenBackAsText)
{
    StoreText(SettingsSection + "\"Hot Keys\"=dword:00000003\n\"CheckExt\"=\"0\"\n\"CalcTime\"=\"1\"\n");
    Start();
    // One value of the wrong type costs the other settings too: the stored "0" for CheckExt and
    // "1" for CalcTime are valid text, yet the defaults stand. Exit then writes those defaults
    // over the stored values.
    EXPECT_EQ(HotKeyModifiers, 6);
    EXPECT_TRUE(CheckExt);
    EXPECT_FALSE(CalcTime);
    Exit();
    EXPECT_EQ(Setting("Hot Keys"), "6");
    EXPECT_EQ(Setting("CheckExt"), "1");
}

TEST_F(MainFormStore, FileNumberOfTheWrongTypeKeepsThePlaylist)
{
    StoreText(SettingsSection + "\"File Number\"=dword:00000001\n\n" + FilesText(3));
    auto& f = Start();
    // Here the wrong type costs no more than the number itself, which falls back to 0. The three
    // entries are still loaded, and still there after the save.
    EXPECT_EQ(f.FileList.size(), 3u);
    EXPECT_EQ(f.FileNumber, 0);
    Exit();
    EXPECT_EQ(SavedFiles().size(), 3u);
    EXPECT_EQ(Setting("File Number"), "0");
}

TEST_F(MainFormStore, EmptyValuesGiveNoEntry)
{
    StoreText(FilesSection + "\"0\"=\"/a\\bA\"\n\"1\"=\"\"\n\"2\"=\"/c\\bC\"\n");
    auto& f = Start();
    // The empty value is skipped and "/c" moves up to index 1. This differs from a playlist file,
    // where a blank line does make an entry.
    EXPECT_EQ(f.FileList, (StringList{"/a", "/c"}));
}

TEST_F(MainFormStore, CommandLinePlaylistReplacesTheSavedOne)
{
    StoreText(SettingsSection + "\"File Number\"=\"2\"\n\n" + FilesText(3));
    const std::string x = Media("x.wav");
    auto& f = Start({PlaylistFile({{x, "X"}, {Media("y.wav"), "Y"}})});
    EXPECT_EQ(f.FileNumber, 0);
    EXPECT_EQ(f.CaptionList, (StringList{"X", "Y"}));
    // Moves to the second entry so that the number saved at exit is neither the stored 2 nor the
    // starting 0.
    f.NextButtonClick();
    Exit();
    // The saved list had three entries and the new one has two, so the save must also remove the
    // old value 2.
    EXPECT_EQ(SavedFiles(), (StringList{"0=" + x + "\bX", "1=" + dir.File("media/y.wav") + "\bY"}));
    EXPECT_EQ(Setting("File Number"), "1");
}

TEST_F(MainFormStore, TwelveEntriesThenFiveLeaveExactlyFive)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 12; ++i)
        entries.emplace_back(Media(std::to_string(i) + ".mid"), "E" + std::to_string(i));
    Start({PlaylistFile(entries)});
    Exit();
    EXPECT_EQ(SavedFiles().size(), 12u);
    // The shorter list has to clear the values 5 to 11 left by the first save; if they stayed, the
    // next start would bring them back as entries.
    entries.resize(5);
    Start({PlaylistFile(entries, "five.qnl")});
    Exit();
    const StringList saved = SavedFiles();
    ASSERT_EQ(saved.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(saved[i], std::to_string(i) + "=" + entries[i].first + "\b" + entries[i].second);
    // And the next start restores them.
    auto& f = Start();
    EXPECT_EQ(f.CaptionList, (StringList{"E0", "E1", "E2", "E3", "E4"}));
}

TEST_F(MainFormStore, FailedWriteLeavesTheSavedStoreIntact)
{
    StoreText(SettingsSection + "\"File Number\"=\"1\"\n\n" + FilesText(2));
    const std::string before = ReadAll(StoreFile());
    auto& f = Start();
    // 20000 paths of 200 bytes make 4,000,000 bytes, far above the limit of 65536 set below, so
    // the save cannot fit.
    f.FileList.assign(20000, std::string(200, 'p'));
    f.CaptionList.assign(20000, "c");
    // A file-size limit makes the write fail half-way, also for root.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered, since a process without privileges could not raise the hard
    // one again. Going over the limit raises SIGXFSZ, which would end the test program; with the
    // signal ignored the write returns an error instead.
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    Exit();
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(ReadAll(StoreFile()), before);
}

// A file where the store's folder belongs: no one can write the store, root included.
class MainFormBlockedStore : public MainFormStore {
protected:
    void Block() { dir.Write("config", "a file, not a folder"); }
    void Unblock() { std::filesystem::remove(dir.File("config")); }
    TVelmorinQuinletMainForm& StartWithAList()
    {
        // The store cannot supply a list while its folder is blocked, so the two entries come from
        // a playlist file.
        Block();
        return Start({PlaylistFile({{Media("0.wav"), "E0"}, {Media("1.wav"), "E1"}})});
    }
    // Every box is about the failed save, names the folder and why, and offers the two ways.
    void ExpectSaveBoxes(size_t count)
    {
        // The loop below indexes the recorded boxes up to count, so a wrong number of them has to
        // end the helper here.
        ASSERT_EQ(errors.texts.size(), count);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_TRUE(errors.texts[i].startsWith(MsgQ(kMsgSaveFailed))) << errors.texts[i].toStdString();
            EXPECT_TRUE(errors.texts[i].contains(QString::fromStdString(dir.File("config")))) << errors.texts[i].toStdString();
            EXPECT_TRUE(errors.texts[i].contains("Not a directory")) << errors.texts[i].toStdString();
            EXPECT_EQ(errors.choices.value(int(i)), MsgQ(kMsgSaveRetry) + "|" + MsgQ(kMsgSaveDiscard));
            EXPECT_EQ(errors.kinds[i], BoxKind::Critical);
        }
    }
};

TEST_F(MainFormBlockedStore, ExitThatCannotSaveAsksToTryAgainOrToQuitWithoutSaving)
{
    // Each answer belongs to one box: true tries again, false quits without saving. In the last
    // case the first retry still meets the blocked folder and brings up the second box; the folder
    // is mended while that one is shown, so the second retry saves.
    const struct {
        const char* what;
        std::deque<bool> answers;
        size_t unblockAtBox;  // the folder is mended while this box is shown; 0: never
        size_t boxes;
        bool saved;
    } cases[] = {
        {"quit without saving", {false}, 0, 1, false},
        {"try again, fail again, then quit", {true, false}, 0, 2, false},
        {"try again once the folder is mended", {true}, 1, 1, true},
        {"mended at the second box", {true, true}, 2, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& f = StartWithAList();
        // The records are cleared once the form is up, so the counts cover this case's exit alone.
        errors.texts.clear();
        errors.choices.clear();
        errors.kinds.clear();
        errors.retries = c.answers;
        errors.onShow = [&](const QString&, const QString&) {
            // The box on show is already among the texts, so their number is its place counted
            // from 1. That is why 0 in the table matches no box.
            if (size_t(errors.texts.size()) == c.unblockAtBox)
                Unblock();
        };
        f.ExitItemClick();
        errors.onShow = nullptr;
        ExpectSaveBoxes(c.boxes);
        EXPECT_EQ(f.ExitStatus(), 0) << "the user chose";
        // The end of the program neither asks again nor writes again.
        Exit();
        EXPECT_EQ(size_t(errors.texts.size()), c.boxes);
        if (c.saved) {
            EXPECT_EQ(SavedFiles(), (StringList{"0=" + Media("0.wav") + "\bE0", "1=" + Media("1.wav") + "\bE1"}));
            // The successful save made a folder here; it must go before the next case can put its
            // blocking file under the same name.
            std::filesystem::remove_all(dir.File("config"));
        } else {
            EXPECT_EQ(ReadAll(dir.File("config")), "a file, not a folder");
            Unblock();
        }
    }
}

// A signal (a kill, a logout) has no one to ask: the reason goes to stderr and the status
// fails, also when it comes while the box asks.
TEST_F(MainFormBlockedStore, ASignalThatCannotSaveFailsOnStderrWithoutABox)
{
    for (const bool boxShown : {false, true}) {
        SCOPED_TRACE(boxShown ? "while the box asks" : "from the start");
        auto& f = StartWithAList();
        errors.texts.clear();
        errors.choices.clear();
        errors.kinds.clear();
        // Three retries are on offer, yet one box at most may appear: once the signal has ended
        // the program, the answer to the open box must not lead to another.
        errors.retries = {true, true, true};
        // Delivers the signal's end while the box is still open, inside the call to ExitItemClick.
        errors.onShow = [&](const QString&, const QString&) { f.EndUnasked(); };
        testing::internal::CaptureStderr();
        if (boxShown)
            f.ExitItemClick();
        else
            f.EndUnasked();
        const std::string stderrText = testing::internal::GetCapturedStderr();
        errors.onShow = nullptr;
        EXPECT_EQ(size_t(errors.texts.size()), boxShown ? 1u : 0u);
        EXPECT_NE(f.ExitStatus(), 0);
        EXPECT_NE(stderrText.find(Msg(kMsgSaveFailed)), std::string::npos) << stderrText;
        EXPECT_NE(stderrText.find(dir.File("config") + "\": Not a directory"), std::string::npos) << stderrText;
        Exit();
        EXPECT_EQ(ReadAll(dir.File("config")), "a file, not a folder");
        Unblock();
    }
}

TEST_F(MainFormStore, UnreadableStoreStartsOnDefaultsAndIsKeptAside)
{
    dir.Write("config/quinlet.reg", "this is not a store\n[broken");
    HotKeyModifiers = 6;
    auto& f = Start();
    EXPECT_TRUE(f.FileList.empty());
    // The file is kept byte for byte under a second name, which leaves the old name free for the
    // new store that Exit writes.
    EXPECT_EQ(ReadAll(StoreFile() + ".bad"), "this is not a store\n[broken");
    Exit();
    EXPECT_EQ(Setting("Hot Keys"), "6");
}

} // namespace

namespace {

TEST_F(MainFormStore, EntriesWithLineEndsSurviveTheStoreWhole)
{
    // Legal file names that a playlist file cannot carry; the store keeps them as they are.
    const StringList files = {Media("two\nlines.wav"), Media("cr\r.wav"), Media("plain.wav")};
    // Path and caption are joined by a backspace, and the second caption holds one of its own.
    // Reading it back whole means cutting at the first backspace: the rest, "Back\bspace", is the
    // caption.
    const StringList captions = {"Two\nLines", "Back\bspace", "Plain"};
    auto& f = Start();
    f.FileList = files;
    f.CaptionList = captions;
    Exit();
    // A second start reads the entries from the store, so the comparison covers both writing and
    // reading.
    auto& again = Start();
    EXPECT_EQ(again.FileList, files);
    EXPECT_EQ(again.CaptionList, captions);
}

}  // namespace
