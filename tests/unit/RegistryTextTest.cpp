// RegistryData in memory and its REGEDIT4 text.
#include "core/Errors.h"
#include "core/Registry.h"

#include <gtest/gtest.h>

namespace {

// Checks the registry store from outside: tests fill a RegistryData through CreateKey and Set,
// turn it into text with Serialize, read that into a second object with Parse, and compare what
// FindKey and Find return. Other tests feed Parse hand-written or broken text, or change keys in
// memory and look them up again. Text and Number build the expected values and ExpectSameValue
// compares them field by field. Tests share no registry object, so they can run in any order.
const std::string kSettings = "HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings";

// Serves ExpandString and Binary as well as String, since all three keep their bytes in data. The
// number stays 0 because ExpectSameValue compares that too. Data holding a NUL must be passed as a
// std::string with an explicit length, as a plain literal would end at the NUL.
RegValue Text(const std::string& data, RegType type = RegType::String)
{
    return RegValue{type, data, 0};
}

RegValue Number(uint32_t n)
{
    return RegValue{RegType::DWord, "", n};
}

// A failed Parse is recorded but does not stop the helper, so the caller's comparison of the two
// texts still runs.
std::string RoundTrip(const RegistryData& data)
{
    RegistryData back;
    EXPECT_TRUE(back.Parse(data.Serialize()));
    return back.Serialize();
}

// The null check must be an ASSERT because the lines below dereference the pointer. It leaves only
// this helper, so the calling test goes on with its next case.
void ExpectSameValue(const RegValue& expected, const RegValue* actual)
{
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(int(actual->type), int(expected.type));
    EXPECT_EQ(actual->data, expected.data);
    EXPECT_EQ(actual->dword, expected.dword);
}

}  // namespace

TEST(RegistryText, AwkwardBytesSurviveTheTripExactly)
{
    std::string allBytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end. NUL is left out here; ReadsHandWrittenFiles covers it in a string.
    for (int c = 1; c < 256; ++c)
        allBytes += char(c);
    // Each label is also the value's name, so labels must differ by more than case, or a later Set
    // would replace an earlier value and the count below would be short.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"playlist line", "/home/user/Music/a b.wav\bA b"},
        {"line ends", "one\rtwo\nthree\r\nfour"},
        {"quotes and backslashes", "say \"hi\" \\ C:\\dir\\ \\\" end\\"},
        {"equals", "a=b==c="},
        {"high bytes", "caf\xc3\xa9 \xff\xfe\x80 latin \xe9"},
        {"escape look-alikes", "\\b \\n \\x41 \\\\"},
        {"spaces at the ends", "  padded\t "},
        {"every byte but NUL", allBytes},
    };
    RegistryData data;
    RegKey& key = data.CreateKey(kSettings);
    for (const auto& [name, text] : cases)
        key.Set(name, Text(text));
    // Names are quoted the same way as the data.
    key.Set("odd \"name\" \\ = \b\r\n\xe9", Text("x"));

    RegistryData back;
    ASSERT_TRUE(back.Parse(data.Serialize()));
    const RegKey* read = back.FindKey(kSettings);
    ASSERT_NE(read, nullptr);
    // Stops the test before the loop indexes values by case number. The one extra is the oddly
    // named value set last.
    ASSERT_EQ(read->values.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(read->values[i].first, cases[i].first);
        // Looks the value up by name, while the line above checks its position, so both ways of
        // reaching it are covered.
        ExpectSameValue(Text(cases[i].second), read->Find(cases[i].first));
    }
    EXPECT_EQ(read->values.back().first, "odd \"name\" \\ = \b\r\n\xe9");
    EXPECT_EQ(back.Serialize(), data.Serialize());
}

