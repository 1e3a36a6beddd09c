/*
 * Pins how TimeText writes milliseconds: minutes and seconds of at least two digits, tenths cut
 * rather than rounded (1999 gives 00:01.9), and negative times as zero.
 */
#include "core/TimeText.h"

#include <gtest/gtest.h>

TEST(TimeText, MinutesSecondsAndTruncatedTenths)
{
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {{0, "00:00.0"},       {99, "00:00.0"},       {61500, "01:01.5"},
                 {3599999, "59:59.9"}, {6000000, "100:00.0"}, {-1, "00:00.0"},
                 {205400, "03:25.4"},  {1999, "00:01.9"},       {-100, "00:00.0"},
                 {-61500, "00:00.0"},  {INT64_MIN, "00:00.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(TimeText(c.ms), c.text) << c.ms;
}
