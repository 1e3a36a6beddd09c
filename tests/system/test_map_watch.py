"""The benchmarks' X watcher sees the window it started map, gets its ping replies and ends
what it started."""
import os
import signal
import subprocess

import qnsys

BUILD = os.path.join(qnsys.SOURCE, "build")


class MapWatchTest(qnsys.SystemTest):
    def watch(self, *args):
        process = subprocess.Popen([os.path.join(BUILD, "map_watch"), *args],
                                   stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def lines(self, process):
        """{kind: words} of the helper's lines, read until it ends."""
        out, _ = process.communicate(timeout=30)
        return {line.split()[0]: line.split()[1:] for line in out.splitlines() if line.split()}

    def test_map_pings_and_termination(self):
        cases = [
            ("matched by _NET_WM_PID", []),
            ("matched by WM_CLASS", ["--class", "bare_window"]),
        ]
        for name, match in cases:
            with self.subTest(name):
                process = self.watch(*match, "--ping-ms", "20", "--ping-for", "1", "--",
                                     os.path.join(BUILD, "bare_window"))
                pid = int(process.stdout.readline().split()[1])
                mapped = process.stdout.readline().split()
                self.assertEqual(mapped[0], "map")
                self.assertIn(int(mapped[2], 16),
                              {int(w) for w in qnsys.run("xdotool", "search", "--all", "--pid",
                                                         str(pid), check=False).split()})
                stall = process.stdout.readline().split()
                self.assertEqual(stall[0], "stall")
                sent, replies = int(stall[2]), int(stall[3])
                self.assertGreater(sent, 0)
                self.assertEqual(replies, sent)

                process.send_signal(signal.SIGTERM)
                self.assertIn("term_exit", self.lines(process))
                self.assertFalse(os.path.exists(f"/proc/{pid}"), "the program outlived it")

    def test_window_mode_reports_the_commands_exit(self):
        bare = self.watch("--", os.path.join(BUILD, "bare_window"))
        bare.stdout.readline()
        window = bare.stdout.readline().split()[2]
        for name, command, status in [("success", ["true"], "0"), ("failure", ["false"], "1")]:
            with self.subTest(name):
                process = self.watch("--window", window, "--ping-ms", "20", "--", *command)
                self.assertEqual(process.stdout.readline().split()[0], "pid")
                self.assertEqual(process.stdout.readline().split()[2], status)
                process.send_signal(signal.SIGTERM)
                found = self.lines(process)
                self.assertIn("stall", found)
                self.assertNotIn("term_exit", found)  # nothing was left to end
        bare.send_signal(signal.SIGTERM)
        self.lines(bare)


if __name__ == "__main__":
    qnsys.main()
