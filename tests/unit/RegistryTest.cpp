// TRegIniFile and the store file on disk.
#include "core/Errors.h"
#include "core/Registry.h"
#include "support/OtherUser.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kKey = "Software\\Velmorin Soft\\Quinlet";
// The full path with its root, as the store's data expects it. TRegIniFile is given kKey without
// the root and works below HKEY_CURRENT_USER.
const std::string kSettingsPath = "HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings";

// A file that cannot be opened reads as an empty string, so tests for a missing file ask
// fs::exists instead.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The stream is a temporary and closes at the end of the statement, so the bytes are in the file
// before the next line runs. Old content is replaced, but folders are not created.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class RegistryStore : public ::testing::Test {
protected:
    std::string Folder() const { return dir_.path().toStdString(); }
    // The `quinlet` folder does not exist at first. Either the first write of the store creates it
    // or a test does so beforehand to plant a file.
    std::string StorePath() const { return Folder() + "/quinlet/quinlet.reg"; }

    // A store file holding one "Settings" value of the given type.
    void StoreSetting(const std::string& name, RegValue value)
    {
        // Goes through a block and not through TRegIniFile, whose write methods used here store
        // text. This is how the tests get numbers, binary data and strings with a NUL into a
        // store.
        Registry registry(StorePath());
        Registry::Block block(registry);
        block.Data().CreateKey(kSettingsPath).Set(name, std::move(value));
        block.Commit();
    }

    // Sorted because a directory iterator gives no fixed order. The list includes the lock file,
    // and would show a temporary file left behind by a write.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(StorePath()).parent_path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir dir_;
};

}  // namespace

TEST_F(RegistryStore, ValuesSurviveAWriteAndARead)
{
    // Texts that the file format could damage: an empty one, a control character, a line break,
    // the quote, backslash and equals sign that the format itself uses, and bytes that are not
    // valid UTF-8.
    const std::vector<std::string> texts = {"", "/m/a.wav\bA", "x\r\ny", "\"q\" \\ =", "\xff\x80"};
    {
        Registry registry(StorePath());
        TRegIniFile ini(registry, kKey);
        for (size_t i = 0; i < texts.size(); ++i)
            ini.WriteString("Files", std::to_string(i), texts[i]);
        ini.WriteInteger("Settings", "Hot Keys", -6);
        ini.WriteBool("Settings", "CheckExt", false);
        ini.UpdateFile();
    }
    // A new Registry, after the writing one is gone, so the values can only come from the file.
    Registry registry(StorePath());
    TRegIniFile ini(registry, kKey);
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(ini.ReadString("Files", std::to_string(i), "default"), texts[i]);
    EXPECT_EQ(ini.ReadString("Files", "missing", "default"), "default");
    EXPECT_EQ(ini.ReadString("Missing", "0", "default"), "default");
    // Section and value names are found regardless of case, and an integer is stored as its
    // decimal text.
    EXPECT_EQ(ini.ReadString("settings", "HOT KEYS", ""), "-6");
    EXPECT_EQ(ini.ReadInteger("Settings", "Hot Keys", 0), -6);
    EXPECT_FALSE(ini.ReadBool("Settings", "CheckExt", true));
}

TEST_F(RegistryStore, AStoreBehindASymbolicLinkIsWrittenThereAndTheLinkStays)
{
    // The store path is a link to this file. Replacing the path itself by a finished new file
    // would turn the link into an ordinary file, so the write has to go to the link's target.
    // Reading through the target's own path then proves that it arrived there.
    const std::string kept = Folder() + "/dotfiles/quinlet.reg";
    fs::create_directories(Folder() + "/dotfiles");
    fs::create_directories(fs::path(StorePath()).parent_path());
    std::ofstream(kept) << "REGEDIT4\r\n";
    fs::create_symlink(kept, StorePath());
    {
        Registry registry(StorePath());
        TRegIniFile ini(registry, kKey);
        ini.WriteString("Files", "0", "/m/a.wav");
        ini.UpdateFile();
    }
    EXPECT_TRUE(fs::is_symlink(StorePath()));
    Registry registry(kept);
    EXPECT_EQ(TRegIniFile(registry, kKey).ReadString("Files", "0", ""), "/m/a.wav");
}

