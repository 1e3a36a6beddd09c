"""The benchmarks' X watcher sees the window it started map, gets its ping replies and ends
what it started."""
import os
import signal
import subprocess

import qnsys



def built(name):
    """A helper of the build tree under test (build/ or build-sanitize/)."""
    return os.path.join(os.path.dirname(qnsys.binary_path()), name)


class MapWatchTest(qnsys.SystemTest):
    def watch(self, *args):
        """The watcher with the command it starts, both ended with the test; and its lines."""
        process = qnsys.spawn(self, [built("map_watch"), *args],
                              stdout=subprocess.PIPE, text=True)
        return process, qnsys.Lines(process)

    def words(self, lines):
        return lines.next().split()

    def kinds(self, process, lines):
        """{kind: words} of the helper's lines, read until it ends."""
        found = {line.split()[0]: line.split()[1:] for line in lines.rest() if line.split()}
        process.wait(10)
        return found

    def test_map_pings_and_termination(self):
        cases = [
            ("matched by _NET_WM_PID", []),
            ("matched by WM_CLASS", ["--class", "bare_window"]),
        ]
        for name, match in cases:
            with self.subTest(name):
                process, lines = self.watch(*match, "--ping-ms", "20", "--ping-for", "1", "--",
                                            built("bare_window"))
                pid = int(self.words(lines)[1])
                mapped = self.words(lines)
                self.assertEqual(mapped[0], "map")
                self.assertIn(int(mapped[2], 16),
                              {int(w) for w in qnsys.run("xdotool", "search", "--all", "--pid",
                                                         str(pid), check=False).split()})
                stall = self.words(lines)
                self.assertEqual(stall[0], "stall")
                sent, replies = int(stall[2]), int(stall[3])
                self.assertGreater(sent, 0)
                self.assertEqual(replies, sent)

                process.send_signal(signal.SIGTERM)
                self.assertIn("term_exit", self.kinds(process, lines))
                self.assertFalse(os.path.exists(f"/proc/{pid}"), "the program outlived it")

    def test_window_mode_reports_the_commands_exit(self):
        bare, bare_lines = self.watch("--", built("bare_window"))
        bare_lines.next()
        window = self.words(bare_lines)[2]
        for name, command, status in [("success", ["true"], "0"), ("failure", ["false"], "1")]:
            with self.subTest(name):
                process, lines = self.watch("--window", window, "--ping-ms", "20", "--", *command)
                self.assertEqual(self.words(lines)[0], "pid")
                self.assertEqual(self.words(lines)[2], status)
                process.send_signal(signal.SIGTERM)
                found = self.kinds(process, lines)
                self.assertIn("stall", found)
                self.assertNotIn("term_exit", found)  # nothing was left to end
        bare.send_signal(signal.SIGTERM)
        self.kinds(bare, bare_lines)


if __name__ == "__main__":
    qnsys.main()
