/*
 * Runs the main window on playlists whose media files have scripted tags, and checks which title
 * reaches the list rows, window title, tray tip, media controls and playlist editor. A test fills
 * the fake reader and the settings store, starts the window and waits for LengthsKnown, since
 * titles arrive while the files are measured. Rows and CaptionList are compared separately because
 * tags change what is shown, not what is kept. The cover lookup runs on a worker thread and shares
 * its record of asked paths under a mutex. The last test builds metadata from a MediaState without
 * a window.
 */
#include "core/InitUnit.h"
#include "core/Registry.h"
#include "dirtree/DirectoryTree.h"
#include "editor/EditListForm.h"
#include "platform/MprisService.h"
#include "support/FakeTags.h"
#include "support/FolderDrives.h"
#include "support/MainFormFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDBusArgument>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

#include <map>
#include <mutex>

namespace {

const std::string SettingsSection =
    "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings]\n";

class MainFormTags : public MainFormFixture {
protected:
    void AddServices(Platform& platform) override
    {
        tagReader = reader;
        // Called on a worker thread.
        platform.coverArt = [this](const std::string& path) {
            std::lock_guard lock(artMutex);
            artAsked.push_back(path);
            return "file:///art/" + path.substr(path.rfind('/') + 1) + ".jpg";
        };
    }

    // Media files with tags: one whose caption is the editor's for its name, one with a
    // caption of its own, one without tags, one with a title alone.
    TVelmorinQuinletMainForm& StartTagged(const std::string& store = "")
    {
        a = Media("01 a.mp3");
        b = Media("b.mp3");
        c = Media("c.mp3");
        d = Media("d.ogg");
        // The fields are title, artist, album and track number; c is left out and so has no tags
        // at all.
        reader->tags = {{a, {"Song", "Band", "Record", 3}}, {b, {"Other", "Band", "", 0}},
                        {d, {"Lone title", "", "", 0}}};
        // The blank line closes the settings section, so a test can pass a section of its own in
        // store.
        StoreText(SettingsSection + "\"CalcTime\"=\"1\"\n\n" + store);
        // Caption 01 a equals the file name without its extension, so it gives way to the tag
        // title; Mine does not, so Other is never shown.
        auto& f = Start({PlaylistFile({{a, "01 a"}, {b, "Mine"}, {c, "c"}, {d, ""}})});
        // An EXPECT, because an ASSERT returns without a value and cannot be used in a function
        // that returns one.
        EXPECT_TRUE(LengthsKnown());
        return f;
    }

    QStringList BoxRows() const
    {
        QStringList rows;
        for (int i = 0; i < form->FileBox->count(); ++i)
            rows << form->FileBox->itemText(i);
        return rows;
    }

