#include "core/Settings.h"
#include "core/TagCaption.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TagCaptionTest, TheTagsGiveArtistAndTitleOrTheTitleAlone)
{
    const struct {
        MediaTags tags;
        const char* title;
    } cases[] = {
        {{"Song", "Band", "Record", 3}, "Band - Song"},
        {{"Song", "", "Record", 3}, "Song"},
        {{"", "Band", "Record", 3}, ""},  // an artist without a title names no entry
        {{}, ""},
        // Line breaks and tabs become blanks, and blanks at the ends go.
        {{"Song\r\n", " Band\t", "", 0}, "Band - Song"},
        {{"Two\nLines", "", "", 0}, "Two Lines"},
        {{" \r\n", "Band", "", 0}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TagTitle(c.tags), c.title) << c.tags.artist << "/" << c.tags.title;
}

TEST(TagCaptionTest, ACaptionOfItsOwnWinsAndOneFromTheFileNameGivesWay)
{
    const std::string path = "/music/01 track.mp3";
    const struct {
        const char* caption;
        const char* tagTitle;
        bool fromTags;
        const char* shown;
    } cases[] = {
        {"01 track", "Band - Song", true, "Band - Song"},  // what the editor stores for a file
        {"", "Band - Song", true, "Band - Song"},
        {"My favourite", "Band - Song", true, "My favourite"},  // typed, or from a list
        {"01 track.mp3", "Band - Song", true, "01 track.mp3"},  // not the name the editor makes
        {"01 track", "", true, "01 track"},                     // no title in the tags
        {"01 track", "Band - Song", false, "01 track"},         // the setting is off
        {"", "Band - Song", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownCaption(c.caption, path, c.tagTitle, c.fromTags), c.shown)
            << "caption '" << c.caption << "', tags '" << c.tagTitle << "', on " << c.fromTags;
    // Lists from the other system name their files with backslashes.
    EXPECT_EQ(ShownCaption("Tune", "C:\\Music\\Tune.ogg", "A - T", true), "A - T");
}

TEST(TagCaptionTest, ReplayGainWordsRoundTripAndAnUnknownOneIsTrack)
{
    for (const ReplayGainMode mode : {ReplayGainMode::Track, ReplayGainMode::Album, ReplayGainMode::Off})
        EXPECT_EQ(ReplayGainFromWord(ReplayGainWord(mode)), mode);
    EXPECT_EQ(ReplayGainWord(ReplayGainMode::Album), "album");
    for (const char* word : {"", "Album", "loud", "track"})
        EXPECT_EQ(ReplayGainFromWord(word), ReplayGainMode::Track) << word;
}

}  // namespace
