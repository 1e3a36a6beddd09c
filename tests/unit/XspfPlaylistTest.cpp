/*
 * Feeds XSPF documents to ReadXspf as byte strings and compares the entries it returns, each a
 * path or address with a title. Ordinary documents come from Xspf(), which wraps tracks in a
 * well-formed playlist; where the root, the trackList tag or broken XML matters, the document is
 * written out whole. The table covers locations, titles, bases and damage, and a second test
 * covers entities that multiply when expanded.
 */
#include "core/XspfPlaylist.h"
#include "support/PlaylistEntryPrinter.h"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<PlaylistEntry>;

// A playlist document around a trackList's content.
std::string Xspf(const std::string& tracks)
{
    // The root carries the XSPF namespace and no xml:base, so relative locations are taken from
    // the list's own folder. The tracks go in unescaped: a caller writes an ampersand as an entity
    // and may add elements of its own.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
           "  <title>The list</title>\n"
           "  <trackList>\n" +
           tracks + "  </trackList>\n</playlist>\n";
}

TEST(ReadXspf, Cases)
{
    // Relative locations start from /lists/sub/, the folder of this path: ../x/%E9.ogg becomes
    // /lists/x/ and a name with the single byte E9, which is kept although it is not UTF-8.
    const std::string list = "/lists/sub/x.xspf";
    const struct {
        const char* what;
        std::string bytes;
        // The two empty outcomes differ. No value means the bytes are not an XSPF list at all, as
        // with an HTML root, a playlist root of another namespace, plain text or no bytes. An
        // empty list means the playlist root was recognised but no track could be used. Once the
        // root is read, a later XML error gives the tracks completed before it, never "no value".
        std::optional<Entries> entries;
    } cases[] = {
        {"locations and titles",
         Xspf("<track><location>file:///m/a.wav</location><title>A</title></track>\n"
              "<track><title>B</title><location>file:///m/b%20c.wav</location></track>\n"),
         Entries{{"/m/a.wav", "A"}, {"/m/b c.wav", "B"}}},
        {"relative references from the list's folder, decoded",
         Xspf("<track><location>a%20b.wav</location></track>"
              "<track><location>../x/%E9.ogg</location></track>"
              "<track><location>/m/abs%21.wav</location></track>"),
         Entries{{"/lists/sub/a b.wav", ""}, {"/lists/x/\xE9.ogg", ""}, {"/m/abs!.wav", ""}}},
        {"other schemes kept",
         Xspf("<track><location>http://radio.example/live</location><title>R</title></track>"
              "<track><location>file://srv/share/a.mp3</location></track>"),
         Entries{{"http://radio.example/live", "R"}, {"file://srv/share/a.mp3", ""}}},
        {"blanks trimmed, line breaks made blanks, entities and CDATA read",
         Xspf("<track><location>\n   file:///m/a.wav\n  </location>"
              "<title> Rock &amp;\r\n Roll <![CDATA[<live>]]></title></track>"),
         Entries{{"/m/a.wav", "Rock &  Roll <live>"}}},
        {"UTF-8 text", Xspf("<track><location>file:///m/%C3%A9.wav</location><title>\xC3\xA9t\xC3\xA9</title></track>"),
         Entries{{"/m/\xC3\xA9.wav", "\xC3\xA9t\xC3\xA9"}}},
        {"a track without a location is dropped, the first location counts",
         Xspf("<track><title>Nothing</title></track>"
              "<track><location>   </location></track>"
              "<track><location>/m/first.wav</location><location>/m/second.wav</location></track>"),
         Entries{{"/m/first.wav", ""}}},
        {"extensions and elements of other namespaces are passed over",
         Xspf("<track><extension application=\"x\"><location>/m/no.wav</location></extension>"
              "<x:location xmlns:x=\"urn:other\">/m/no.wav</x:location>"
              "<location>/m/yes.wav</location><title>T<b>old</b></title></track>"
              "<other><track><location>/m/no.wav</location></track></other>"),
         Entries{{"/m/yes.wav", "T"}}},
        {"tracks outside trackList are not the list's",
         "<playlist xmlns=\"http://xspf.org/ns/0/\"><track><location>/m/no.wav</location></track>"
         "<trackList><track><location>/m/yes.wav</location></track></trackList></playlist>",
         Entries{{"/m/yes.wav", ""}}},
        {"BOM", "\xEF\xBB\xBF" + Xspf("<track><location>/m/a.wav</location></track>"),
         Entries{{"/m/a.wav", ""}}},
        {"an empty trackList", Xspf(""), Entries{}},
        {"malformed after a track: the tracks so far",
         "<playlist xmlns=\"http://xspf.org/ns/0/\"><trackList>"
         "<track><location>/m/a.wav</location></track>"
         "<track><location>/m/b.wav</location></track>"
         "<track><location>/m/c.wav</locat",
         Entries{{"/m/a.wav", ""}, {"/m/b.wav", ""}}},
        {"mismatched tags inside a track: that track is lost",
         "<playlist xmlns=\"http://xspf.org/ns/0/\"><trackList>"
         "<track><location>/m/a.wav</location></track>"
         "<track><location>/m/b.wav</title></track>"
         "<track><location>/m/c.wav</location></track></trackList></playlist>",
         Entries{{"/m/a.wav", ""}}},
        {"malformed before any track: an empty XSPF list, not another format",
         "<playlist xmlns=\"http://xspf.org/ns/0/\"><trackList><track><<</track>", Entries{}},
        {"another root", "<html><body>/m/a.wav</body></html>", std::nullopt},
        {"playlist outside the namespace",
         "<playlist><trackList><track><location>/m/a.wav</location></track></trackList></playlist>",
         Entries{{"/m/a.wav", ""}}},
        {"without the namespace: relative locations and titles",
         "<?xml version=\"1.0\"?>\n<playlist version=\"1\">\n<trackList>\n"
         "<track><location>a%20b.wav</location><title>A</title></track>\n"
         "<track><title>none</title></track></trackList></playlist>\n",
         Entries{{"/lists/sub/a b.wav", "A"}}},
        {"relative locations written with backslashes",
         Xspf("<track><location>Music\\Artist\\01%20Song.mp3</location></track>"
              "<track><location>C:\\Music\\a.mp3</location></track>"),
         Entries{{"/lists/sub/Music/Artist/01 Song.mp3", ""}, {"C:\\Music\\a.mp3", ""}}},
        {"xml:base on the playlist",
         "<playlist xmlns=\"http://xspf.org/ns/0/\" xml:base=\"file:///base/music/\"><trackList>"
         "<track><location>a.wav</location></track><track><location>../b.wav</location></track>"
         "<track><location>/m/c.wav</location></track>"
         "<track><location>file:///m/d.wav</location></track></trackList></playlist>",
         Entries{{"/base/music/a.wav", ""}, {"/base/b.wav", ""}, {"/m/c.wav", ""}, {"/m/d.wav", ""}}},
        {"xml:base nested on trackList and track, each against the one around it",
         "<playlist xmlns=\"http://xspf.org/ns/0/\" xml:base=\"file:///base/\">"
         "<trackList xml:base=\"music/\"><track xml:base=\"rock/\"><location>a.wav</location></track>"
         "<track><location>b.wav</location></track></trackList></playlist>",
         Entries{{"/base/music/rock/a.wav", ""}, {"/base/music/b.wav", ""}}},
        {"a relative xml:base from the list's folder; a last segment without a slash is a file",
         "<playlist xmlns=\"http://xspf.org/ns/0/\" xml:base=\"../other/x.xspf\"><trackList>"
         "<track><location>a.wav</location></track>"
         "<track xml:base=\"/abs/dir/\"><location>b%20c.wav</location></track>"
         "</trackList></playlist>",
         Entries{{"/lists/other/a.wav", ""}, {"/abs/dir/b c.wav", ""}}},
        {"xml:base of a stream",
         "<playlist xmlns=\"http://xspf.org/ns/0/\" xml:base=\"http://radio.example/set/\">"
         "<trackList><track><location>a.mp3</location></track></trackList></playlist>",
         Entries{{"http://radio.example/set/a.mp3", ""}}},
        {"another namespace", "<playlist xmlns=\"http://xspf.org/ns/1/\"/>", std::nullopt},
        {"not XML", "/m/a.wav\bA\r\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    // A failed EXPECT does not end the loop, so one run names each failing case by its
    // description.
    for (const auto& c : cases)
        EXPECT_EQ(ReadXspf(list, c.bytes), c.entries) << c.what;
}

// The answer has to be an empty list rather than no value, since the root was read before the
// error. A reader that expanded everything would run out of memory or time here instead of failing
// the comparison.
TEST(ReadXspf, EntityExpansionIsBounded)
{
    // Nested entities that would grow to gigabytes.
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE playlist [\n<!ENTITY e0 \"xxxxxxxxxx\">\n";
    // Each level is ten times the one below: e0 has 10 characters, e1 has 100, and e9 would have
    // 10,000,000,000, all from a document of less than a kilobyte.
    for (int i = 1; i < 10; ++i) {
        doc += "<!ENTITY e" + std::to_string(i) + " \"";
        // XML keeps references inside an entity's value as written until the entity is used, so
        // nothing grows before the title asks for e9.
        for (int k = 0; k < 10; ++k)
            doc += "&e" + std::to_string(i - 1) + ";";
        doc += "\">\n";
    }
    // The location stands before the title, so it is already complete when the expansion fails.
    // That the track is still lost shows that a track counts only once its end tag is reached.
    doc += "]>\n<playlist xmlns=\"http://xspf.org/ns/0/\"><trackList><track>"
           "<location>/m/a.wav</location><title>&e9;</title></track></trackList></playlist>";
    // The reader stops at its expansion limit, an XML error inside the track, which is lost.
    EXPECT_EQ(ReadXspf("/l/x.xspf", doc), std::optional<Entries>(Entries{}));
}

} // namespace