TEST_F(RegistryStore, NothingReachesTheDiskWithoutUpdateFile)
{
    Registry registry(StorePath());
    {
        // The change lives in this TRegIniFile and is dropped with it. The second one, on the same
        // Registry, does not see it either.
        TRegIniFile ini(registry, kKey);
        ini.WriteString("Settings", "a", "1");
    }
    EXPECT_FALSE(fs::exists(StorePath()));
    TRegIniFile ini(registry, kKey);
    EXPECT_EQ(ini.ReadString("Settings", "a", "none"), "none");
}

TEST_F(RegistryStore, ReadIntegerFollowsTheConversionTable)
{
    // The value 77 stands for "not a number" and is the default passed below. Hexadecimal takes
    // 0x, 0X or $ and no sign, up to 0x7FFFFFFF; decimal takes one sign and the 32-bit range.
    // Blanks, fractions and overflow are refused and never cut short: 2147483647 is read,
    // 2147483648 gives the default.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"3", 3},
        {"-1", -1},
        {"0", 0},
        {"0x1", 1},
        {"0X1f", 31},
        {"0x7FFFFFFF", 2147483647},
        {"0x", 77},  // two characters: the decimal rule, which fails
        {"0x80000000", 77},
        {"0xg", 77},
        {"-0x1", 77},
        {"$1F", 31},
        {"$", 77},
        {"+5", 5},
        {"+", 77},
        {"-", 77},
        {"abc", 77},
        {"", 77},
        {" 1", 77},
        {"1 ", 77},
        {"1.5", 77},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 77},
        {"-2147483649", 77},
        {"99999999999999999999", 77},
        {"007", 7},
    };
    Registry registry(StorePath());
    TRegIniFile ini(registry, kKey);
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        ini.WriteString("Settings", "n", text);
        EXPECT_EQ(ini.ReadInteger("Settings", "n", 77), expected);
        // StrToIntStrict must leave its output alone when it fails, so the 55 has to survive each
        // refused text.
        int32_t value = 55;
        EXPECT_EQ(StrToIntStrict(text, value), expected != 77);
        EXPECT_EQ(value, expected != 77 ? expected : 55);
    }
    EXPECT_EQ(ini.ReadInteger("Settings", "missing", 77), 77);
    EXPECT_EQ(ini.ReadInteger("Missing", "n", 77), 77);
}

TEST_F(RegistryStore, ReadBoolIsReadIntegerNotZero)
{
    // Each row is the stored text, the default and the expected result. A text that is no number
    // yields the default, as "text" shows with both true and false; any number but zero is true,
    // including -1.
    const std::vector<std::tuple<std::string, bool, bool>> cases = {
        {"0", true, false}, {"1", false, true}, {"2", false, true},  {"-1", false, true},
        {"text", true, true}, {"text", false, false}, {"", true, true}, {"0x0", true, false},
    };
    Registry registry(StorePath());
    TRegIniFile ini(registry, kKey);
    for (const auto& [text, def, expected] : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        ini.WriteString("Settings", "CheckExt", text);
        EXPECT_EQ(ini.ReadBool("Settings", "CheckExt", def), expected);
    }
    EXPECT_TRUE(ini.ReadBool("Settings", "missing", true));
    EXPECT_FALSE(ini.ReadBool("Settings", "missing", false));
    ini.WriteBool("Settings", "b", true);
    EXPECT_EQ(ini.ReadString("Settings", "b", ""), "1");
    ini.WriteBool("Settings", "b", false);
    EXPECT_EQ(ini.ReadString("Settings", "b", ""), "0");
}

TEST_F(RegistryStore, ValuesOfOtherTypesRaiseOnRead)
{
    // Both values hold a 6 that could be understood, one as a number and one as bytes. Reading
    // must still raise: a wrong type is an error and not a missing value, so the default is not
    // returned.
    for (const RegValue& value : {RegValue{RegType::DWord, "", 6}, RegValue{RegType::Binary, "6", 0}}) {
        StoreSetting("Hot Keys", value);
        Registry registry(StorePath());
        TRegIniFile ini(registry, kKey);
        EXPECT_THROW(ini.ReadInteger("Settings", "Hot Keys", 1), EQuinletError);
        EXPECT_THROW(ini.ReadBool("Settings", "Hot Keys", true), EQuinletError);
        EXPECT_THROW(ini.ReadString("Settings", "Hot Keys", ""), EQuinletError);
        StringList lines;
        // One value of a wrong type is enough to make listing the whole section raise.
        EXPECT_THROW(ini.ReadSectionValues("Settings", lines), EQuinletError);
    }
}

