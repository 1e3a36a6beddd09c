"""Video files play in a window of the program's own, titled with the entry, one after
another."""
import os
import shutil

import media
import qnsys


class VideoTest(qnsys.SystemTest):
    def test_avi_mpg_and_dat_play_in_their_own_window(self):
        player = self.player()
        folder = os.path.join(player.home, "video")
        os.makedirs(folder)
        avi = media.make_avi(os.path.join(folder, "clip.avi"), 1.5)
        mpg = media.make_mpg(os.path.join(folder, "clip.mpg"), 1.5)
        dat = os.path.join(folder, "clip.dat")
        shutil.copy(mpg, dat)
        playlist = os.path.join(player.home, "video.qnl")
        with open(playlist, "wb") as f:
            for path, caption in ((avi, "Avi"), (mpg, "Mpg"), (dat, "Dat")):
                f.write(f"{path}\b{caption}\r\n".encode())
        player.start(playlist)
        window = player.wait_window()
        qnsys.click_button(window, "play")
        for caption in ("Avi", "Mpg", "Dat"):
            with self.subTest(caption):
                self.assertTrue(qnsys.wait_until(
                    lambda: f'"{caption} - Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 15))
                video = qnsys.wait_until(lambda: player.windows(
                    "--onlyvisible", "--name", f"^{caption}$"), 10)
                self.assertTrue(video, "no video window titled with the entry while playing")
                self.assertIn('"quinlet", "Quinlet"',
                              qnsys.run("xprop", "-id", video[0], "WM_CLASS"))
                self.assertIn(f'"{caption}"', qnsys.run("xprop", "-id", video[0], "_NET_WM_NAME"))
                icon = qnsys.run("xprop", "-id", video[0], "-len", "64", "_NET_WM_ICON")
                self.assertIn("_NET_WM_ICON(CARDINAL)", icon)
                if os.environ.get("QN_SHOT"):
                    qnsys.run("import", "-window", video[0], f"/tmp/install_{caption}.png")
                # No sink made a window of its own beside ours (a sink names its window).
                named = [w for w in qnsys.other_windows()
                         if "not found" not in qnsys.run("xprop", "-id", w, "WM_NAME",
                                                         check=False)]
                self.assertEqual(named, [])
                self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(player.process.pid), 10))
        # After the last clip the list starts again from the first.
        self.assertTrue(qnsys.wait_until(
            lambda: '"Avi - Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 15))
        self.assertEqual(player.stop(), 0)


if __name__ == "__main__":
    qnsys.main()
