"""The volume panel against the real PulseAudio null sink: it follows and sets the sink's volume."""
import os
import re
import shutil
import subprocess
import tempfile
import time

import qnsys

MORE_BUTTON = (274, 14)
LEFT_BAR_TOP = (298, 4)
STRIP_X = 314
STRIP_TOP = 7  # the strip's top in the window; it is 61 pixels high
NORM = 65536  # the server's 100 %


def sink_volume(server=None):
    """(left, right) of the default sink, in the server's units."""
    out = qnsys.run(*pactl(server), "get-sink-volume", "@DEFAULT_SINK@")
    found = re.search(r"front-left: (\d+) /.*front-right: (\d+) /", out)
    if not found:
        raise AssertionError("unexpected pactl output: " + out)
    return int(found.group(1)), int(found.group(2))


def set_sink_volume(left, right, server=None):
    qnsys.run(*pactl(server), "set-sink-volume", "@DEFAULT_SINK@", str(left), str(right))


def pactl(server):
    return ["pactl"] + (["--server", server] if server else [])


class PrivateServer:
    """A sound server of the test's own, which it can stop and start again on one socket."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="quinlet-pulse-")
        os.makedirs(os.path.join(self.folder, "runtime"), mode=0o700)
        self.address = "unix:" + os.path.join(self.folder, "native")
        with open(os.path.join(self.folder, "test.pa"), "w") as f:
            f.write("load-module module-native-protocol-unix auth-anonymous=1 socket=%s\n"
                    "load-module module-null-sink sink_name=private_null\n"
                    "set-default-sink private_null\n" % os.path.join(self.folder, "native"))
        self.process = None

    def start(self):
        # Off the session bus, whose server name the suite's own server holds.
        env = dict(os.environ, HOME=self.folder,
                   XDG_RUNTIME_DIR=os.path.join(self.folder, "runtime"),
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.folder, "nobus"))
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "-F", os.path.join(self.folder, "test.pa"),
             "--daemonize=no", "--exit-idle-time=-1",
             "--log-target=file:" + os.path.join(self.folder, "pulse.log")],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        up = qnsys.wait_until(lambda: subprocess.run(
            pactl(self.address) + ["info"], capture_output=True).returncode == 0, 20)
        if not up:
            raise AssertionError("the private sound server did not start")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=20)
        self.process = None

    def remove(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def server_units(word_channel):
    """A 16-bit channel value as the server stores it."""
    return (word_channel * NORM + 32767) // 65535


def word_channel(server):
    return min(65535, (server * 65535 + NORM // 2) // NORM)


def strip_value(y):
    """The channel value a move to window row y on the strip gives."""
    v = round((61 - (y - STRIP_TOP)) * 65535 / 61)
    return max(0, min(65535, v))


def dialogs_of(player, window):
    """The player's visible windows that stand over the main window: its message boxes."""
    owner = "# 0x%x" % int(window)
    return [w for w in player.windows("--onlyvisible")
            if owner in qnsys.run("xprop", "-id", w, "WM_TRANSIENT_FOR", check=False)]


def window_width(window):
    out = qnsys.run("xwininfo", "-id", window)
    return int(re.search(r"Width: (\d+)", out).group(1))


class VolumeTest(qnsys.SystemTest):
    def tearDown(self):
        super().tearDown()
        set_sink_volume(NORM, NORM)

    def start_with_panel(self, server=None):
        player = self.player()
        saved = os.environ.get("PULSE_SERVER")
        if server:
            os.environ["PULSE_SERVER"] = server
        try:
            player.start()
        finally:
            if saved is None:
                os.environ.pop("PULSE_SERVER", None)
            else:
                os.environ["PULSE_SERVER"] = saved
        window = player.wait_window()
        self.assertEqual(window_width(window), 285)
        qnsys.click(window, *MORE_BUTTON)
        self.assertTrue(qnsys.wait_until(lambda: window_width(window) == 344, 5),
                        "the panel did not open")
        return player, window

    def test_bars_follow_a_change_elsewhere_and_a_left_click_sets_only_left(self):
        player, window = self.start_with_panel()
        set_sink_volume("30%", "80%")
        left, right = sink_volume()
        time.sleep(0.5)  # the change event and a few 10 ms ticks
        # A click above the left handle pages it up by 6553 from where the sink is.
        qnsys.click(window, *LEFT_BAR_TOP)
        expected = server_units(word_channel(left) + 6553)
        self.assertTrue(qnsys.wait_until(lambda: sink_volume() == (expected, right), 5),
                        f"sink at {sink_volume()}, expected {(expected, right)}")
        # The button at the same place now closes the panel.
        qnsys.click(window, *MORE_BUTTON)
        self.assertTrue(qnsys.wait_until(lambda: window_width(window) == 285, 5))
        self.assertEqual(player.stop(), 0)

    def test_dragging_the_strip_sets_both_channels_also_beyond_it(self):
        player, window = self.start_with_panel()
        set_sink_volume("20%", "90%")
        qnsys.run("xdotool", "mousemove", "--window", window, str(STRIP_X), "20",
                  "mousedown", "1")
        for y, value in ((37, strip_value(37)), (200, 0), (-40, 65535), (60, strip_value(60))):
            for step in (y - 2, y):  # two moves, so the last one is a real motion
                qnsys.run("xdotool", "mousemove", "--window", window, str(STRIP_X), str(step))
                time.sleep(0.05)
            both = (server_units(value), server_units(value))
            self.assertTrue(qnsys.wait_until(lambda: sink_volume() == both, 5),
                            f"at row {y}: sink at {sink_volume()}, expected {both}")
        qnsys.run("xdotool", "mouseup", "1")
        # Without the button held, moving over the strip changes nothing.
        settled = sink_volume()
        qnsys.run("xdotool", "mousemove", "--window", window, str(STRIP_X), "10")
        time.sleep(0.3)
        self.assertEqual(sink_volume(), settled)
        self.assertEqual(player.stop(), 0)

    def test_without_a_server_a_move_warns_and_the_panel_comes_back_with_it(self):
        server = PrivateServer()
        self.addCleanup(server.remove)
        server.start()
        player, window = self.start_with_panel(server.address)
        set_sink_volume("30%", "80%", server.address)
        left, right = sink_volume(server.address)
        time.sleep(0.5)
        qnsys.click(window, *LEFT_BAR_TOP)
        expected = (server_units(word_channel(left) + 6553), right)
        self.assertTrue(qnsys.wait_until(lambda: sink_volume(server.address) == expected, 5))

        server.stop()
        time.sleep(0.5)
        qnsys.click(window, *LEFT_BAR_TOP)
        boxes = qnsys.wait_until(lambda: dialogs_of(player, window), 5)
        self.assertTrue(boxes, "no warning box without a server")
        qnsys.press(boxes[0], "Return")
        self.assertTrue(qnsys.wait_until(lambda: not dialogs_of(player, window), 5),
                        "the warning box did not close")

        # The server returns on the same socket: the panel follows it again.
        server.start()
        time.sleep(1.5)  # the player retries once a second
        set_sink_volume("50%", "10%", server.address)
        left, right = sink_volume(server.address)
        time.sleep(0.5)
        qnsys.click(window, *LEFT_BAR_TOP)
        expected = (server_units(word_channel(left) + 6553), right)
        self.assertTrue(qnsys.wait_until(lambda: sink_volume(server.address) == expected, 5),
                        f"sink at {sink_volume(server.address)}, expected {expected}")
        self.assertEqual(player.stop(), 0)


if __name__ == "__main__":
    qnsys.main()