TEST_F(RegistryStore, ExpandableStringsReadAsText)
{
    StoreSetting("File Number", RegValue{RegType::ExpandString, "0x2", 0});
    Registry registry(StorePath());
    TRegIniFile ini(registry, kKey);
    EXPECT_EQ(ini.ReadInteger("Settings", "File Number", 0), 2);
    EXPECT_EQ(ini.ReadString("Settings", "File Number", ""), "0x2");
}

TEST_F(RegistryStore, StringsAreReadUpToTheirFirstNul)
{
    // The length of 7 is needed because a string built from the literal alone would already end at
    // the NUL. So the junk really is stored, and it is the reading that cuts it off, for the
    // integer too.
    StoreSetting("Name", RegValue{RegType::String, std::string("12\0junk", 7), 0});
    Registry registry(StorePath());
    TRegIniFile ini(registry, kKey);
    EXPECT_EQ(ini.ReadString("Settings", "Name", ""), "12");
    EXPECT_EQ(ini.ReadInteger("Settings", "Name", 0), 12);
}

TEST_F(RegistryStore, ReadSectionValuesListsInWritingOrderAndSkipsEmptyTexts)
{
    Registry registry(StorePath());
    TRegIniFile ini(registry, kKey);
    ini.WriteString("Files", "1", "/b.wav\bB");
    ini.WriteString("Files", "0", "/a=b.wav\b");
    ini.WriteString("Files", "empty", "");
    ini.WriteString("Files", "nul", std::string("\0x", 2));
    ini.WriteString("Files", "10", "/c.wav");
    // Writing "1" again changes its text but not its place, so it is still listed first.
    ini.WriteString("Files", "1", "/b2.wav");
    StringList lines = {"kept"};
    ini.ReadSectionValues("Files", lines);
    // Lines are appended after what the list already held. The order is that of first writing, not
    // numeric. "nul" is missing like "empty", because its text ends at a NUL in first position.
    EXPECT_EQ(lines, (StringList{"kept", "1=/b2.wav", "0=/a=b.wav\b", "10=/c.wav"}));
    StringList none;
    ini.ReadSectionValues("Missing", none);
    EXPECT_TRUE(none.empty());
}

TEST_F(RegistryStore, EraseSectionBeforeRewritingLeavesOnlyTheNewValues)
{
    Registry registry(StorePath());
    // Erases and rewrites "Files" in one update. Without the erasing, the second save of 5 values
    // would leave 5 to 11 of the first 12 behind. The value in "Settings" is untouched by it.
    const auto save = [&](int count) {
        TRegIniFile ini(registry, kKey);
        ini.WriteString("Settings", "File Number", "0");
        ini.EraseSection("Files");
        for (int i = 0; i < count; ++i)
            ini.WriteString("Files", std::to_string(i), "/f" + std::to_string(i) + ".wav\bF");
        ini.UpdateFile();
    };
    save(12);
    save(5);
    TRegIniFile ini(registry, kKey);
    StringList lines;
    ini.ReadSectionValues("Files", lines);
    EXPECT_EQ(lines, (StringList{"0=/f0.wav\bF", "1=/f1.wav\bF", "2=/f2.wav\bF", "3=/f3.wav\bF",
                                 "4=/f4.wav\bF"}));
    EXPECT_EQ(ini.ReadString("Settings", "File Number", ""), "0");

    ini.EraseSection("Files");
    // Erasing a section again, or one that never existed, does nothing and raises nothing.
    ini.EraseSection("Files");
    ini.EraseSection("Never there");
    ini.UpdateFile();
    const std::string text = ReadBytes(StorePath());
    EXPECT_EQ(text.find("\\Files]"), std::string::npos);
    EXPECT_NE(text.find("\\Settings]"), std::string::npos);
}

TEST_F(RegistryStore, OpeningTheKeyCreatesIt)
{
    Registry registry(StorePath());
    // No value is written: opening the key is itself a change that UpdateFile saves. Each parent
    // below the root gets its own entry, while the root alone gets none.
    TRegIniFile(registry, kKey).UpdateFile();
    EXPECT_EQ(ReadBytes(StorePath()),
              "REGEDIT4\n\n"
              "[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Velmorin Soft]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet]\n\n");
}

