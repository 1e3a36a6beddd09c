"""The desktop's media controls reach the player over MPRIS2 on the session bus: gdbus and
playerctl play, pause, skip, seek and open, read the state, and hear each change."""
import os
import queue
import re
import threading
import time
import urllib.parse

import fileserver
import media
import mpris
import qnsys


class MprisTest(qnsys.SystemTest):
    def start(self, *args):
        player = self.player()
        folder = os.path.join(player.home, "media")
        os.makedirs(folder)
        self.files = []
        for name, freq in (("a.wav", 330), ("b.wav", 440), ("c.wav", 550)):
            path = os.path.join(folder, name)
            media.make_wav(path, 20.0, freq)
            self.files.append(path)
        playlist = os.path.join(player.home, "list.qnl")
        with open(playlist, "wb") as f:
            for path, caption in zip(self.files, ("Alpha", "Beta", "Gamma")):
                f.write(path.encode() + b"\b" + caption.encode() + b"\r\n")
        player.start(*(args or (playlist,)))
        player.wait_window()
        self.assertTrue(qnsys.wait_until(
            lambda: '"Alpha - Quinlet"' in player.prop("_NET_WM_ICON_NAME")))
        return player, mpris.Remote(player)

    def wait_status(self, remote, status, timeout=10):
        self.assertTrue(qnsys.wait_until(lambda: remote.status() == status, timeout),
                        f"status stays {remote.status()}, not {status}")

    def test_identity_and_what_it_opens(self):
        player, remote = self.start()
        self.assertEqual(remote.name, "org.mpris.MediaPlayer2.quinlet")
        root = "org.mpris.MediaPlayer2"
        self.assertIn("'Quinlet'", remote.get("Identity", root))
        self.assertIn("'quinlet'", remote.get("DesktopEntry", root))
        self.assertIn("['file', 'http', 'https']", remote.get("SupportedUriSchemes", root))
        self.assertIn("application/x-quinlet-list", remote.get("SupportedMimeTypes", root))
        self.assertIn("true", remote.get("CanControl"))

    def test_play_pause_next_seek_follow_the_buttons(self):
        player, remote = self.start()
        self.assertEqual(remote.status(), "Stopped")
        meta = remote.metadata()
        self.assertEqual(meta["mpris:trackid"][0], "objectpath")
        self.assertEqual(meta["xesam:title"][1], "'Alpha'")
        self.assertEqual(meta["xesam:url"][1],
                         "'file://" + urllib.parse.quote(self.files[0]) + "'")
        self.assertEqual(meta["mpris:length"], ("int64", "20000000"))

        remote.call("Play")
        self.wait_status(remote, "Playing")
        self.assertTrue(qnsys.wait_until(
            lambda: qnsys.sink_inputs(player.process.pid, playing=True), 10), "no stream plays")
        # The position moves while it plays.
        first = remote.position_us()
        self.assertTrue(qnsys.wait_until(lambda: remote.position_us() > first + 300000, 5))

        remote.call("Pause")
        self.wait_status(remote, "Paused")
        paused_at = remote.position_us()
        time.sleep(0.6)
        self.assertLess(abs(remote.position_us() - paused_at), 50000, "a paused entry moves")
        remote.call("Pause")  # a second pause does not resume, unlike the button's toggle
        time.sleep(0.3)
        self.assertEqual(remote.status(), "Paused")
        remote.call("PlayPause")
        self.wait_status(remote, "Playing")

        old_id = remote.metadata()["mpris:trackid"][1]
        remote.call("Next")
        self.assertTrue(qnsys.wait_until(
            lambda: remote.metadata()["xesam:title"][1] == "'Beta'"))
        new_id = remote.metadata()["mpris:trackid"][1]
        self.assertNotEqual(new_id, old_id)
        self.assertTrue(qnsys.wait_until(
            lambda: '"Beta - Quinlet"' in player.prop("_NET_WM_ICON_NAME")))
        self.wait_status(remote, "Playing")

        # Seek moves by microseconds from the point it is at; past the end is the next entry.
        before = remote.position_us()
        remote.call("Seek", "10000000")
        self.assertTrue(qnsys.wait_until(lambda: remote.position_us() >= before + 9000000, 5),
                        remote.position_us())
        remote.call("SetPosition", new_id.strip("'"), "2000000")
        self.assertTrue(qnsys.wait_until(lambda: remote.position_us() < 5000000, 5))
        remote.call("SetPosition", old_id.strip("'"), "15000000")  # another entry's id
        time.sleep(0.3)
        self.assertLess(remote.position_us(), 8000000)
        remote.call("Seek", "60000000")
        self.assertTrue(qnsys.wait_until(
            lambda: remote.metadata()["xesam:title"][1] == "'Gamma'"))

        remote.call("Stop")
        self.wait_status(remote, "Stopped")
        self.assertEqual(qnsys.sink_inputs(player.process.pid, playing=True), [])

    def test_playerctl_takes_every_command_in_every_status(self):
        player, remote = self.start()
        ctl = mpris.Playerctl(remote)
        followed = ctl.follow(self, "metadata", "--format", "{{status}} {{title}}")
        self.assertEqual(followed.next(10).strip(), "Stopped Alpha")
        self.assertEqual(ctl.run("status"), "Stopped")
        self.assertEqual(ctl.run("metadata", "title"), "Alpha")
        ctl.run("pause")  # nothing to pause: taken, and nothing happens
        ctl.run("stop")
        time.sleep(0.3)
        self.assertEqual(remote.status(), "Stopped")

        ctl.run("play")
        self.wait_status(remote, "Playing")
        first = remote.position_us()
        self.assertTrue(qnsys.wait_until(lambda: remote.position_us() > first + 300000, 5))
        # While it plays, a client still reads and commands it; Play does not start it over.
        self.assertEqual(ctl.run("status"), "Playing")
        self.assertEqual(ctl.run("metadata", "title"), "Alpha")
        self.assertEqual(ctl.run("metadata", "xesam:url"),
                         "file://" + urllib.parse.quote(self.files[0]))
        at = remote.position_us()
        ctl.run("play")
        time.sleep(0.4)
        self.assertGreaterEqual(remote.position_us(), at, "Play while playing started over")
        self.assertEqual(remote.status(), "Playing")

        ctl.run("position", "12")
        self.assertTrue(qnsys.wait_until(lambda: remote.position_us() >= 11500000, 5),
                        remote.position_us())
        ctl.run("position", "4-")
        self.assertTrue(qnsys.wait_until(lambda: 7500000 <= remote.position_us() < 11000000, 5),
                        remote.position_us())
        self.assertLess(abs(float(ctl.run("position")) * 1e6 - remote.position_us()), 1500000)

        ctl.run("pause")
        self.wait_status(remote, "Paused")
        self.assertEqual(ctl.run("status"), "Paused")
        paused_at = remote.position_us()
        ctl.run("play")  # resumes where it paused
        self.wait_status(remote, "Playing")
        self.assertGreaterEqual(remote.position_us(), paused_at - 500000)
        ctl.run("play-pause")
        self.wait_status(remote, "Paused")
        ctl.run("play-pause")
        self.wait_status(remote, "Playing")

        ctl.run("next")
        self.assertTrue(qnsys.wait_until(lambda: ctl.run("metadata", "title") == "Beta"))
        ctl.run("previous")
        self.assertTrue(qnsys.wait_until(lambda: ctl.run("metadata", "title") == "Alpha"))
        ctl.run("stop")
        self.wait_status(remote, "Stopped")
        self.assertEqual(ctl.run("status"), "Stopped")
        self.assertEqual(qnsys.sink_inputs(player.process.pid, playing=True), [])

        # --follow heard each change as it came.
        seen = []
        try:
            while True:
                seen.append(followed.next(1.5).strip())
        except AssertionError:  # quiet since the stop
            pass
        self.assertEqual(seen[-1:], ["Stopped Alpha"], seen)
        wanted = ["Playing Alpha", "Paused Alpha", "Playing Alpha", "Playing Beta",
                  "Playing Alpha", "Stopped Alpha"]
        rest = iter(seen)
        self.assertTrue(all(line in rest for line in wanted), seen)

    def test_a_track_change_sends_properties_changed(self):
        player, remote = self.start()
        monitor = remote.monitor()
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l) for l in monitor.stdout],
                         daemon=True).start()
        try:
            time.sleep(0.5)  # the monitor's match rule is in place
            remote.call("Next")
            deadline = time.monotonic() + 10
            seen = ""
            while time.monotonic() < deadline and "'Beta'" not in seen:
                try:
                    line = lines.get(timeout=0.5)
                except queue.Empty:
                    continue
                if "PropertiesChanged" in line:
                    seen += line
            self.assertIn("org.mpris.MediaPlayer2.Player", seen)
            self.assertIn("'Metadata'", seen)
            self.assertRegex(seen, r"'mpris:trackid': <objectpath '/org/velmorin/Quinlet/Track/")
            self.assertIn("'xesam:title': <'Beta'>", seen)
        finally:
            monitor.terminate()
            monitor.wait()
            monitor.stdout.close()

    def test_volume_is_the_system_volume(self):
        player, remote = self.start()
        qnsys.run("pactl", "set-sink-volume", "@DEFAULT_SINK@", "30%", "60%")
        self.assertTrue(qnsys.wait_until(
            lambda: abs(float(re.search(r"<([\d.]+)>", remote.get("Volume")).group(1)) - 0.6)
            < 0.01, 5), remote.get("Volume"))
        remote.set("Volume", "<0.25>")
        out = qnsys.wait_until(lambda: (lambda o: o if o.count("25%") == 2 else None)(
            qnsys.run("pactl", "get-sink-volume", "@DEFAULT_SINK@")), 5)
        self.assertTrue(out, qnsys.run("pactl", "get-sink-volume", "@DEFAULT_SINK@"))

    def test_open_uri_plays_a_playlist_or_a_media_file(self):
        player, remote = self.start()
        other = os.path.join(player.home, "other.qnl")
        with open(other, "wb") as f:
            f.write(self.files[2].encode() + b"\bOther list\r\n")
        remote.call("OpenUri", "file://" + urllib.parse.quote(other), interface=mpris.PLAYER)
        self.assertTrue(qnsys.wait_until(
            lambda: remote.metadata()["xesam:title"][1] == "'Other list'"))
        self.wait_status(remote, "Playing")

        remote.call("OpenUri", "file://" + urllib.parse.quote(self.files[1]))
        self.assertTrue(qnsys.wait_until(lambda: remote.metadata()["xesam:title"][1] == "'b'"))
        self.wait_status(remote, "Playing")
        self.assertTrue(qnsys.wait_until(
            lambda: '"b - Quinlet"' in player.prop("_NET_WM_ICON_NAME")))

        # A stream from a server is an entry of its own, and its URL stays an http URL.
        served = os.path.join(player.home, "served")
        os.makedirs(served)
        media.make_wav(os.path.join(served, "live.wav"), 20.0)
        server = fileserver.FileServer(served)
        try:
            url = server.url("live.wav")
            remote.call("OpenUri", url)
            self.assertTrue(qnsys.wait_until(lambda: remote.metadata()["xesam:title"][1] == "'live'"))
            self.wait_status(remote, "Playing")
            self.assertEqual(remote.metadata()["xesam:url"][1], f"'{url}'")
            self.assertNotIn("mpris:length", remote.metadata())
            self.assertIn("false", remote.get("CanSeek"))
        finally:
            server.close()

    def test_media_keys_are_grabbed_system_wide_on_x11(self):
        player, remote = self.start()
        qnsys.run("xdotool", "key", "XF86AudioPlay")
        self.wait_status(remote, "Playing")
        qnsys.run("xdotool", "key", "XF86AudioNext")
        self.assertTrue(qnsys.wait_until(
            lambda: remote.metadata()["xesam:title"][1] == "'Beta'"))
        qnsys.run("xdotool", "key", "XF86AudioPlay")  # toggles
        self.wait_status(remote, "Paused")
        qnsys.run("xdotool", "key", "XF86AudioPrev")
        self.assertTrue(qnsys.wait_until(
            lambda: remote.metadata()["xesam:title"][1] == "'Alpha'"))
        qnsys.run("xdotool", "key", "XF86AudioStop")
        self.wait_status(remote, "Stopped")

    def test_quit_ends_the_player_as_exit_does(self):
        player, remote = self.start()
        remote.call("Quit", interface="org.mpris.MediaPlayer2")
        self.assertEqual(player.exited(10), 0)
        self.assertTrue(os.path.exists(player.store_path))


if __name__ == "__main__":
    qnsys.main()
