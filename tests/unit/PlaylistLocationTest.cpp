/*
 * Checks how the text of a playlist entry turns into a path to open. The small steps come first:
 * finding the list's folder, tidying dots and slashes, and decoding file URLs. The tests of
 * ResolveListPath and ResolveListUrl then cover the whole decision, in which local relative names
 * are joined to the folder while remote URLs and Windows paths pass through unchanged. Most cases
 * are plain string work; only the one about backslashes needs files on disk, because there the
 * result depends on what exists.
 */
#include "core/PlaylistLocation.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// A list directly under the root gives "/", not an empty string. Empty is kept for a name without
// a folder, so the two cases stay distinct.
TEST(ListFolder, EverythingBeforeTheLastSlash)
{
    EXPECT_EQ(ListFolder("/m/lists/a.m3u"), "/m/lists");
    EXPECT_EQ(ListFolder("/a.m3u"), "/");
    EXPECT_EQ(ListFolder("a.m3u"), "");
    EXPECT_EQ(ListFolder("sub/a.m3u"), "sub");
}

// A ".." removes the name before it, is dropped at the root, and stays when a relative path has
// nothing left to remove. In "../a/../../b" the first pair cancels "a" and the next ".." is kept,
// giving "../../b". A path that cancels out entirely becomes ".".
TEST(NormalisePath, DotsAndSlashesGoLexically)
{
    const struct {
        std::string path, normal;
    } cases[] = {
        {"/a/../b", "/b"},         {"/a/./b//c/", "/a/b/c"},   {"/../../x", "/x"},
        {"/", "/"},                {"/a/..", "/"},             {"a/../b", "b"},
        {"../a/../../b", "../../b"}, {"", "."},               {"./.", "."},
        {"/a/b/../../..", "/"},    {"/a/...", "/a/..."},       {"/a/..b/c", "/a/..b/c"},
        {"/m/\xE9t\xE9/../x", "/m/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalisePath(c.path), c.normal) << c.path;
}

TEST(FileUrlPath, LocalFileUrlsDecodeToBytes)
{
    const struct {
        std::string url;
        // No value means that the text is not the URL of a local file: another scheme, a host
        // other than localhost, or no absolute path. An empty host, and localhost in any case, are
        // local.
        std::optional<std::string> path;
    } cases[] = {
        {"file:///m/a%20b.wav", "/m/a b.wav"},
        {"file://localhost/m/a.wav", "/m/a.wav"},
        {"FILE://LocalHost/m/a.wav", "/m/a.wav"},
        {"file:/m/a.wav", "/m/a.wav"},
        {"file:///m/%E9t%e9.wav", "/m/\xE9t\xE9.wav"},
        {"file:///m/%C3%A9.wav", "/m/\xC3\xA9.wav"},
        // Escapes that are not two hex digits, or stand for bytes a list line cannot hold,
        // stay as written.
        {"file:///m/100%.wav", "/m/100%.wav"},
        {"file:///m/%zz%4", "/m/%zz%4"},
        {"file:///m/a%00b%0Ac%0d", "/m/a%00b%0Ac%0d"},
        {"file:///m/a%2Fb", "/m/a/b"},
        {"file:///m/Caf%C3%A9", "/m/Caf\xC3\xA9"},
        {"file://server/share/a.wav", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file://", std::nullopt},
        {"file:a.wav", std::nullopt},
        {"http://host/a.wav", std::nullopt},
        {"/m/a.wav", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUrlPath(c.url), c.path) << c.url;
}

// Extra ".." steps stop at the root, so four of them from "/lists/sub" give "/x.wav". An absolute
// path is returned exactly as written, dots included.
TEST(ResolveListPath, RelativePathsJoinTheFolderAndUrlsStay)
{
    const std::string folder = "/lists/sub";
    const struct {
        std::string text, path;
    } cases[] = {
        {"a.wav", "/lists/sub/a.wav"},
        {"../b/./c.wav", "/lists/b/c.wav"},
        {"../../../../x.wav", "/x.wav"},
        {"/abs/../kept.wav", "/abs/../kept.wav"},
        {"file:///m/a%20b.wav", "/m/a b.wav"},
        {"http://radio.example/stream", "http://radio.example/stream"},
        {"https://h/a%20b.mp3", "https://h/a%20b.mp3"},
        {"smb://server/share/a.mp3", "smb://server/share/a.mp3"},
        {"file://server/share/a.mp3", "file://server/share/a.mp3"},
        {"C:\\Music\\a.mp3", "C:\\Music\\a.mp3"},
        {"d:/Music/a.mp3", "d:/Music/a.mp3"},
        {"\\\\server\\share\\a.mp3", "\\\\server\\share\\a.mp3"},
        // A colon alone does not make a URL: these are names in the list's folder.
        {"Live: 1999.wav", "/lists/sub/Live: 1999.wav"},
        {"a:b.wav", "/lists/sub/a:b.wav"},
        {"x%20y.wav", "/lists/sub/x%20y.wav"},
        {"\xE9t\xE9.wav", "/lists/sub/\xE9t\xE9.wav"},
        // Backslashes of a relative path are separators when no file has the name as written.
        {"Music\\Artist\\01 Song.mp3", "/lists/sub/Music/Artist/01 Song.mp3"},
        {"..\\b\\c.wav", "/lists/b/c.wav"},
        {"\\Music\\a.mp3", "/lists/sub/Music/a.mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveListPath(folder, c.text), c.path) << c.text;
    // With an empty folder the name is only tidied and stays relative; with the root as folder no
    // second slash appears.
    EXPECT_EQ(ResolveListPath("", "a/../b.wav"), "b.wav");
    EXPECT_EQ(ResolveListPath("/", "b.wav"), "/b.wav");
}

TEST(ResolveListPath, ANameWithABackslashThatExistsIsKept)
{
    TempDir dir;
    // On Linux a backslash is an ordinary character in a name, so this makes one file called
    // "Music\a.wav", while the next line makes "b.wav" inside a folder "Music". The name as
    // written wins if it exists; otherwise the backslash is read as a separator.
    dir.Write("Music\\a.wav", "x");
    dir.Write("Music/b.wav", "x");
    EXPECT_EQ(ResolveListPath(dir.Path(), "Music\\a.wav"), dir.Path() + "/Music\\a.wav");
    EXPECT_EQ(ResolveListPath(dir.Path(), "Music\\b.wav"), dir.Path() + "/Music/b.wav");
    // The escape %5C is decoded before the lookup, so it finds the same file as the plain
    // backslash does.
    EXPECT_EQ(ResolveListUrl(dir.Path(), "Music%5Ca.wav"), dir.Path() + "/Music\\a.wav");
}

// Unlike ResolveListPath, this decodes escapes in relative names too: there "x%20y.wav" keeps its
// percent sign, here "a%20b.wav" becomes "a b.wav". Escapes in URLs of other schemes stay as
// written.
TEST(ResolveListUrl, RelativeReferencesAreDecodedAndJoined)
{
    const std::string folder = "/lists/sub";
    const struct {
        std::string url, path;
    } cases[] = {
        {"a%20b.wav", "/lists/sub/a b.wav"},
        {"../x/%E9.ogg", "/lists/x/\xE9.ogg"},
        {"/m/a%20b.wav", "/m/a b.wav"},
        {"file:///m/a%20b.wav", "/m/a b.wav"},
        {"http://h/a%20b.wav", "http://h/a%20b.wav"},
        {"urn:x-example:track", "urn:x-example:track"},
        {"C:\\Music\\a.mp3", "C:\\Music\\a.mp3"},
        {"Caf%C3%A9", "/lists/sub/Caf\xC3\xA9"},
        {"Music\\a%20b.mp3", "/lists/sub/Music/a b.mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveListUrl(folder, c.url), c.path) << c.url;
}

} // namespace
