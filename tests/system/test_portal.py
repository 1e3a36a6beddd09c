"""In a Wayland session the hot keys go through the desktop portal's GlobalShortcuts: a
stand-in portal on the test bus sees the keys bound with the Options' letters and modifiers,
and its activations drive the player. Without the portal, or with fewer keys bound than
asked for, the user is told once, in a notice that does not hold up the window."""
import os
import queue
import subprocess
import threading
import time

import media
import mpris
import qnsys

KEY = "HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet"


class PortalTest(qnsys.SystemTest):
    def setUp(self):
        super().setUp()
        # The display stays X11; the session type alone says Wayland, as under XWayland.
        old = os.environ.get("XDG_SESSION_TYPE")
        os.environ["XDG_SESSION_TYPE"] = "wayland"
        self.addCleanup(lambda: os.environ.__setitem__("XDG_SESSION_TYPE", old) if old
                        else os.environ.pop("XDG_SESSION_TYPE", None))

    def stop_portal(self):
        self.portal.stdin.close()
        self.portal.terminate()
        self.portal.wait(10)

    def start_portal(self, *args):
        helper = os.path.join(os.path.dirname(qnsys.binary_path()), "shortcuts_portal")
        self.portal = subprocess.Popen([helper, *args], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True, bufsize=1)
        self.addCleanup(self.portal.wait, 10)
        self.addCleanup(self.portal.terminate)
        self.addCleanup(self.portal.stdin.close)
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(l.rstrip("\n")) for l in self.portal.stdout],
                         daemon=True).start()
        self.assertEqual(self.lines.get(timeout=10), "ready")

    def lines_until(self, prefix, timeout=15):
        seen = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=0.5)
            except queue.Empty:
                continue
            seen.append(line)
            if line.startswith(prefix):
                return seen
        raise AssertionError(f"no '{prefix}' from the portal; it said {seen}")

    def start_player(self, store_text=None, **kwargs):
        player = self.player(**kwargs)
        folder = os.path.join(player.home, "media")
        os.makedirs(folder)
        playlist = os.path.join(player.home, "list.qnl")
        with open(playlist, "wb") as f:
            for name, caption in (("a.wav", "Alpha"), ("b.wav", "Beta")):
                path = os.path.join(folder, name)
                media.make_wav(path, 20.0, 440)
                f.write(path.encode() + b"\b" + caption.encode() + b"\r\n")
        if store_text is not None:
            os.makedirs(os.path.dirname(player.store_path), exist_ok=True)
            with open(player.store_path, "wb") as f:
                f.write(b"REGEDIT4\r\n\r\n" + store_text.encode())
        player.start(playlist)
        player.wait_window()
        return player

    def test_the_keys_are_bound_with_the_options_modifiers(self):
        cases = [(None, "CTRL+SHIFT"), ('"Hot Keys"="3"\r\n', "CTRL+ALT"),
                 ('"Hot Keys"="9"\r\n', "ALT+LOGO")]
        for stored, modifiers in cases:
            with self.subTest(modifiers=modifiers):
                self.start_portal()
                try:
                    store = None if stored is None else f"[{KEY}\\Settings]\r\n" + stored
                    player = self.start_player(store)
                    binds = [l.split(" ", 3) for l in self.lines_until("bound")
                             if l.startswith("bind")]
                    self.assertEqual([(b[1], b[2]) for b in binds],
                                     [(f"quinlet-{100 + i}", f"{modifiers}+{k}")
                                      for i, k in enumerate("posenbfr")])
                    self.assertEqual(binds[0][3], "Play")  # the button's hint names the key
                    self.assertEqual(player.stop(), 0)
                finally:
                    self.stop_portal()

    def test_activations_drive_the_player(self):
        self.start_portal()
        player = self.start_player()
        self.lines_until("bound")
        remote = mpris.Remote(player)
        self.portal.stdin.write("activate quinlet-100\n")  # Play
        self.assertTrue(qnsys.wait_until(lambda: remote.status() == "Playing", 10))
        self.portal.stdin.write("activate quinlet-104\n")  # Next
        self.assertTrue(qnsys.wait_until(
            lambda: remote.metadata()["xesam:title"][1] == "'Beta'", 10))
        self.portal.stdin.write("activate quinlet-999\n")  # not one of ours
        self.portal.stdin.write("activate quinlet-102\n")  # Stop
        self.assertTrue(qnsys.wait_until(lambda: remote.status() == "Stopped", 10))
        # X11 grabs are not made in a Wayland session: the portal has the keys alone.
        qnsys.run("xdotool", "key", "ctrl+shift+p")
        time.sleep(0.5)
        self.assertEqual(remote.status(), "Stopped")
        self.assertEqual(player.stop(), 0)

    def notices(self, player, main):
        return [w for w in player.windows("--onlyvisible") if w != main and
                "Quinlet" in qnsys.run("xprop", "-id", w, "WM_NAME", check=False)]

    def test_without_the_keys_the_user_is_told_once_and_not_modally(self):
        """No portal, a portal that refuses, and one that binds fewer keys than asked for
        (none, as a desktop without a compositor to grab them): a notice that leaves the
        window working, and not again at the next start."""
        # Without a portal of its own the bus may start the machine's one: that case goes last.
        for portal, notice in ((("refuse",), "NoSystemKeys"), (("grant", "0"), "FewerSystemKeys"),
                               (("grant", "3"), "FewerSystemKeys"), (None, "NoSystemKeys")):
            with self.subTest(portal=portal):
                player = None
                for run in range(2):
                    if portal:
                        self.start_portal(*portal)
                    try:
                        if run == 0:
                            player = self.start_player(extra_env={
                                "QT_LOGGING_RULES": "quinlet.hotkeys.warning=true"})
                        else:
                            player.start(os.path.join(player.home, "list.qnl"))
                            player.wait_window()
                        if portal:
                            self.lines_until("refused" if portal[0] == "refuse" else "bound")
                        self.check_notice(player, run == 0, notice)
                        if portal and portal[0] == "grant":
                            self.assertIn(f"granted {portal[1]} of 8", player.output())
                        self.assertEqual(player.stop(), 0)
                    finally:
                        # A player left running would take the next one's start as its own.
                        if player and player.process.poll() is None:
                            player.stop()
                        if portal:
                            self.stop_portal()

    def check_notice(self, player, first, notice):
        main = player.window
        if not first:
            time.sleep(2)
            self.assertEqual(self.notices(player, main), [], "told again")
            return
        boxes = qnsys.wait_until(lambda: self.notices(player, main), 15)
        self.assertEqual(len(boxes), 1, "no notice, or more than one")
        state = qnsys.run("xprop", "-id", boxes[0], "_NET_WM_STATE", check=False)
        self.assertNotIn("MODAL", state)
        # The window beside the notice takes its keys: Ctrl+P plays.
        remote = mpris.Remote(player)
        player.key("ctrl+p")
        self.assertTrue(qnsys.wait_until(lambda: remote.status() == "Playing", 10),
                        "the notice holds up the window")
        self.assertEqual(len(self.notices(player, main)), 1)
        qnsys.run("xdotool", "windowfocus", boxes[0], "key", "Return", check=False)
        self.assertTrue(qnsys.wait_until(lambda: not self.notices(player, main), 5))
        stored = qnsys.store_values(player.read_store())
        self.assertEqual(stored[KEY + "\\Notices"].get(notice), "1", stored)


if __name__ == "__main__":
    qnsys.main()
