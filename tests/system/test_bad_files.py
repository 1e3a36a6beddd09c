"""Broken and odd files never stop the player: each shows its message and Next goes on."""
import os

import media
import qnsys


class BadFilesTest(qnsys.SystemTest):
    def test_each_bad_file_reports_and_the_list_goes_on(self):
        player = self.player()
        folder = os.path.join(player.home, "bad")
        os.makedirs(os.path.join(folder, "folder.avi"))
        with open(os.path.join(folder, "noise.wav"), "wb") as f:
            f.write(os.urandom(64 * 1024))
        open(os.path.join(folder, "empty.mid"), "wb").close()
        good = media.make_wav(os.path.join(folder, "good.wav"), 1.0, 440)
        with open(good, "rb") as f:
            header = f.read(44)
        with open(os.path.join(folder, "cut.wav"), "wb") as f:
            f.write(header[:30])
        with open(os.path.join(folder, "text.mpg"), "wb") as f:
            f.write(b"not a video\n" * 100)
        entries = ["noise.wav", "empty.mid", "folder.avi", "cut.wav", "text.mpg", "good.wav"]
        playlist = os.path.join(player.home, "bad.qnl")
        with open(playlist, "wb") as f:
            for name in entries:
                f.write(f"{os.path.join(folder, name)}\b{name}\r\n".encode())
        # The lengths are measured too, so every file is opened once at start.
        os.makedirs(os.path.dirname(player.store_path))
        with open(player.store_path, "wb") as f:
            f.write(b'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings]\n'
                    b'"CalcTime"="1"\n')
        player.start(playlist)
        window = player.wait_window(30)
        qnsys.click_button(window, "play")
        for name in entries[:-1]:
            with self.subTest(name):
                shot = os.path.join(player.home, name + ".png")
                self.assertTrue(qnsys.wait_until(
                    lambda: qnsys.enabled_buttons(player.screenshot(shot))
                    == {"prev", "next", "shuffle", "editlist"}, 10), "not only Next and Previous")
                self.assertLess(qnsys.darkest(shot, qnsys.ERROR_LABEL), 110, "no error text")
                qnsys.click_button(window, "next")
                following = entries[entries.index(name) + 1]
                # A missing file (the folder) leaves the title to the program alone.
                title = "Quinlet" if following == "folder.avi" else f"{following} - Quinlet"
                self.assertTrue(qnsys.wait_until(
                    lambda: f'"{title}"' in player.prop("_NET_WM_ICON_NAME"), 15))
        self.assertTrue(qnsys.wait_until(
            lambda: '"good.wav - Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 15))
        self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(player.process.pid), 10),
                        "the good file after the bad ones does not play")
        self.assertEqual(player.stop(), 0)


if __name__ == "__main__":
    qnsys.main()
