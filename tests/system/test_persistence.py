"""Settings and the playlist survive an Exit and a new start, seen in the store file."""
import os
import signal

import media
import qnsys

KEY = "HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet"


class PersistenceTest(qnsys.SystemTest):
    def make_playlist(self, player):
        folder = os.path.join(player.home, "media")
        os.makedirs(folder, exist_ok=True)
        entries = []
        for n, caption in enumerate(["One", "Two", "Three"]):
            path = os.path.join(folder, f"t{n}.wav")
            media.make_wav(path, 1.0, 330 + 110 * n)
            entries.append((path, caption))
        playlist = os.path.join(player.home, "list.qnl")
        with open(playlist, "wb") as f:
            for path, caption in entries:
                f.write(f"{path}\b{caption}\r\n".encode())
        return playlist, entries

    def test_exit_saves_and_next_start_restores(self):
        player = self.player()
        playlist, entries = self.make_playlist(player)
        player.start(playlist)
        window = player.wait_window()
        qnsys.click_button(window, "next")
        qnsys.wait_until(lambda: '"Two - Quinlet"' in player.prop("_NET_WM_ICON_NAME"))
        qnsys.click_button(window, "stop")
        qnsys.open_menu_and_choose(window, "x")
        self.assertEqual(player.exited(), 0)

        store = qnsys.store_values(player.read_store())
        self.assertEqual(store[KEY + "\\Settings"], {
            "File Number": "1", "Hot Keys": "6", "CheckExt": "1", "CalcTime": "0",
            "HideWindow": "1", "ShowIcon": "1"})
        self.assertEqual(store[KEY + "\\Files"],
                         {str(i): f"{p}\b{c}" for i, (p, c) in enumerate(entries)})
        self.assertEqual(os.stat(player.store_path).st_mode & 0o777, 0o600)

        again = self.player(home=player.home).start()
        again.wait_window()
        self.assertIn('"Two - Quinlet"', again.prop("_NET_WM_ICON_NAME"))
        self.assertEqual(again.stop(), 0)

    def test_signals_save_like_exit_and_empty_playlist_has_no_files_key(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(sig=sig):
                player = self.player().start()
                player.wait_window()
                self.assertEqual(player.stop(sig), 0)
                store = qnsys.store_values(player.read_store())
                self.assertEqual(store[KEY + "\\Settings"]["File Number"], "0")
                self.assertNotIn(KEY + "\\Files", store)

    def test_a_signal_that_cannot_save_fails_with_the_reason_on_stderr(self):
        player = self.player()
        playlist, _ = self.make_playlist(player)
        player.start(playlist)
        player.wait_window()
        self.assertEqual(player.stop(), 0)
        saved = player.read_store()

        # The folder goes aside and a file takes its place: no one writes there, root included.
        folder = os.path.dirname(player.store_path)
        again = self.player(home=player.home).start()
        again.wait_window()
        os.rename(folder, folder + ".kept")
        with open(folder, "w") as f:
            f.write("not a folder")
        code = again.stop(signal.SIGTERM)
        self.assertNotIn(code, (0, None, -signal.SIGKILL))
        self.assertIn(f'"{folder}": Not a directory', again.output())
        with open(os.path.join(folder + ".kept", "quinlet.reg"), "rb") as f:
            self.assertEqual(f.read(), saved)


if __name__ == "__main__":
    qnsys.main()
