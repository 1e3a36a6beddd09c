/*
 * Checks how a message catalogue is split into the globals UITexts, Messages and RootCaption, and
 * which failure text is shown when its version line or the file itself is not accepted. Most tests
 * build numbered lines, write them to a temporary file and load that, so each expected value tells
 * which line it came from. Box texts are collected in the fixture instead of being shown. The last
 * tests load the shipped catalogues and hold the German one against the English one. The globals
 * are replaced by the next load, so anything to be compared across loads has to be copied first.
 */
#include "core/InitUnit.h"
#include "support/ScriptedBoxes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace {

// A catalogue of `count` lines "L0".."Ln" with the version line first.
std::string Catalogue(size_t count, const std::string& eol = "\r\n")
{
    std::string text = "1.4" + eol;
    for (size_t n = 1; n < count; ++n)
        text += "L" + std::to_string(n) + eol;
    return text;
}

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the text of a box is kept, its first argument is dropped. The list grows over
        // several loads, so a test that loads in a loop clears it before each one.
        boxes.onShow = [this](const QString&, const QString& text) {
            failures.push_back(text.toStdString());
        };
    }
    void Load(const std::string& bytes) { LoadCatalogueFrom(dir.Write("Quinlet.msg", bytes)); }

    TempDir dir;
    ScriptedBoxes boxes;
    std::vector<std::string> failures;
};

TEST_F(CatalogueTest, FullCatalogueFillsTextsMessagesAndRootCaption)
{
    Load(Catalogue(92));
    EXPECT_FALSE(CatalogueFailed);
    ASSERT_EQ(UITexts.size(), 76u);
    EXPECT_EQ(UITexts[0], "1.4");
    EXPECT_EQ(UITexts[2], "L2");
    EXPECT_EQ(UITexts[75], "L75");
    ASSERT_EQ(Messages.size(), 16u);
    EXPECT_EQ(Messages[0], "L1");
    EXPECT_EQ(Messages[1], "L77");
    EXPECT_EQ(Messages[15], "L91");
    EXPECT_EQ(RootCaption, "L76");
    EXPECT_TRUE(failures.empty());
}

TEST_F(CatalogueTest, LineEndsOfEveryKindLoadAlike)
{
    // Were "\r\n" taken as two line ends, empty lines would come between and UIText(40) would no
    // longer be L40.
    for (const std::string eol : {"\r\n", "\n", "\r"}) {
        Load(Catalogue(92, eol));
        EXPECT_FALSE(CatalogueFailed);
        EXPECT_EQ(Msg(15), "L91");
        EXPECT_EQ(UIText(40), "L40");
    }
}

TEST_F(CatalogueTest, VersionLineMustMatchExactly)
{
    // Cuts off "1.4" and its "\r\n", five characters, so that each version below can be put in
    // front of the same remaining lines.
    const std::string rest = Catalogue(92).substr(5);
    // The byte order mark is a literal of its own because a hex escape takes in every hex digit
    // that follows: the 1 of "1.4" would become part of it.
    for (const std::string version : {"1.4 ", "\xEF\xBB\xBF" "1.4", "1.40", "1.3", "", " 1.4"}) {
        failures.clear();
        Load(version + "\r\n" + rest);
        EXPECT_TRUE(CatalogueFailed) << version;
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0], "Incompatiable version of Quinlet.msg. Program aborted");
    }
}

// Both give no lines at all, so there is no version line to compare.
TEST_F(CatalogueTest, EmptyOrNulFirstCatalogueFailsWithTheVersionText)
{
    for (const std::string& bytes : {std::string(), std::string(1, '\0') + Catalogue(92)}) {
        failures.clear();
        Load(bytes);
        EXPECT_TRUE(CatalogueFailed) << bytes.size() << " bytes";
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0], "Incompatiable version of Quinlet.msg. Program aborted");
        // The texts are global, so a failed load must not leave those of an earlier one in place.
        EXPECT_TRUE(UITexts.empty());
    }
}

TEST_F(CatalogueTest, MissingFileFailsWithTheReadingText)
{
    LoadCatalogueFrom(dir.File("nothing-here.msg"));
    EXPECT_TRUE(CatalogueFailed);
    ASSERT_EQ(failures.size(), 1u);
    // The text names Quinlet.msg although the path asked for has another file name.
    EXPECT_EQ(failures[0], "Error reading Quinlet.msg. Program aborted");
}

TEST_F(CatalogueTest, SeventySevenLinesGiveOnlyTheTitle)
{
    Load(Catalogue(77));
    EXPECT_FALSE(CatalogueFailed);
    EXPECT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Msg(4), "");
}

TEST_F(CatalogueTest, ShortCatalogueReadsMissingTextsAsEmpty)
{
    // The last line has no line end and still counts.
    Load("1.4\r\nTitle\r\nHint");
    EXPECT_FALSE(CatalogueFailed);
    EXPECT_EQ(Msg(0), "Title");
    EXPECT_EQ(UIText(2), "Hint");
    EXPECT_EQ(UIText(75), "");
    EXPECT_EQ(Msg(15), "");
    EXPECT_EQ(RootCaption, "");
}