TEST_F(RegistryStore, UnparsableFileIsMovedAsideAndReadingStartsEmpty)
{
    fs::create_directories(fs::path(StorePath()).parent_path());
    WriteBytes(StorePath() + ".bad", "an older bad file");
    // The last line lacks its closing quote. The "Hot Keys" line before it is well formed, yet the
    // read below returns the default 6 and not 12, since a file is taken whole or not at all.
    const std::string garbage = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings]\n"
                                "\"Hot Keys\"=\"12\"\n\"broken\n";
    WriteBytes(StorePath(), garbage);
    Registry registry(StorePath());
    {
        TRegIniFile ini(registry, kKey);
        EXPECT_EQ(ini.ReadInteger("Settings", "Hot Keys", 6), 6);
    }
    // Reading alone has moved the file, without any UpdateFile, and it has replaced the older .bad
    // file.
    EXPECT_FALSE(fs::exists(StorePath()));
    EXPECT_EQ(ReadBytes(StorePath() + ".bad"), garbage);

    TRegIniFile ini(registry, kKey);
    ini.WriteInteger("Settings", "Hot Keys", 3);
    ini.UpdateFile();
    // The new store is written beside the rejected file, which keeps its content for whoever wants
    // to rescue something from it.
    EXPECT_EQ(ReadBytes(StorePath() + ".bad"), garbage);
    RegistryData data;
    ASSERT_TRUE(data.Parse(ReadBytes(StorePath())));
}

TEST_F(RegistryStore, AKeyBeyondTheLimitsMakesTheFileUnparsable)
{
    // One 23 KB key of 4000 parts: before it was kept, with 4000 parent keys written back.
    std::string deep = "HKEY_CURRENT_USER\\Software";
    for (int i = 0; i < 4000; ++i)
        deep += "\\k" + std::to_string(i % 10);
    const std::string text = "REGEDIT4\n\n[" + deep + "]\n\"v\"=\"1\"\n";
    fs::create_directories(fs::path(StorePath()).parent_path());
    WriteBytes(StorePath(), text);
    Registry registry(StorePath());
    {
        TRegIniFile ini(registry, kKey);
        ini.WriteInteger("Settings", "Hot Keys", 3);
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadBytes(StorePath() + ".bad"), text);
    RegistryData data;
    ASSERT_TRUE(data.Parse(ReadBytes(StorePath())));
    // Exactly the opened key with its parents and the section just written; nothing of the deep
    // key has come over into the new store.
    EXPECT_EQ(data.KeyPaths(), (std::vector<std::string>{"HKEY_CURRENT_USER\\Software",
                                                          "HKEY_CURRENT_USER\\Software\\Velmorin Soft",
                                                          "HKEY_CURRENT_USER\\" + kKey,
                                                          "HKEY_CURRENT_USER\\" + kKey + "\\Settings"}));
}

TEST_F(RegistryStore, ReadingWritesNothing)
{
    StoreSetting("Hot Keys", RegValue{RegType::String, "6", 0});
    const std::string before = ReadBytes(StorePath());
    // Comparing bytes would miss a rewrite with the same content, which the time stamp shows. The
    // list of entries covers files created next to the store.
    const auto stamp = fs::last_write_time(StorePath());
    const std::vector<std::string> entries = FolderEntries();
    {
        Registry registry(StorePath());
        TRegIniFile ini(registry, kKey);
        ini.WriteString("Settings", "Hot Keys", "9");
        ini.EraseSection("Settings");
        StringList lines;
        ini.ReadSectionValues("Settings", lines);
        ini.ReadInteger("Settings", "Hot Keys", 0);
    }
    EXPECT_EQ(ReadBytes(StorePath()), before);
    EXPECT_EQ(fs::last_write_time(StorePath()), stamp);
    EXPECT_EQ(FolderEntries(), entries);
}

TEST_F(RegistryStore, TheFileAndItsFolderArePrivate)
{
    // With the mask at 0 the permissions checked below come from the store's own choice and not
    // from the environment. The mask belongs to the whole process, so it is put back right after
    // the write.
    const mode_t mask = ::umask(0);
    Registry registry(StorePath());
    TRegIniFile ini(registry, kKey);
    ini.WriteString("Settings", "a", "1");
    ini.UpdateFile();
    ::umask(mask);
    EXPECT_EQ(fs::status(StorePath()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(StorePath() + ".lock").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(fs::path(StorePath()).parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"quinlet.reg", "quinlet.reg.lock"}));
}

TEST_F(RegistryStore, AFolderThatIsAFileMakesUpdateFileFail)
{
    // A plain file stands where the store's folder should be. Opening and writing values still
    // work, since the disk matters only in UpdateFile, and the file in the way must not be
    // removed.
    WriteBytes(Folder() + "/quinlet", "not a folder");
    Registry registry(StorePath());
    TRegIniFile ini(registry, kKey);
    ini.WriteString("Settings", "a", "1");
    EXPECT_THROW(ini.UpdateFile(), EQuinletError);
    EXPECT_EQ(ReadBytes(Folder() + "/quinlet"), "not a folder");
}

