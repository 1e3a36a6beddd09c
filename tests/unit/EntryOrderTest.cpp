#include "core/EntryOrder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const EntryStep& step)
{
    return std::to_string(step.entry) + (step.play ? " plays" : " stops");
}

// The end of an entry in a list of three, and in a list of one, under each mode.
TEST(EntryOrder, TheEndOfAnEntryFollowsTheModeAndTheStopAfterIt)
{
    const struct {
        RepeatMode repeat;
        bool stopAfter;
        int32_t current;
        size_t count;
        const char* after;
    } cases[] = {
        {RepeatMode::List, false, 0, 3, "1 plays"},  {RepeatMode::List, false, 2, 3, "0 plays"},
        {RepeatMode::List, false, 0, 1, "0 plays"},  {RepeatMode::Entry, false, 1, 3, "1 plays"},
        {RepeatMode::Entry, false, 0, 1, "0 plays"}, {RepeatMode::Off, false, 0, 3, "1 plays"},
        {RepeatMode::Off, false, 2, 3, "2 stops"},   {RepeatMode::Off, false, 0, 1, "0 stops"},
        {RepeatMode::List, true, 1, 3, "2 stops"},   {RepeatMode::List, true, 2, 3, "0 stops"},
        {RepeatMode::Entry, true, 1, 3, "2 stops"},  {RepeatMode::Off, true, 2, 3, "0 stops"},
        {RepeatMode::List, true, 0, 1, "0 stops"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(RepeatWord(c.repeat) + (c.stopAfter ? " stop-after " : " ") +
                     std::to_string(c.current) + " of " + std::to_string(c.count));
        EXPECT_EQ(Text(EntryAfterEnd(c.current, c.count, c.repeat, c.stopAfter)), c.after);
    }
}

// A skip goes on in list order, around the end where the list repeats, and stops where the
// round began or past the last entry where it does not.
TEST(EntryOrder, ASkipGoesRoundOnceAndStopsWhereTheRoundBegan)
{
    const struct {
        RepeatMode repeat;
        int32_t current, roundStart;
        size_t count;
        const char* after;
    } cases[] = {
        {RepeatMode::List, 1, 1, 4, "2 plays"},  {RepeatMode::List, 3, 1, 4, "0 plays"},
        {RepeatMode::List, 0, 1, 4, "1 stops"},  {RepeatMode::List, 0, 0, 1, "0 stops"},
        {RepeatMode::Entry, 3, 2, 4, "0 plays"}, {RepeatMode::Entry, 1, 2, 4, "2 stops"},
        {RepeatMode::Off, 1, 1, 4, "2 plays"},   {RepeatMode::Off, 3, 1, 4, "3 stops"},
        {RepeatMode::Off, 2, 3, 4, "3 stops"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(RepeatWord(c.repeat) + " " + std::to_string(c.current) + " round from " +
                     std::to_string(c.roundStart) + " of " + std::to_string(c.count));
        EXPECT_EQ(Text(EntryAfterSkip(c.current, c.roundStart, c.count, c.repeat)), c.after);
    }
}

// The store's words for the modes, and what an unknown word reads as.
TEST(EntryOrder, TheRepeatModesHaveTheirStoreWords)
{
    for (const RepeatMode mode : {RepeatMode::List, RepeatMode::Entry, RepeatMode::Off})
        EXPECT_EQ(RepeatFromWord(RepeatWord(mode)), mode);
    EXPECT_EQ(RepeatWord(RepeatMode::Entry), "entry");
    EXPECT_EQ(RepeatFromWord("Entry"), RepeatMode::List);
    EXPECT_EQ(RepeatFromWord(""), RepeatMode::List);
}

}  // namespace
