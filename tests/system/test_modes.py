"""What follows the end of an entry, and where the current entry starts after a new start:
the real binary, real files, the store file and the media controls seen from outside."""
import os
import time

import media
import mpris
import qnsys

KEY = "HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet"


def write_playlist(path, entries):
    with open(path, "wb") as f:
        for file, caption in entries:
            f.write(file.encode() + b"\b" + caption.encode() + b"\r\n")


def write_store(player, sections):
    """A store file as a person would write it, before the first start."""
    os.makedirs(os.path.dirname(player.store_path), exist_ok=True)
    text = "REGEDIT4\r\n\r\n"
    for section, values in sections.items():
        text += f"[{KEY}\\{section}]\r\n"
        text += "".join(f'"{name}"="{value}"\r\n' for name, value in values.items())
        text += "\r\n"
    with open(player.store_path, "wb") as f:
        f.write(text.encode())


def icon_name(player):
    return player.prop("_NET_WM_ICON_NAME")


class ModesTest(qnsys.SystemTest):
    def make_files(self, player, seconds, names):
        """(path, caption) entries; a name that starts with "gone" is not made."""
        folder = os.path.join(player.home, "media")
        os.makedirs(folder, exist_ok=True)
        entries = []
        for n, name in enumerate(names):
            path = os.path.join(folder, name + ".wav")
            if not name.startswith("gone"):
                media.make_wav(path, seconds, 330 + 110 * n)
            entries.append((path, name.capitalize()))
        playlist = os.path.join(player.home, "list.qnl")
        write_playlist(playlist, entries)
        return playlist, entries

    def test_quit_mid_track_and_the_next_start_stands_at_that_point(self):
        player = self.player()
        playlist, _ = self.make_files(player, 8.0, ["one", "two"])
        player.start(playlist)
        window = player.wait_window()
        remote = mpris.Remote(player)
        self.assertEqual(remote.position_us(), 0)
        qnsys.click_button(window, "play")
        self.assertTrue(qnsys.wait_until(lambda: remote.position_us() >= 2_500_000, 15),
                        "the first entry does not get past 2.5 s")
        qnsys.open_menu_and_choose(window, "x")
        self.assertEqual(player.exited(), 0)
        store = qnsys.store_values(player.read_store())
        point = int(store[KEY + "\\Resume"]["Position"])
        self.assertGreaterEqual(point, 2500)
        self.assertLess(point, 8000)
        # The Settings section keeps its six values.
        self.assertEqual(sorted(store[KEY + "\\Settings"]),
                         sorted(["File Number", "Hot Keys", "CheckExt", "CalcTime", "HideWindow",
                                 "ShowIcon"]))

        # The list from the store stands stopped at the point; Play begins there.
        again = self.player(home=player.home).start()
        window = again.wait_window()
        remote = mpris.Remote(again)
        self.assertIn('"One - Quinlet"', icon_name(again))
        self.assertEqual(remote.status(), "Stopped")
        self.assertEqual(remote.position_us(), point * 1000)
        self.assertEqual(qnsys.sink_inputs(again.process.pid), [], "a stream while stopped")
        qnsys.click_button(window, "play")
        self.assertTrue(qnsys.wait_until(lambda: remote.status() == "Playing", 10))
        self.assertGreaterEqual(remote.position_us(), point * 1000)
        self.assertLess(remote.position_us(), point * 1000 + 3_000_000)
        self.assertEqual(again.stop(), 0)

        # A list from the command line starts at 0.
        third = self.player(home=player.home).start(playlist)
        third.wait_window()
        remote = mpris.Remote(third)
        self.assertTrue(qnsys.wait_until(lambda: '"One - Quinlet"' in icon_name(third), 10))
        self.assertEqual(remote.position_us(), 0)
        self.assertEqual(third.stop(), 0)

    def play_through_a_missing_file(self, skip):
        player = self.player()
        playlist, _ = self.make_files(player, 1.0, ["one", "gone", "three"])
        if skip is not None:
            write_store(player, {"Modes": {"SkipUnplayable": "1" if skip else "0"}})
        player.start(playlist)
        window = player.wait_window()
        remote = mpris.Remote(player)
        qnsys.click_button(window, "play")
        self.assertTrue(qnsys.wait_until(lambda: remote.status() == "Playing", 10))
        return player, remote

    def test_a_missing_file_in_the_middle_is_skipped_with_the_setting_on(self):
        player, remote = self.play_through_a_missing_file(True)
        self.assertTrue(qnsys.wait_until(lambda: '"Three - Quinlet"' in icon_name(player), 15),
                        "the list does not reach the entry after the missing one")
        self.assertIn("three.wav", remote.metadata()["xesam:url"][1])
        self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(player.process.pid), 10),
                        "the entry after the missing one does not play")
        self.assertEqual(player.stop(), 0)
        store = qnsys.store_values(player.read_store())
        self.assertEqual(store[KEY + "\\Modes"]["SkipUnplayable"], "1")

    def test_a_missing_file_in_the_middle_stops_the_list_with_the_setting_off(self):
        for skip in (None, False):
            with self.subTest(stored=skip):
                player, remote = self.play_through_a_missing_file(skip)
                self.assertTrue(qnsys.wait_until(lambda: '"Quinlet"' in icon_name(player), 15),
                                "the list does not reach the missing entry")
                self.assertEqual(remote.metadata()["xesam:title"][1], "'Gone'")
                time.sleep(2.0)  # longer than the entry after it
                self.assertIn('"Quinlet"', icon_name(player))
                self.assertEqual(remote.status(), "Stopped")
                self.assertTrue(qnsys.wait_until(lambda: not qnsys.sink_inputs(player.process.pid), 10))
                self.assertEqual(player.stop(), 0)

    def test_loop_status_from_the_media_controls_while_hidden_in_the_tray(self):
        player = self.player()
        playlist, _ = self.make_files(player, 1.0, ["one", "two", "three"])
        player.start(playlist, "/M")
        remote = mpris.Remote(player)
        self.assertIn("'Playlist'", remote.get("LoopStatus"))
        remote.set("LoopStatus", "<'Track'>")
        self.assertTrue(qnsys.wait_until(lambda: "'Track'" in remote.get("LoopStatus"), 5))
        # The first entry follows itself; the list would be at its third by now.
        remote.call("Play")
        self.assertTrue(qnsys.wait_until(lambda: remote.status() == "Playing", 10))
        time.sleep(3.0)
        self.assertIn("one.wav", remote.metadata()["xesam:url"][1])
        self.assertEqual(remote.status(), "Playing")
        remote.set("LoopStatus", "<'None'>")
        self.assertTrue(qnsys.wait_until(lambda: "'None'" in remote.get("LoopStatus"), 5))
        self.assertEqual(player.stop(), 0)
        store = qnsys.store_values(player.read_store())
        self.assertEqual(store[KEY + "\\Modes"]["Repeat"], "off")


if __name__ == "__main__":
    qnsys.main()
