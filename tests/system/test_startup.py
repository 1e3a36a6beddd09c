"""The built binary starts, shows its window, and refuses a bad catalogue from outside."""
import os
import time
import shutil

import media
import qnsys


def catalogue_lines():
    with open(os.path.join(qnsys.SOURCE, "resources", "Quinlet.msg"), "rb") as f:
        return f.read().split(b"\r\n")[:92]


class StartupTest(qnsys.SystemTest):
    def test_window_class_size_and_title(self):
        player = self.player()
        tone = media.make_wav(os.path.join(player.home, "tone.wav"), 65.4, 440)
        playlist = os.path.join(player.home, "my demo list.qnl")  # one argument with blanks
        with open(playlist, "wb") as f:
            f.write(tone.encode() + b"\bA tone (WAV)\r\n")
        player.start(playlist)
        window = player.wait_window()
        self.assertIn('"TVelmorinQuinletMainForm"', player.prop("WM_CLASS"))
        self.assertIn('"Quinlet"', player.prop("WM_NAME"))
        geometry = qnsys.run("xdotool", "getwindowgeometry", window)
        self.assertIn("285x76", geometry)
        qnsys.run("xdotool", "mousemove", "0", "0")  # no button drawn under the pointer
        time.sleep(0.2)
        shot = player.screenshot(os.path.join(player.home, "main.png"))
        self.assertGreater(os.path.getsize(shot), 1000)
        if os.environ.get("QUINLET_SCREENSHOT"):
            shutil.copy(shot, os.environ["QUINLET_SCREENSHOT"])
        self.assertEqual(player.stop(), 0)

    def test_arguments_that_look_like_toolkit_options_are_playlists(self):
        player = self.player()
        tone = media.make_wav(os.path.join(player.home, "tone.wav"), 5.0, 440)
        for name in ("-reverse", "-style"):
            with open(os.path.join(player.home, name), "wb") as f:
                f.write(tone.encode() + b"\b" + name.encode() + b"\r\n")
        # "-style" would take "-reverse" as its value; the last playlist argument wins.
        player.start("-style", "-reverse", cwd=player.home)
        player.wait_window()
        self.assertTrue(qnsys.wait_until(
            lambda: '"-reverse - Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 10),
            player.prop("_NET_WM_ICON_NAME"))
        self.assertEqual(player.stop(), 0)

    def test_failed_catalogue_ends_without_window_or_store(self):
        lines = catalogue_lines()
        cases = {
            "missing": None,
            "version with a blank": b"\r\n".join([b"1.4 "] + lines[1:]),
            "byte order mark": b"\r\n".join([b"\xef\xbb\xbf1.4"] + lines[1:]),
        }
        for name, text in cases.items():
            with self.subTest(name):
                player = self.player(catalogue=text).start()
                box = qnsys.wait_until(lambda: player.windows("--onlyvisible", "--name", "^Quinlet$"))
                self.assertTrue(box, "the failure box did not appear")
                self.assertEqual(player.windows("--class", qnsys.MAIN_CLASS), [])
                qnsys.press(box[0], "Return")
                self.assertEqual(player.exited(), 0)
                self.assertFalse(os.path.exists(os.path.join(player.home, ".config", "quinlet")))

    def test_broken_user_catalogue_ends_the_start(self):
        # The English catalogue beside the binary is not taken in its place.
        lines = catalogue_lines()
        cases = {"wrong version": b"\r\n".join([b"1.3"] + lines[1:]), "empty": b""}
        for name, text in cases.items():
            with self.subTest(name):
                player = self.player(lang="de_DE.UTF-8")
                os.makedirs(os.path.join(player.home, ".config", "quinlet"))
                with open(os.path.join(player.home, ".config", "quinlet", "Quinlet.msg"),
                          "wb") as f:
                    f.write(text)
                player.start()
                box = qnsys.wait_until(lambda: player.windows("--onlyvisible", "--name", "^Quinlet$"))
                self.assertTrue(box, "the failure box did not appear")
                self.assertEqual(player.windows("--class", qnsys.MAIN_CLASS), [])
                qnsys.press(box[0], "Return")
                self.assertEqual(player.exited(), 0)
                self.assertFalse(os.path.exists(player.store_path))

    def test_german_start_shows_the_german_editor(self):
        player = self.player(lang="de_AT.UTF-8")
        tone = media.make_wav(os.path.join(player.home, "tone.wav"), 5.0, 440)
        playlist = os.path.join(player.home, "list.qnl")
        with open(playlist, "wb") as f:
            f.write(tone.encode() + b"\bTon\r\n")
        player.start(playlist)
        window = player.wait_window()
        qnsys.click_button(window, "editlist")
        editor = qnsys.wait_until(
            lambda: player.windows("--onlyvisible", "--name", "^Wiedergabeliste bearbeiten$"))
        self.assertTrue(editor, "no German editor appeared")
        qnsys.press(editor[0], "Escape")
        self.assertTrue(qnsys.wait_until(
            lambda: not player.windows("--onlyvisible", "--name", "^Wiedergabeliste bearbeiten$")))
        self.assertEqual(player.stop(), 0)

    def test_translated_catalogue_from_another_folder(self):
        lines = catalogue_lines()
        lines[1] = b"Kwinlet"
        player = self.player(catalogue=b"\n".join(lines))
        player.start(cwd="/")
        player.wait_window()
        self.assertIn('"Quinlet"', player.prop("WM_NAME"))
        # The taskbar text of an empty playlist is the catalogue's title.
        self.assertIn('"Kwinlet"', player.prop("_NET_WM_ICON_NAME"))
        self.assertEqual(player.stop(), 0)


if __name__ == "__main__":
    qnsys.main()
