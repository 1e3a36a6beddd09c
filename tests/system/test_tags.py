"""Files with tags: the window and MPRIS show their titles, their lengths and tags come from
the TagLib module and reach the length cache, and a list of waves never maps TagLib."""
import os
import urllib.parse

import media
import mpris
import qnsys

KEY = "HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet"
STORE = (b'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings]\n'
         b'"CalcTime"="1"\n')


def mapped(pid, name):
    with open(f"/proc/{pid}/maps") as f:
        return name in f.read()


class TagsTest(qnsys.SystemTest):
    def start(self, player, entries, store=STORE):
        """Starts the player on a list of (path, caption) with the store given."""
        playlist = os.path.join(player.home, "list.qnl")
        with open(playlist, "wb") as f:
            for path, caption in entries:
                f.write(path.encode() + b"\b" + caption.encode() + b"\r\n")
        os.makedirs(os.path.dirname(player.store_path))
        with open(player.store_path, "wb") as f:
            f.write(store)
        player.start(playlist)
        player.wait_window(30)
        return player

    def tagged_files(self, folder):
        os.makedirs(folder)
        files = [
            media.make_tagged(os.path.join(folder, "01 morning.mp3"), 2.0, "Morning", "The Larks",
                              "Dawn", 2),
            media.make_tagged(os.path.join(folder, "noon.flac"), 3.0, "Noon", "Sun", "Day", 5),
            media.make_tagged(os.path.join(folder, "evening.ogg"), 2.0, "Evening"),
            media.make_tagged(os.path.join(folder, "dusk.m4a"), 2.0, "Dusk", "Bat", "", 7),
            media.make_tagged(os.path.join(folder, "night.opus"), 2.0, "Night", "Owl"),
        ]
        with open(os.path.join(folder, "cover.jpg"), "wb") as f:
            f.write(b"\xff\xd8\xff\xe0 a cover")
        return files

    def test_titles_lengths_and_mpris_metadata_come_from_the_tags(self):
        player = self.player()
        home = player.home
        files = self.tagged_files(os.path.join(home, "music"))
        # Captions as the editor stores them, but the last: a caption of its own wins.
        captions = ["01 morning", "noon", "evening", "dusk", "My owl"]
        self.start(player, list(zip(files, captions)))
        self.assertTrue(qnsys.wait_until(
            lambda: '"The Larks - Morning - Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 20),
            player.prop("_NET_WM_ICON_NAME"))
        self.assertTrue(mapped(player.process.pid, "quinlet-taglib.so"))

        remote = mpris.Remote(player)
        meta = remote.metadata()
        self.assertEqual(meta["xesam:title"][1], "'The Larks - Morning'")
        self.assertEqual(meta["xesam:artist"][1], "['The Larks']")
        self.assertEqual(meta["xesam:album"][1], "'Dawn'")
        self.assertEqual(meta["xesam:trackNumber"][1], "2")
        self.assertEqual(meta["xesam:url"][1], "'file://" + urllib.parse.quote(files[0]) + "'")
        cover = os.path.join(os.path.dirname(files[0]), "cover.jpg")
        self.assertEqual(meta["mpris:artUrl"][1], "'file://" + urllib.parse.quote(cover) + "'")
        length_us = int(meta["mpris:length"][1])
        self.assertLess(abs(length_us - 2000000), 150000, length_us)

        expected = ["Sun - Noon", "Evening", "Bat - Dusk", "My owl"]
        for title in expected:
            remote.call("Next")
            with self.subTest(title):
                self.assertTrue(qnsys.wait_until(
                    lambda: f'"{title} - Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 15),
                    player.prop("_NET_WM_ICON_NAME"))
                self.assertTrue(qnsys.wait_until(
                    lambda: remote.metadata()["xesam:title"][1] == f"'{title}'", 10))
        self.assertEqual(remote.metadata()["xesam:artist"][1], "['Owl']")

        # The lengths and tags that were read reach the cache, for the next start.
        cache = os.path.join(home, ".cache", "quinlet", "lengths")
        self.assertTrue(qnsys.wait_until(lambda: os.path.exists(cache), 10))
        with open(cache, "rb") as f:
            lines = f.read().decode().splitlines()
        self.assertEqual(lines[0], "quinlet lengths 2")
        rows = {line.split("\t")[-1]: line.split("\t")[2:7] for line in lines[1:]}
        self.assertEqual(rows[files[1]][1:], ["5", "Noon", "Sun", "Day"])
        self.assertLess(abs(int(rows[files[1]][0]) - 3000), 150)
        self.assertEqual(rows[files[2]][1:], ["0", "Evening", "", ""])
        self.assertEqual(rows[files[3]][1:], ["7", "Dusk", "Bat", ""])
        player.stop()

    def test_the_setting_off_shows_the_captions(self):
        player = self.player()
        files = self.tagged_files(os.path.join(player.home, "music"))
        store = STORE + (b'\n[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Playback]\n'
                         b'"TitlesFromTags"="0"\n')
        self.start(player, [(files[0], "01 morning")], store)
        self.assertTrue(qnsys.wait_until(
            lambda: '"01 morning - Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 15))
        remote = mpris.Remote(player)
        self.assertEqual(remote.metadata()["xesam:title"][1], "'01 morning'")
        player.stop()
        values = qnsys.store_values(player.read_store())
        self.assertEqual(values[KEY + "\\Playback"]["TitlesFromTags"], "0")
        self.assertEqual(values[KEY + "\\Playback"]["ReplayGain"], "track")

    def test_a_list_of_waves_never_maps_taglib(self):
        player = self.player()
        home = player.home
        folder = os.path.join(home, "waves")
        os.makedirs(folder)
        waves = [media.make_wav(os.path.join(folder, f"{n}.wav"), 1.0) for n in "abc"]
        self.start(player, [(w, os.path.basename(w)[0]) for w in waves])
        cache = os.path.join(home, ".cache", "quinlet", "lengths")
        self.assertTrue(qnsys.wait_until(
            lambda: '"a - Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 15))
        remote = mpris.Remote(player)
        remote.call("Next")
        self.assertTrue(qnsys.wait_until(
            lambda: '"b - Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 15))
        self.assertFalse(mapped(player.process.pid, "quinlet-taglib.so"))
        self.assertFalse(mapped(player.process.pid, "libtag.so"))
        self.assertFalse(os.path.exists(cache), "the headers settle waves: nothing to keep")
        player.stop()


if __name__ == "__main__":
    qnsys.main()