TEST(RegistryText, AllFourTypesRoundTrip)
{
    std::string longBinary;
    // 7 shares no factor with 256, so the first 256 steps give each byte value once, NUL included;
    // at i = 37 the product 259 wraps to 3. The remaining 44 bytes just make the list longer.
    for (int i = 0; i < 300; ++i)
        longBinary += char(i * 7);
    // Expandable text is written as hex with a closing 00, so "a" plus NUL ends in two zero bytes
    // and reading must drop just one of them. The empty name stands for the key's default value,
    // written as @.
    const std::vector<std::pair<std::string, RegValue>> cases = {
        {"string", Text("plain")},
        {"expand", Text("%HOME%/Music \"x\"\n", RegType::ExpandString)},
        {"expand empty", Text("", RegType::ExpandString)},
        {"expand ending in NUL", Text(std::string("a\0", 2), RegType::ExpandString)},
        {"dword", Number(12)},
        {"dword max", Number(0xffffffffu)},
        {"binary", Text(std::string("\x01\x02\x00\xff", 4), RegType::Binary)},
        {"binary empty", Text("", RegType::Binary)},
        {"binary long", Text(longBinary, RegType::Binary)},
        {"", Text("the default value")},
    };
    RegistryData data;
    RegKey& key = data.CreateKey(kSettings);
    for (const auto& [name, value] : cases)
        key.Set(name, value);

    RegistryData back;
    ASSERT_TRUE(back.Parse(data.Serialize()));
    const RegKey* read = back.FindKey(kSettings);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->values.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(read->values[i].first, cases[i].first);
        ExpectSameValue(cases[i].second, &read->values[i].second);
    }
}

// Pins the exact text. Creating one deep key also creates its parents, each with its own header
// and a blank line before it, while the root alone gets none. Values keep the order they were set
// in, and the number 12 becomes eight hex digits, 0000000c.
TEST(RegistryText, WritesTheRegedit4Form)
{
    RegistryData data;
    RegKey& key = data.CreateKey(kSettings);
    key.Set("Hot Keys", Text("6"));
    key.Set("Path", Text("C:\\a \"b\"\bc"));
    key.Set("Count", Number(12));
    key.Set("Raw", Text("\x01\x02", RegType::Binary));
    key.Set("Home", Text("%H%", RegType::ExpandString));
    key.Set("", Text("d"));
    EXPECT_EQ(data.Serialize(),
              "REGEDIT4\n"
              "\n[HKEY_CURRENT_USER\\Software]\n"
              "\n[HKEY_CURRENT_USER\\Software\\Velmorin Soft]\n"
              "\n[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet]\n"
              "\n[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings]\n"
              "\"Hot Keys\"=\"6\"\n"
              "\"Path\"=\"C:\\\\a \\\"b\\\"\\bc\"\n"
              "\"Count\"=dword:0000000c\n"
              "\"Raw\"=hex:01,02\n"
              "\"Home\"=hex(2):25,48,25,00\n"
              "@=\"d\"\n"
              "\n");
}

