"""The running player as a screen reader finds it over AT-SPI: the test starts the
accessibility bus on the private session bus of the test services, runs the player with Qt's
bridge on, and reads the tree from outside with pyatspi."""
import json
import os
import subprocess
import time
import unittest

import qnsys

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# pyatspi comes with Debian's own Python, whichever Python runs the tests.
SYSTEM_PYTHON = "/usr/bin/python3"
TREE = os.path.join(qnsys.HERE, "helpers", "atspi_tree.py")

TOOLBAR = ["Play", "Pause", "Stop", "Previous", "Next", "Rewind", "Fastforward",
           "Randomize Playlist", "Edit Playlist"]


def bus_address():
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus",
                          "--object-path", "/org/a11y/bus", "--method",
                          "org.a11y.Bus.GetAddress"], capture_output=True, text=True, timeout=10)
    return out.returncode == 0 and "unix:" in out.stdout


class Accessibility(qnsys.SystemTest):
    def setUp(self):
        super().setUp()
        for path in (LAUNCHER, SYSTEM_PYTHON):
            self.assertTrue(os.path.exists(path),
                            f"{path} is missing: scripts/setup.sh --test installs it")
        # Our own accessibility bus on the test's session bus; its daemon and registry run in
        # the launcher's process group and end with it.
        qnsys.spawn(self, [LAUNCHER, "--launch-immediately", "--a11y=1"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(qnsys.run, "xprop", "-root", "-remove", "AT_SPI_BUS", check=False)
        self.assertTrue(qnsys.wait_until(bus_address, 15), "the accessibility bus did not start")

    def tree(self, pid, *action, complete=lambda nodes: True, timeout=20.0):
        """The player's nodes, once it has registered and the tree holds what complete asks."""
        nodes = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            out = subprocess.run([SYSTEM_PYTHON, TREE, str(pid), *action], capture_output=True,
                                 text=True, timeout=30)
            if out.returncode == 0:
                nodes = [json.loads(line) for line in out.stdout.splitlines()]
                if complete(nodes):
                    return nodes
                action = ()  # pressed once; now only read again
            time.sleep(0.3)
        self.fail(f"no complete tree over AT-SPI: {nodes}")

    @staticmethod
    def named(nodes, role, name):
        return [n for n in nodes if n["role"] == role and n["name"] == name]

    def test_main_window_controls_carry_names_and_roles(self):
        player = self.player(extra_env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}).start()
        player.wait_window()
        nodes = self.tree(player.process.pid,
                          complete=lambda ns: len([n for n in ns if n["role"] == "push button"])
                          >= len(TOOLBAR) + 2)

        self.assertTrue(self.named(nodes, "frame", "Quinlet"), "the window reads as a frame")
        self.assertTrue([n for n in nodes if n["role"] == "tool bar"], "and has a toolbar")
        for name in TOOLBAR + ["Show Volume Control"]:
            with self.subTest(button=name):
                found = self.named(nodes, "push button", name)
                self.assertEqual(len(found), 1, f"one push button named {name!r}")
                self.assertTrue(found[0]["showing"])
                self.assertTrue(found[0]["focusable"])
        self.assertTrue(self.named(nodes, "combo box", "Playlist"))
        self.assertTrue(self.named(nodes, "slider", "Position in File"))
        hidden = self.named(nodes, "push button", "Hide Volume Control")
        self.assertEqual(len(hidden), 1)
        self.assertFalse(hidden[0]["showing"])
        # The closed panel's bars lie beyond the window's edge and take no focus.
        for name in ("Left Channel Volume", "Right Channel Volume"):
            with self.subTest(bar=name):
                bar = self.named(nodes, "slider", name)
                self.assertEqual(len(bar), 1)
                self.assertFalse(bar[0]["focusable"])
        unnamed = [n for n in nodes if n["role"] in ("push button", "slider", "combo box")
                   and not n["name"]]
        self.assertEqual(unnamed, [])

        # A screen reader's user opens the panel through the button's action: the bars take
        # the focus then, and the buttons trade places.
        def opened(ns):
            bars = [n for n in ns if n["role"] == "slider" and "Channel" in n["name"]]
            return bars and all(n["focusable"] for n in bars)
        nodes = self.tree(player.process.pid, "press", "Show Volume Control", complete=opened)
        self.assertTrue(self.named(nodes, "push button", "Hide Volume Control")[0]["showing"])
        self.assertFalse(self.named(nodes, "push button", "Show Volume Control")[0]["showing"])
        self.assertEqual(player.stop(), 0)


class MenuKeys(qnsys.SystemTest):
    """The X server's keys: the menu key and Shift+F10 open the window's menu (a window of
    its own), also with the focus on the playlist box; Esc closes it."""

    def test_menu_key_and_shift_f10_open_the_menu(self):
        player = self.player().start()
        player.wait_window()
        # The pointer away from the window, so no tool tip comes and goes meanwhile.
        qnsys.run("xdotool", "mousemove", "1270", "1015")
        time.sleep(0.3)
        before = set(player.windows("--onlyvisible"))

        def menus():
            return set(player.windows("--onlyvisible")) - before
        for keys in (["Menu"], ["shift+F10"], ["Tab", "Menu"]):
            with self.subTest(keys=keys):
                player.key(*keys)
                self.assertTrue(qnsys.wait_until(menus, 5), "no menu")
                # The open menu holds the keyboard: the key goes to it without a focus change.
                qnsys.run("xdotool", "key", "Escape")
                self.assertTrue(qnsys.wait_until(lambda: not menus(), 5), "the menu stays")
        self.assertEqual(player.stop(), 0)

if __name__ == "__main__":
    qnsys.main()
