"""The system-wide keys drive the player while another window has the keyboard focus."""
import os
import time

import media
import qnsys

KEY = "HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet"


def focus_elsewhere():
    """Gives the keyboard focus to the tray host's window, a client other than the player."""
    found = qnsys.run("xdotool", "search", "--class", "trayer", check=False).split()
    if found:
        qnsys.run("xdotool", "windowfocus", found[0], check=False)
        time.sleep(0.2)
    return found


def focused_window():
    return qnsys.run("xdotool", "getwindowfocus", check=False).strip()


def uncorked_streams(player):
    """The player's streams that are playing; a prepared, stopped entry holds a corked one."""
    return qnsys.sink_inputs(player.process.pid, playing=True)


def send(*keys):
    qnsys.run("xdotool", "key", *keys)


class HotKeysTest(qnsys.SystemTest):
    def start(self, store_text=None):
        player = self.player()
        folder = os.path.join(player.home, "media")
        os.makedirs(folder)
        wav = os.path.join(folder, "tone.wav")
        media.make_wav(wav, 30.0, 440)
        playlist = os.path.join(player.home, "list.qnl")
        with open(playlist, "wb") as f:
            f.write(wav.encode() + b"\bTone\r\n")
        if store_text is not None:
            os.makedirs(os.path.dirname(player.store_path), exist_ok=True)
            with open(player.store_path, "wb") as f:
                f.write(b"REGEDIT4\r\n\r\n" + store_text.encode())
        player.start(playlist)
        window = player.wait_window()
        # The window is on screen and the list prepared, stopped.
        self.assertTrue(qnsys.wait_until(
            lambda: '"Tone - Quinlet"' in player.prop("_NET_WM_ICON_NAME")))
        if focus_elsewhere():
            self.assertNotEqual(focused_window(), window)
        return player, window

    def assert_plays(self, player, window):
        self.assertTrue(qnsys.wait_until(lambda: uncorked_streams(player), 10), "no stream plays")
        self.assertTrue(qnsys.wait_until(lambda: "pause" in qnsys.enabled_buttons(
            player.screenshot(os.path.join(player.home, "playing.png"))), 5))

    def test_default_keys_play_and_stop_from_another_window(self):
        player, window = self.start()
        self.assertEqual(uncorked_streams(player), [])
        send("ctrl+shift+p")
        self.assert_plays(player, window)
        # A second press while playing finds Play disabled: the stream goes on.
        send("ctrl+shift+p")
        # The keys work with NumLock and CapsLock on; the locks go off again for later tests.
        send("Num_Lock", "Caps_Lock")
        self.addCleanup(send, "Num_Lock", "Caps_Lock")
        send("ctrl+shift+s")
        self.assertTrue(qnsys.wait_until(lambda: not qnsys.sink_inputs(player.process.pid), 10),
                        "the device stays open after the stop key")
        shot = player.screenshot(os.path.join(player.home, "stopped.png"))
        self.assertIn("play", qnsys.enabled_buttons(shot))
        self.assertNotIn("pause", qnsys.enabled_buttons(shot))
        self.assertEqual(player.stop(), 0)

    def test_stored_mask_replaces_the_default_modifiers(self):
        player, window = self.start(f'[{KEY}\\Settings]\r\n"Hot Keys"="3"\r\n')
        send("ctrl+shift+p")
        time.sleep(2.0)  # longer than a stream takes to appear
        self.assertEqual(uncorked_streams(player), [], "Ctrl+Shift+P plays with the mask Alt+Ctrl")
        send("ctrl+alt+p")
        self.assert_plays(player, window)
        self.assertEqual(player.stop(), 0)
        self.assertEqual(qnsys.store_values(player.read_store())[KEY + "\\Settings"]["Hot Keys"],
                         "3")


if __name__ == "__main__":
    qnsys.main()