TEST_F(RegistryStore, AFailedWriteLeavesTheOldFile)
{
    StoreSetting("Hot Keys", RegValue{RegType::String, "6", 0});
    const std::string before = ReadBytes(StorePath());
    const std::vector<std::string> entries = FolderEntries();

    // A file size limit makes the write of the temporary file fail, also for root.
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered, so the process may raise it again. The hundred paths of 23
    // characters make 2300 bytes, far more than 64.
    small.rlim_cur = 64;
    // By default this signal ends the process. Ignored, it lets the oversized write return an
    // error that the store can turn into an exception.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is only noted here and checked after the limit is lifted, because the limit
    // holds for any file this process writes.
    bool threw = false;
    try {
        Registry registry(StorePath());
        TRegIniFile ini(registry, kKey);
        for (int i = 0; i < 100; ++i)
            ini.WriteString("Files", std::to_string(i), "/a/long/enough/path.wav");
        ini.UpdateFile();
    } catch (const EQuinletError&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadBytes(StorePath()), before);
    // The same entries as before, so the half-written temporary file has been removed too.
    EXPECT_EQ(FolderEntries(), entries);
}

TEST_F(RegistryStore, AReadOnlyFolderMakesUpdateFileFail)
{
    StoreSetting("Hot Keys", RegValue{RegType::String, "6", 0});
    const std::string before = ReadBytes(StorePath());
    const fs::path folder = fs::path(StorePath()).parent_path();
    // The folder can still be listed and entered, but nothing can be created in it, not even a
    // temporary file.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // Root is not held back by folder permissions, so the attempt runs in a child under another
    // user. The child has its own memory, hence the outcome comes back as the return value; no
    // value means that the child could not run that way.
    const std::optional<bool> threw = InChildAsOtherUser(Folder(), [&] {
        try {
            Registry registry(StorePath());
            TRegIniFile ini(registry, kKey);
            ini.WriteString("Settings", "Hot Keys", "9");
            ini.UpdateFile();
        } catch (const EQuinletError&) {
            return true;
        }
        return false;
    });
    // Restored before the checks, so that a failed ASSERT does not leave behind a folder that
    // cannot be cleared.
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_TRUE(threw.has_value()) << "the child could not run as another user";
    EXPECT_TRUE(*threw);
    EXPECT_EQ(ReadBytes(StorePath()), before);
}

TEST_F(RegistryStore, AReadOnlyStoreReadsButNeverWrites)
{
    const std::string path = Folder() + "/etc/quinlet.reg";
    fs::create_directories(Folder() + "/etc");
    // Written by hand, so possibly by an editor that puts a byte-order mark first.
    const std::string text = "\xEF\xBB\xBF" "REGEDIT4\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet]\n"
                             "\"Name\"=\"Ann\"\n";
    WriteBytes(path, text);
    {
        Registry machine(path, true);
        EXPECT_TRUE(machine.ReadOnly());
        TRegIniFile ini(machine, kKey);
        // An empty section name means the opened key itself. The value is found although a
        // byte-order mark precedes the header.
        EXPECT_EQ(ini.ReadString("", "Name", ""), "Ann");
        // Accepted in memory; the refusal comes only with UpdateFile.
        ini.WriteString("", "Name", "Bob");
        EXPECT_THROW(ini.UpdateFile(), EQuinletError);
    }
    EXPECT_EQ(ReadBytes(path), text);
    EXPECT_EQ(fs::directory_iterator(Folder() + "/etc")->path().filename(), "quinlet.reg");

    // A broken machine-wide file is read as empty and left where it is.
    WriteBytes(path, "garbage");
    // Unlike a writable store, a read-only one must not move a broken file aside, so no .bad file
    // may appear.
    Registry machine(path, true);
    TRegIniFile ini(machine, kKey);
    EXPECT_EQ(ini.ReadString("", "Name", "none"), "none");
    EXPECT_EQ(ReadBytes(path), "garbage");
    EXPECT_FALSE(fs::exists(path + ".bad"));

    // A missing read-only store reads as empty, and its folder is not created.
    Registry missing(Folder() + "/nowhere/quinlet.reg", true);
    EXPECT_EQ(TRegIniFile(missing, kKey).ReadString("", "Name", "none"), "none");
    EXPECT_FALSE(fs::exists(Folder() + "/nowhere"));
}