TEST_F(CatalogueTest, EmptyTitleAndExtraLinesAndNul)
{
    std::string text = Catalogue(95);
    // Only the two characters of L1 go and the line end stays, so the title becomes an empty line
    // and the later lines keep their numbers.
    text.replace(text.find("L1\r\n"), 2, "");
    Load(text);
    EXPECT_EQ(Msg(0), "");
    // 95 lines end with L94, which is message 94 - 76 = 18: lines beyond the 92 are kept as
    // further messages.
    EXPECT_EQ(Msg(18), "L94");
    // Everything after a NUL byte is ignored.
    Load(Catalogue(80) + std::string(1, '\0') + "L80\r\nL81\r\n");
    // 80 lines give 80 - 76 = 4 messages; the two lines after the NUL would have made it 6.
    EXPECT_EQ(Messages.size(), 4u);
}

TEST_F(CatalogueTest, ShippedCatalogueIsComplete)
{
    LoadCatalogueFrom(QUINLET_SOURCE_DIR "/resources/Quinlet.msg");
    ASSERT_FALSE(CatalogueFailed);
    EXPECT_EQ(Messages.size(), size_t(kMsgEndOfNew));
    EXPECT_EQ(Msg(0), "Quinlet");
    EXPECT_EQ(UIText(54), "Check System Registry for QNL extention");
    EXPECT_EQ(UIText(73), "Playlists (*.qnl)|*.qnl|Text files (*.txt)|*.txt|All files (*.*)|*.*");
    EXPECT_EQ(RootCaption, "My Computer");
    for (size_t n = 1; n <= 15; ++n)
        EXPECT_FALSE(Msg(n).empty()) << "message " << n;
    // The shipped lines must equal the built-in English, so a user reads the same words whether
    // the catalogue has the line or not.
    for (size_t n = kMsgSaveFailed; n < kMsgEndOfNew; ++n)
        EXPECT_EQ(Msg(n), BuiltInMessage(n)) << "message " << n;
}

// A catalogue made for the original 92 lines still gives every new message, in English; a
// longer one gives its own.
TEST_F(CatalogueTest, NewMessagesAreEnglishWhereTheCatalogueEnds)
{
    for (const size_t lines : {size_t(3), size_t(77), size_t(92), size_t(93)}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        Load(Catalogue(lines));
        ASSERT_FALSE(CatalogueFailed);
        // The older messages have no built-in text to fall back on: with 3 or 77 lines message 15
        // is empty.
        EXPECT_EQ(Msg(15), lines == 92 || lines == 93 ? "L91" : "");
        // The 93rd line is L92, message 92 - 76 = 16, the first that has a built-in text. A line
        // in the catalogue wins over that text.
        EXPECT_EQ(Msg(kMsgSaveFailed), lines == 93 ? "L92" : "The playlist and the settings cannot be saved.");
        for (size_t n = kMsgSaveFailed; n < kMsgEndOfNew; ++n)
            EXPECT_FALSE(Msg(n).empty()) << "message " << n;
        EXPECT_EQ(Msg(kMsgEndOfNew), "");
    }
}

// Split at "|": descriptions at even places, masks at odd ones.
std::vector<std::string> FilterParts(const std::string& filter)
{
    // Starting with one empty part keeps back() valid, and n bars always give n + 1 parts, empty
    // ones included.
    std::vector<std::string> parts(1);
    for (char c : filter) {
        if (c == '|')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

TEST_F(CatalogueTest, GermanCatalogueHasEveryTextInTheEnglishForm)
{
    LoadCatalogueFrom(QUINLET_SOURCE_DIR "/resources/Quinlet.msg");
    ASSERT_FALSE(CatalogueFailed);
    // Copies, since loading the German catalogue replaces both globals.
    const StringList english = UITexts;
    const StringList englishMessages = Messages;
    LoadCatalogueFrom(QUINLET_SOURCE_DIR "/resources/Quinlet.de.msg");
    ASSERT_FALSE(CatalogueFailed);
    ASSERT_EQ(Messages.size(), englishMessages.size());
    EXPECT_EQ(UIText(59), "Wiedergabeliste bearbeiten");
    EXPECT_EQ(RootCaption, "Arbeitsplatz");
    for (size_t n = 2; n <= 75; ++n) {
        SCOPED_TRACE("UI text " + std::to_string(n));
        EXPECT_FALSE(UIText(n).empty());
        // Only the descriptions may be translated. A text without a bar is a single part, so the
        // loop over the masks does not run for it.
        const auto parts = FilterParts(UIText(n)), englishParts = FilterParts(english[n]);
        ASSERT_EQ(parts.size(), englishParts.size());
        for (size_t i = 1; i < parts.size(); i += 2)
            EXPECT_EQ(parts[i], englishParts[i]);
    }
    // Texts that are joined to numbers keep their blanks at the same ends.
    for (size_t n = 0; n < Messages.size(); ++n) {
        SCOPED_TRACE("message " + std::to_string(n));
        ASSERT_FALSE(Msg(n).empty());
        EXPECT_EQ(Msg(n).front() == ' ', englishMessages[n].front() == ' ');
        EXPECT_EQ(Msg(n).back() == ' ', englishMessages[n].back() == ' ');
    }
    // The pop-up menu's items each have their own access letter.
    std::set<char> letters;
    // Lower case makes "&A" and "&a" the same letter, and insert reports false for one already
    // taken.
    for (size_t n = 17; n <= 28; ++n) {
        const size_t amp = UIText(n).find('&');
        ASSERT_NE(amp, std::string::npos) << UIText(n);
        EXPECT_TRUE(letters.insert(char(std::tolower(UIText(n)[amp + 1]))).second) << UIText(n);
    }
}

} // namespace