    std::shared_ptr<FakeTags> reader = std::make_shared<FakeTags>();
    std::mutex artMutex;
    std::vector<std::string> artAsked;
    std::string a, b, c, d;
};

TEST_F(MainFormTags, EntriesWithoutACaptionOfTheirOwnShowTheirTagsTitles)
{
    auto& f = StartTagged();
    EXPECT_EQ(BoxRows(), QStringList({"Band - Song", "Mine", "c", "Lone title"}));
    // What is kept and stored is the caption as it was.
    EXPECT_EQ(f.CaptionList, (StringList{"01 a", "Mine", "c", ""}));
    // Measured again (the lengths switched on, entries dropped in), the titles stay meanwhile.
    f.FillTimeList();
    // Proves that the rows below are read while the new measuring is still running, not after it.
    EXPECT_TRUE(f.LengthsPending());
    EXPECT_EQ(BoxRows(), QStringList({"Band - Song", "Mine", "c", "Lone title"}));
    ASSERT_TRUE(LengthsKnown());
    f.PlayButtonClick();
    EXPECT_EQ(f.ApplicationTitle(), QStringLiteral("Band - Song - Quinlet"));
    EXPECT_EQ(f.TrayTip(), QStringLiteral("Quinlet - Band - Song"));

    const MediaState s = f.Controls()->State();
    EXPECT_EQ(s.caption, "Band - Song");
    EXPECT_EQ(s.artist, "Band");
    EXPECT_EQ(s.album, "Record");
    EXPECT_EQ(s.trackNumber, 3);
    // The picture is looked for on a worker, once per entry, and comes as a change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Controls()->State().artUrl == "file:///art/01 a.mp3.jpg"; }, 5000));
    // The URL is already known here; a second lookup for the same entry would put a second path
    // into artAsked.
    f.Controls()->State();
    std::lock_guard lock(artMutex);
    EXPECT_EQ(artAsked, std::vector<std::string>{a});
}

TEST_F(MainFormTags, TheSettingOffShowsTheCaptionsAndLivesInASectionOfItsOwn)
{
    // Album differs from the default gain, so the checked item proves that the stored value was
    // read.
    auto& f = StartTagged(PlaybackStoreText + "\"TitlesFromTags\"=\"0\"\n\"ReplayGain\"=\"album\"\n");
    EXPECT_EQ(BoxRows(), QStringList({"01 a", "Mine", "c", ""}));
    ASSERT_NE(f.TitlesFromTagsItem, nullptr);
    EXPECT_FALSE(f.TitlesFromTagsItem->isChecked());
    EXPECT_TRUE(f.ReplayGainItems[1]->isChecked());
    EXPECT_FALSE(f.ReplayGainItems[0]->isChecked());

    // The menu turns them on and chooses another gain; both are stored where they were read.
    f.TitlesFromTagsItem->trigger();
    EXPECT_TRUE(TitlesFromTags);
    ASSERT_TRUE(LengthsKnown());
    EXPECT_EQ(BoxRows(), QStringList({"Band - Song", "Mine", "c", "Lone title"}));
    f.ReplayGainItems[2]->trigger();
    EXPECT_EQ(ReplayGain, ReplayGainMode::Off);
    EXPECT_FALSE(f.ReplayGainItems[1]->isChecked());
    f.TitlesFromTagsItem->trigger();
    EXPECT_EQ(BoxRows(), QStringList({"01 a", "Mine", "c", ""}));
    // The window is closed before the store is read, so that the values are the ones it leaves
    // behind.
    Exit();
    TRegIniFile ini(store, SettingsKey);
    EXPECT_EQ(ini.ReadString("Playback", "TitlesFromTags", "(none)"), "0");
    EXPECT_EQ(ini.ReadString("Playback", "ReplayGain", "(none)"), "off");
    // The default comes back when the key is missing, which shows that nothing was written to the
    // general section.
    EXPECT_EQ(ini.ReadString("Settings", "TitlesFromTags", "(none)"), "(none)");
}

TEST_F(MainFormTags, AStoreWithoutThemHasTitlesFromTagsAndTrackGain)
{
    auto& f = StartTagged();
    EXPECT_TRUE(f.TitlesFromTagsItem->isChecked());
    EXPECT_TRUE(f.ReplayGainItems[0]->isChecked());
    EXPECT_EQ(ReplayGain, ReplayGainMode::Track);
}

TEST_F(MainFormTags, WithTheLengthsOffTheTitlesStillComeWithoutTheFallbackOrTheBusyCursor)
{
    a = Media("a.mp3", 5000);
    reader->tags = {{a, {"Song", "Band", "", 0}}};
    StoreText(SettingsSection + "\"CalcTime\"=\"0\"\n");
    auto& f = Start({PlaylistFile({{a, "a"}})});
    // Checked before the wait, since a busy cursor could be gone once the work is done.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(LengthsKnown());
    EXPECT_EQ(BoxRows(), QStringList({"Band - Song"}));
    // The fake fallback knows the file's length: it was never asked.
    EXPECT_EQ(f.TimeList, StringList{Msg(kMsgBadFile)});
}

TEST_F(MainFormTags, TheEditorsPlaylistShowsTagTitlesAndTheFilePaneFileNames)
{
    auto& f = StartTagged();
    FolderDrives drives(dir.File("media"));
    TEditListForm editor(drives, nullptr, nullptr, nullptr, &f);
    f.EditListForm = &editor;
    QStringList playRows, fileRows;
    // EditListButtonClick runs the editor modally and returns when it closes, so the rows are read
    // by a timer queued beforehand that fires inside the editor's own loop.
    QTimer::singleShot(0, &editor, [&] {
        playRows = Rows(editor.PlayListBox);
        editor.DirectoryListBox->setCurrentItem(DriveNode(editor.DirectoryListBox));
        fileRows = Rows(editor.FileListBox);
        // What the editor hands back is the captions, not what its rows show.
        editor.done(QDialog::Accepted);
    });
    f.EditListButtonClick();
    // The editor lives on this stack, so the window must not keep its address after the test.
    f.EditListForm = nullptr;
    EXPECT_EQ(playRows, QStringList({"Band - Song", "Mine", "c", "Lone title"}));
    EXPECT_TRUE(fileRows.contains("01 a")) << fileRows.join(", ").toStdString();
    EXPECT_FALSE(fileRows.contains("Band - Song"));
    EXPECT_EQ(f.CaptionList, (StringList{"01 a", "Mine", "c", ""}));
}

TEST(MprisMetadataTest, CarriesTheTagsTheCoverAndAUrlForEveryEntry)
{
    MediaState state;
    state.entry = 0;
    state.listId = "1";
    state.path = "/music/a b.mp3";
    state.caption = "Band - Song";
    state.artist = "Band";
    state.album = "Record";
    state.trackNumber = 3;
    state.artUrl = "file:///cache/art/x.jpg";
    state.lengthMs = 2500;
    const QVariantMap map = MprisService::Metadata(state);
    EXPECT_EQ(map.value("xesam:title").toString(), "Band - Song");
    EXPECT_EQ(map.value("xesam:artist").toStringList(), QStringList{"Band"});
    EXPECT_EQ(map.value("xesam:album").toString(), "Record");
    EXPECT_EQ(map.value("xesam:trackNumber").toInt(), 3);
    EXPECT_EQ(map.value("mpris:artUrl").toString(), "file:///cache/art/x.jpg");
    // Milliseconds become microseconds: 2500 gives 2500000.
    EXPECT_EQ(map.value("mpris:length").toLongLong(), 2500000);
    EXPECT_EQ(map.value("xesam:url").toString(), "file:///music/a%20b.mp3");

    // An entry without tags carries none of their keys; a URL entry keeps its URL.
    MediaState bare = state;
    bare.artist.clear();
    bare.album.clear();
    bare.trackNumber = 0;
    bare.artUrl.clear();
    bare.path = "http://radio.example/live?x=1";
    const QVariantMap plain = MprisService::Metadata(bare);
    // Presence is tested with contains, since value gives an empty result for a missing key and
    // would not tell it from an empty one.
    for (const char* key : {"xesam:artist", "xesam:album", "xesam:trackNumber", "mpris:artUrl"})
        EXPECT_FALSE(plain.contains(key)) << key;
    EXPECT_EQ(plain.value("xesam:url").toString(), "http://radio.example/live?x=1");
}

}  // namespace
