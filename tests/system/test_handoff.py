"""A second start hands its playlist to the running player and ends without a window."""
import os
import subprocess
import time

import media
import qnsys

KEY = "HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet"


def write_playlist(path, entries):
    with open(path, "wb") as f:
        for file, caption in entries:
            f.write(file.encode() + b"\b" + caption.encode() + b"\r\n")
    return path


class MapWatch:
    """Records the windows mapped on the display while it runs."""

    def __enter__(self):
        self.process = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        time.sleep(0.5)  # until xev has selected the root window's events
        return self

    def __exit__(self, *exc):
        time.sleep(0.3)
        self.process.terminate()
        out, _ = self.process.communicate(timeout=10)
        self.mapped = set()
        lines = out.splitlines()
        for i, line in enumerate(lines):
            if line.startswith("MapNotify") and i + 1 < len(lines):
                words = lines[i + 1].replace(",", " ").split()
                self.mapped.add(int(words[words.index("window") + 1], 16))
        return False


class HandOffTest(qnsys.SystemTest):
    def make_lists(self, home):
        folder = os.path.join(home, "media")
        os.makedirs(folder)
        files = {}
        for name in ("a", "b", "c"):
            files[name] = os.path.join(folder, name + ".wav")
            media.make_wav(files[name], 0.5, 440)
        first = write_playlist(os.path.join(home, "first.qnl"),
                               [(files["a"], "Alpha"), (files["b"], "Beta")])
        second = write_playlist(os.path.join(home, "second list.qnl"),
                                [(files["c"], "Bravo"), (files["a"], "Alpha")])
        return first, second

    def own_windows(self, player):
        return {int(w) for w in player.windows()}

    def test_second_starts_hand_over_and_end(self):
        first = self.player()
        first_list, second_list = self.make_lists(first.home)
        os.makedirs(os.path.dirname(first.store_path))
        with open(first.store_path, "wb") as f:
            f.write(b"REGEDIT4\r\n\r\n")
        store_before = (os.stat(first.store_path).st_mtime_ns, first.read_store())
        first.start(first_list)
        window = first.wait_window()
        self.assertIn('"Alpha - Quinlet"', first.prop("_NET_WM_ICON_NAME"))

        # The sender waits for the load, so the title has changed once it has ended.
        cases = [
            ("a missing path", (os.path.join(first.home, "gone.qnl"),), '"Quinlet"'),
            ("a playlist path", (second_list,), '"Bravo - Quinlet"'),
            ("only /M", ("/M",), '"Bravo - Quinlet"'),
        ]
        for name, args, title in cases:
            with self.subTest(name):
                with MapWatch() as watch:
                    second = self.player(home=first.home).start(*args)
                    self.assertEqual(second.exited(15), 0, second.output())
                self.assertIn(title, first.prop("_NET_WM_ICON_NAME"))
                self.assertLessEqual(watch.mapped, self.own_windows(first),
                                     "the second start mapped a window")
                visible = qnsys.run("xdotool", "search", "--onlyvisible", "--class",
                                    qnsys.MAIN_CLASS, check=False).split()
                self.assertEqual(visible, [window])
                self.assertEqual((os.stat(first.store_path).st_mtime_ns, first.read_store()),
                                 store_before, "the second start wrote the store")

        # The running one saves what it holds at exit: the list handed over last.
        self.assertEqual(first.stop(), 0)
        files = qnsys.store_values(first.read_store())[KEY + "\\Files"]
        self.assertEqual([v.split("\b")[1] for v in files.values()], ["Bravo", "Alpha"])

    def test_a_start_after_a_killed_one_runs_and_two_at_once_leave_one(self):
        first = self.player()
        first_list, second_list = self.make_lists(first.home)
        first.start(first_list)
        first.wait_window()
        first.stop(qnsys.signal.SIGKILL)  # leaves its socket file behind

        # Two starts at the same moment: one listens, the other hands over and ends.
        one = self.player(home=first.home).start(first_list)
        other = self.player(home=first.home).start(second_list)
        ended = qnsys.wait_until(
            lambda: [p for p in (one, other) if p.process.poll() is not None], 20)
        self.assertEqual(len(ended), 1, "not exactly one of the two starts ended")
        self.assertEqual(ended[0].process.returncode, 0, ended[0].output())
        running = other if ended[0] is one else one
        running.wait_window()
        time.sleep(0.5)
        self.assertIsNone(running.process.poll())
        self.assertEqual(len(qnsys.run("xdotool", "search", "--onlyvisible", "--class",
                                       qnsys.MAIN_CLASS, check=False).split()), 1)
        self.assertEqual(running.stop(), 0)


if __name__ == "__main__":
    qnsys.main()