// The file is text a person can read and edit: control bytes and DEL are written escaped.
TEST(RegistryText, ControlBytesAndDelAreWrittenEscaped)
{
    // The literal in the first case is split in two because C++ would otherwise read the b as a
    // further digit of the hex escape. The last case shows that bytes from 0x80 up are written
    // raw, not escaped.
    const struct {
        std::string data;
        std::string written;  // the value as the file shows it
    } cases[] = {
        {"a\x7f" "b", "\"a\\x7fb\""},
        {"\x01", "\"\\x01\""},
        {"\x1b[0m", "\"\\x1b[0m\""},
        {"\x1f", "\"\\x1f\""},
        {"tab\tend", "\"tab\\tend\""},
        {"~\x80", "\"~\x80\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        RegistryData data;
        data.CreateKey(kSettings).Set("v", Text(c.data));
        const std::string text = data.Serialize();
        // The newline in the search string makes the match reach the end of the line, so extra
        // text after the closing quote would fail.
        EXPECT_NE(text.find("\"v\"=" + c.written + "\n"), std::string::npos) << text;
        // The cast is needed where char is signed: 0x80 would be negative there and fail the test
        // against 0x20 although it is allowed.
        for (const char byte : text)
            EXPECT_TRUE(byte == '\n' || (static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7f))
                << "raw byte " << int(static_cast<unsigned char>(byte));
        RegistryData back;
        ASSERT_TRUE(back.Parse(text));
        // Reading must take exactly two hex digits after \x: in a\x7fb the b is text again, giving
        // three bytes back.
        ExpectSameValue(Text(c.data), back.FindKey(kSettings)->Find("v"));
    }
}

TEST(RegistryText, LongHexListsWrapAndReadBack)
{
    RegistryData data;
    // 100 bytes need 299 characters as comma-separated hex pairs, far more than the 80 allowed on
    // a line, so the list has to wrap.
    data.CreateKey("HKEY_CURRENT_USER\\K").Set("Blob", Text(std::string(100, '\x5a'), RegType::Binary));
    const std::string text = data.Serialize();
    // A wrapped line ends in a comma and a backslash, and the next one starts with two blanks.
    EXPECT_NE(text.find(",\\\n  5a"), std::string::npos);
    // Measures each line without its newline but with the continuation backslash, which therefore
    // counts towards the 80.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u);
    EXPECT_EQ(RoundTrip(data), text);
}

TEST(RegistryText, ReadsHandWrittenFiles)
{
    RegistryData data;
    // Gathers forms that Serialize does not produce in these tests but Parse must accept: CRLF
    // line ends, comments, blanks around the equals sign, upper-case hex, short numbers and freely
    // indented continuation lines.
    ASSERT_TRUE(data.Parse("REGEDIT4\r\n"
                           "\r\n"
                           "; a comment\r\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Velmorin Soft\\Quinlet]\r\n"
                           "\"Name\" = \"Ann\"\r\n"
                           "\"Nul\"=\"a\\0b\"\r\n"
                           "\"Company\"=hex(2):41,63,6D,65,00\r\n"
                           "\"Old\"=hex(1):4f,6c,64,00\r\n"
                           "\"Size\"=dword:1F\r\n"
                           "\"Bytes\"=hex:01,\\\r\n"
                           "    02,03\r\n"));
    const RegKey* key = data.FindKey("HKEY_LOCAL_MACHINE\\Software\\Velmorin Soft\\Quinlet");
    ASSERT_NE(key, nullptr);
    ExpectSameValue(Text("Ann"), key->Find("Name"));
    // The length is given because the value holds a NUL between a and b.
    ExpectSameValue(Text(std::string("a\0b", 3)), key->Find("Nul"));
    ExpectSameValue(Text("Acme", RegType::ExpandString), key->Find("Company"));
    // hex(1) is plain string data spelled as bytes: 4f,6c,64 is "Old", and the closing 00 is not
    // part of the value.
    ExpectSameValue(Text("Old"), key->Find("Old"));
    // The digits after dword: are hexadecimal, so 1F is 1 * 16 + 15 = 31.
    ExpectSameValue(Number(31), key->Find("Size"));
    ExpectSameValue(Text("\x01\x02\x03", RegType::Binary), key->Find("Bytes"));
}

TEST(RegistryText, RejectsTextThatIsNoStoreFile)
{
    // Covers a missing or different header, a value before any key, broken quoting and escapes, a
    // number of nine hex digits, a hex type outside the four supported, a continuation with
    // nothing after it, and a key path without any name.
    const std::vector<std::string> cases = {
        "",
        "REGEDIT5\n",
        "Windows Registry Editor Version 5.00\n",
        "[HKEY_CURRENT_USER\\K]\n\"a\"=\"b\"\n",
        "REGEDIT4\n\"a\"=\"value before any key\"\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"unterminated\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"bad escape \\q\"\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"text\" trailing\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:123456789\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:xyz\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\"=hex:1,2g\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\"=hex(7):00\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\"=hex:01,\\\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\nnot a value\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K\n",
        "REGEDIT4\n[\\]\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        RegistryData data;
        // Gives the object content of its own, so that a failed Parse can be shown to leave it
        // alone.
        data.CreateKey("HKEY_CURRENT_USER\\Kept").Set("v", Text("1"));
        const std::string before = data.Serialize();
        EXPECT_FALSE(data.Parse(text));
        // Parse is all or nothing: several cases fail only after the key K has been read, and K
        // must not show up here.
        EXPECT_EQ(data.Serialize(), before);
    }
}

TEST(RegistryText, OrderOfWritingIsKept)
{
    RegistryData data;
    // This reference is used again after key A is created, so adding a key must not move the
    // existing ones.
    RegKey& b = data.CreateKey("HKEY_CURRENT_USER\\B");
    data.CreateKey("HKEY_CURRENT_USER\\A");
    for (const char* name : {"z", "10", "a", "2", "m"})
        b.Set(name, Text(name));
    // Setting an existing name replaces the data in place; the value stays third instead of moving
    // to the end.
    data.FindKey("HKEY_CURRENT_USER\\B")->Set("a", Text("rewritten"));

    RegistryData back;
    ASSERT_TRUE(back.Parse(data.Serialize()));
    EXPECT_EQ(back.KeyPaths(), (std::vector<std::string>{"HKEY_CURRENT_USER\\B", "HKEY_CURRENT_USER\\A"}));
    std::vector<std::string> names;
    for (const auto& value : back.FindKey("HKEY_CURRENT_USER\\B")->values)
        names.push_back(value.first);
    // Sorting would put "10" and "2" first, so this order can only come from the order of writing.
    EXPECT_EQ(names, (std::vector<std::string>{"z", "10", "a", "2", "m"}));
    ExpectSameValue(Text("rewritten"), back.FindKey("HKEY_CURRENT_USER\\B")->Find("a"));
}

TEST(RegistryText, NamesCompareWithoutCaseButKeepTheirSpelling)
{
    RegistryData data;
    RegKey& key = data.CreateKey("HKEY_CURRENT_USER\\Software\\Quinlet");
    key.Set("CheckExt", Text("1"));
    // Matches the existing name without regard to case: the data becomes "0", but the first
    // spelling stays.
    key.Set("CHECKEXT", Text("0"));
    ASSERT_EQ(key.values.size(), 1u);
    EXPECT_EQ(key.values[0].first, "CheckExt");
    ExpectSameValue(Text("0"), key.Find("checkext"));
    // Only ASCII folds: these are two different names.
    key.Set("\xc3\x89", Text("upper"));
    key.Set("\xc3\xa9", Text("lower"));
    EXPECT_EQ(key.values.size(), 3u);

    // Comparing addresses shows that CreateKey hands back the existing key instead of making a
    // second one.
    EXPECT_EQ(&data.CreateKey("hkey_current_user\\SOFTWARE\\quinlet"), &key);
    // Empty parts of a path, from a doubled or trailing backslash, are skipped.
    EXPECT_EQ(data.FindKey("HKEY_CURRENT_USER\\\\software\\QUINLET\\"), &key);
    EXPECT_EQ(data.KeyPaths().back(), "HKEY_CURRENT_USER\\Software\\Quinlet");
}

// The values list is open to direct edits, so Find must not depend on positions remembered by Set.
// After the erase, "b" has moved from index 1 to 0, and "c" never went through Set.
TEST(RegistryText, DirectChangesToValuesStillFind)
{
    RegKey key;
    key.Set("a", Text("1"));
    key.Set("b", Text("2"));
    key.values.erase(key.values.begin());
    key.values.emplace_back("c", Text("3"));
    EXPECT_EQ(key.Find("a"), nullptr);
    ExpectSameValue(Text("2"), key.Find("B"));
    ExpectSameValue(Text("3"), key.Find("c"));
}

TEST(RegistryText, DeleteTreeTakesTheKeyAndEverythingBelow)
{
    RegistryData data;
    data.CreateKey("HKEY_CURRENT_USER\\App\\Files\\Sub").Set("x", Text("1"));
    data.CreateKey("HKEY_CURRENT_USER\\App\\FilesOther").Set("y", Text("2"));
    data.CreateKey("HKEY_CURRENT_USER\\App\\Settings");
    // Matching goes by whole path parts: Files and Files\Sub go, while FilesOther stays although
    // it begins with the same letters.
    data.DeleteTree("HKEY_CURRENT_USER\\app\\FILES");
    // Deleting a key that does not exist changes nothing and raises no error.
    data.DeleteTree("HKEY_CURRENT_USER\\App\\Missing");
    EXPECT_EQ(data.KeyPaths(), (std::vector<std::string>{"HKEY_CURRENT_USER\\App",
                                                          "HKEY_CURRENT_USER\\App\\FilesOther",
                                                          "HKEY_CURRENT_USER\\App\\Settings"}));
}

namespace {

// A key path below the root with the given parts.
std::string KeyOf(const std::vector<std::string>& parts)
{
    std::string path = "HKEY_CURRENT_USER";
    for (const std::string& part : parts)
        path += "\\" + part;
    return path;
}

}  // namespace

TEST(RegistryText, KeysWithinTheLimitsParseAndKeysBeyondThemDoNot)
{
    // A name part holds at most 255 characters and a key lies at most 512 levels below the root.
    const struct {
        const char* what;
        std::vector<std::string> parts;
        bool parses;
    } cases[] = {
        {"part of 255", {"Software", std::string(255, 'n')}, true},
        {"part of 256", {"Software", std::string(256, 'n')}, false},
        {"512 levels", std::vector<std::string>(512, "k"), true},
        {"513 levels", std::vector<std::string>(513, "k"), false},
        {"4000 levels", std::vector<std::string>(4000, "k"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = KeyOf(c.parts);
        RegistryData data;
        EXPECT_EQ(data.Parse("REGEDIT4\n\n[" + path + "]\n\"v\"=\"1\"\n"), c.parses);
        if (c.parses) {
            ASSERT_NE(data.FindKey(path), nullptr);
            ExpectSameValue(Text("1"), data.FindKey(path)->Find("v"));
            // Each level is a key of its own and the root is not listed, so 512 parts give 512
            // paths.
            EXPECT_EQ(data.KeyPaths().size(), c.parts.size());
        } else {
            EXPECT_TRUE(data.KeyPaths().empty());
            RegistryData made;
            // CreateKey reports a path beyond the limits by throwing, where Parse returns false.
            EXPECT_THROW(made.CreateKey(path), EQuinletError);
            // The limits must hold before anything is added: with the part of 256, the valid
            // parent "Software" must not be left behind.
            EXPECT_TRUE(made.KeyPaths().empty());
        }
    }
}

TEST(RegistryText, LookupsFollowKeysThatComeAndGo)
{
    RegistryData data;
    for (int i = 0; i < 50; ++i)
        data.CreateKey(KeyOf({"App", "Files", "K" + std::to_string(i)})).Set("n", Number(uint32_t(i)));
    // Removes Files and its 50 children at once; lookups by full path must then miss them, while
    // App is still found.
    data.DeleteTree("HKEY_CURRENT_USER\\APP\\files");
    EXPECT_EQ(data.FindKey(KeyOf({"App", "Files", "K7"})), nullptr);
    EXPECT_EQ(data.FindKey(KeyOf({"App", "Files"})), nullptr);
    ASSERT_NE(data.FindKey("hkey_current_user\\app"), nullptr);

    RegKey& again = data.CreateKey(KeyOf({"app", "FILES", "k7"}));
    EXPECT_EQ(again.Find("n"), nullptr);  // a new key, not the deleted one
    EXPECT_EQ(data.FindKey(KeyOf({"App", "Files", "K7"})), &again);
    // App survived the deletion and keeps its old spelling, while the recreated keys take the
    // spelling of the call that made them.
    EXPECT_EQ(data.KeyPaths(), (std::vector<std::string>{"HKEY_CURRENT_USER\\App",
                                                          "HKEY_CURRENT_USER\\app\\FILES",
                                                          "HKEY_CURRENT_USER\\app\\FILES\\k7"}));
    // A copy must own its keys and its lookups: deleting App in the copy empties only the copy,
    // and the original still returns the same key object.
    RegistryData copy = data;
    copy.DeleteTree("HKEY_CURRENT_USER\\App");
    EXPECT_TRUE(copy.KeyPaths().empty());
    EXPECT_EQ(copy.FindKey("HKEY_CURRENT_USER\\App"), nullptr);
    EXPECT_EQ(data.FindKey(KeyOf({"App", "Files", "K7"})), &again);
}
