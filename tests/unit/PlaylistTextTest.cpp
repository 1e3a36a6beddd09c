/*
 * Checks the small text helpers for list files: cutting lines, dropping a byte order mark, telling
 * UTF-8 from Latin-1 and trimming blanks.
 */
#include "core/PlaylistText.h"

#include <gtest/gtest.h>

namespace {

TEST(ListLines, EveryLineEndAndNulKept)
{
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(ListLines(""), Lines{});
    EXPECT_EQ(ListLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(ListLines("a\n\rb\r\n"), (Lines{"a", "", "b"}));
    // A NUL stays inside its line here, whereas SplitLines cuts the line there.
    EXPECT_EQ(ListLines(std::string_view("a\0b\nc", 5)), (Lines{std::string_view("a\0b", 3), "c"}));
    EXPECT_EQ(WithoutBom("\xEF\xBB\xBF#EXTM3U"), "#EXTM3U");
    EXPECT_EQ(WithoutBom("\xEF\xBB#EXTM3U"), "\xEF\xBB#EXTM3U");
}

TEST(IsValidUtf8, TheRuleTheProgramShowsTextBy)
{
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("\xC3\xA9t\xC3\xA9"));
    EXPECT_FALSE(IsValidUtf8("\xE9t\xE9"));
    EXPECT_FALSE(IsValidUtf8("a\xC3"));
    // Each byte E9 becomes the two bytes C3 A9.
    EXPECT_EQ(Latin1ToUtf8("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");
}

TEST(TrimBlanks, BothEnds)
{
    EXPECT_EQ(TrimBlanks(" \t a b \f"), "a b");
    EXPECT_EQ(TrimBlanks(" \t "), "");
    EXPECT_EQ(TrimBlanks("\ba\r"), "\ba\r");
}

} // namespace
