"""The ways a file plays: plain waves straight into the sound server, everything else through
GStreamer; a sound server restart under a playing file; a clean exit after a wave's end."""
import os
import shutil
import signal
import subprocess
import tempfile
import time

import media
import mpris
import qnsys


def write_playlist(path, entries):
    with open(path, "wb") as f:
        for file, caption in entries:
            f.write(file.encode() + b"\b" + caption.encode() + b"\r\n")


def mapped(pid, library):
    with open(f"/proc/{pid}/maps") as f:
        return library in f.read()


class SoundServer:
    """A PulseAudio server of the test's own with a null sink, which it can kill and start
    again on the same socket."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="quinlet-pulse-")
        os.chmod(self.folder, 0o700)
        self.socket = os.path.join(self.folder, "native")
        with open(os.path.join(self.folder, "test.pa"), "w") as f:
            f.write(f"load-module module-native-protocol-unix auth-anonymous=1 socket={self.socket}\n"
                    "load-module module-null-sink sink_name=restart_null\n"
                    "set-default-sink restart_null\n")
        self.process = None

    @property
    def address(self):
        return "unix:" + self.socket

    def start(self):
        env = dict(os.environ, HOME=self.folder, XDG_RUNTIME_DIR=self.folder)
        # Off the session bus, where the test services' server holds the name.
        env.pop("PULSE_SERVER", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "-F", os.path.join(self.folder, "test.pa"), "--daemonize=no", "--use-pid-file=no",
             "--exit-idle-time=-1", "--log-target=file:" + os.path.join(self.folder, "log")],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not qnsys.wait_until(lambda: self.pactl("info") is not None, 20):
            raise AssertionError("the test's sound server did not start")

    def kill(self):
        self.process.kill()
        self.process.wait()
        if os.path.exists(self.socket):
            os.unlink(self.socket)

    def pactl(self, *args):
        result = subprocess.run(["pactl", "-s", self.address, *args], capture_output=True,
                                text=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def streams_of(self, pid):
        out = self.pactl("list", "sink-inputs") or ""
        return out.count(f'application.process.id = "{pid}"')

    def close(self):
        if self.process and self.process.poll() is None:
            self.kill()
        shutil.rmtree(self.folder, ignore_errors=True)


class TransportTest(qnsys.SystemTest):
    def media_list(self, player, entries):
        folder = os.path.join(player.home, "media")
        os.makedirs(folder, exist_ok=True)
        files = []
        for name, make in entries:
            path = os.path.join(folder, name)
            make(path)
            files.append((path, name))
        playlist = os.path.join(player.home, "list.qnl")
        write_playlist(playlist, files)
        return playlist

    def test_waves_and_common_music_play_without_gstreamer_and_the_rest_through_it(self):
        player = self.player()
        # The decoder each coded file is played with, in the order of the list.
        coded = [("tone.mp3", media.make_mp3, "libmpg123"), ("tone.flac", None, "libFLAC"),
                 ("tone.ogg", None, "libvorbisfile"), ("tone.opus", media.make_opus, "libopusfile")]
        entries = [("tone.wav", lambda p: media.make_wav(p, 3.0))]
        for name, make, _ in coded:
            entries.append((name, (lambda p, make=make: make(p, 3.0)) if make
                            else (lambda p: media.make_tagged(p, 3.0))))
        entries.append(("tone.m4a", lambda p: media.make_tagged(p, 3.0)))
        playlist = self.media_list(player, entries)
        player.start(playlist)
        window = player.wait_window()
        pid = player.process.pid
        qnsys.click_button(window, "play")
        self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid, playing=True), 10))
        for name, _, library in coded:
            with self.subTest(name):
                qnsys.click_button(window, "next")
                self.assertTrue(qnsys.wait_until(
                    lambda: f'"{name} - Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 10))
                self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid, playing=True), 10))
                self.assertTrue(mapped(pid, library), f"{name} is not played by {library}")
                self.assertEqual(len(qnsys.sink_inputs(pid)), 1, "the stream before stayed")
        self.assertFalse(mapped(pid, "libgstreamer-1.0"), "a wave or common music loaded GStreamer")
        qnsys.click_button(window, "next")
        self.assertTrue(qnsys.wait_until(lambda: '"tone.m4a - Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 10))
        self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid, playing=True), 10))
        self.assertTrue(mapped(pid, "libgstreamer-1.0"), "an M4A plays without GStreamer")
        self.assertEqual(len(qnsys.sink_inputs(pid)), 1, "the stream before stayed")
        self.assertEqual(player.stop(), 0)

    def test_a_stopped_file_is_readied_without_a_server_stream_and_plays(self):
        # An MP3 readied by its decoder, an M4A by GStreamer: either holds the file open.
        for name, make in [("tone.mp3", lambda p: media.make_mp3(p, 5.0)),
                           ("tone.m4a", lambda p: media.make_tagged(p, 5.0))]:
            with self.subTest(name):
                player = self.player()
                playlist = self.media_list(player, [(name, make)])
                player.start(playlist)
                window = player.wait_window()
                pid = player.process.pid

                def readied():
                    fds = f"/proc/{pid}/fd"
                    return any(os.readlink(os.path.join(fds, fd)).endswith("/" + name)
                               for fd in os.listdir(fds) if os.path.islink(os.path.join(fds, fd)))

                self.assertTrue(qnsys.wait_until(readied, 10), "the stopped file was not readied")
                time.sleep(1.0)
                self.assertEqual(qnsys.sink_inputs(pid), [], "a stopped player holds a server stream")
                qnsys.click_button(window, "play")
                self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid, playing=True), 10))
                time.sleep(1.0)
                self.assertTrue(qnsys.sink_inputs(pid, playing=True), "the readied file stopped playing")
                self.assertIn(f'"{name} - Quinlet"', player.prop("_NET_WM_ICON_NAME"))
                self.assertEqual(player.stop(), 0)

    def test_a_sound_server_restart_goes_on_where_the_file_was(self):
        server = SoundServer()
        self.addCleanup(server.close)
        server.start()
        for name, make in [("long.wav", lambda p: media.make_wav(p, 12.0)),
                           ("long.mp3", lambda p: media.make_mp3(p, 12.0))]:
            with self.subTest(name):
                # The player talks to the test's own server.
                player = self.player(extra_env={"PULSE_SERVER": server.address})
                playlist = self.media_list(player, [(name, make)])
                player.start(playlist)
                window = player.wait_window()
                pid = player.process.pid
                remote = mpris.Remote(player)
                qnsys.click_button(window, "play")
                self.assertTrue(qnsys.wait_until(lambda: server.streams_of(pid) == 1, 15), "no stream")
                self.assertTrue(qnsys.wait_until(lambda: remote.position_us() > 2_000_000, 15))
                server.kill()
                before = remote.position_us()
                # While no stream exists the clock stands and nothing says it plays.
                self.assertTrue(qnsys.wait_until(lambda: remote.status() != "Playing", 5),
                                "Playing without a sound server")
                time.sleep(1.0)
                stood = remote.position_us()
                self.assertLess(abs(stood - before), 600_000, "the clock ran without a stream")
                server.start()
                self.assertTrue(qnsys.wait_until(lambda: server.streams_of(pid) == 1, 15),
                                "no stream once the server is back")
                self.assertTrue(qnsys.wait_until(lambda: remote.status() == "Playing", 10))
                again = remote.position_us()
                self.assertGreaterEqual(again, stood - 300_000, "it started again from the start")
                self.assertLess(again, stood + 2_000_000)
                self.assertEqual(player.stop(), 0)

    def broken_module(self, module, entries):
        """A player whose module is no module, on a list of entries, once it told so in a box
        (closed again): the player, its window and a function of the other boxes shown."""
        install = tempfile.mkdtemp(prefix="quinlet-broken-")
        self.addCleanup(shutil.rmtree, install, True)
        player = self.player(install_dir=install)
        with open(os.path.join(install, module), "wb") as f:
            f.write(b"not a module at all")
        player.start(self.media_list(player, entries))
        window = player.wait_window()

        def boxes():
            return [w for w in player.windows("--onlyvisible", "--name", "^Quinlet$") if w != window]
        self.assertTrue(qnsys.wait_until(boxes, 15), "no box about the module")
        self.assertIn(module, player.output())
        self.assertIn("a module does not load", player.output())
        qnsys.press(boxes()[0], "Return")
        self.assertTrue(qnsys.wait_until(lambda: not boxes(), 10),
                        [(w, qnsys.run("xprop", "-id", w, "WM_NAME", "WM_CLASS", check=False)) for w in boxes()])
        return player, window, boxes

    def test_a_broken_gstreamer_module_is_told_once_and_waves_still_play(self):
        player, window, boxes = self.broken_module(
            "quinlet-gstreamer.so", [("a.m4a", lambda p: media.make_tagged(p, 1.0)),
                                     ("b.m4a", lambda p: media.make_tagged(p, 1.0)),
                                     ("c.wav", lambda p: media.make_wav(p, 3.0))])
        pid = player.process.pid
        # The next M4A fails as well, without a second box; the wave plays without GStreamer.
        qnsys.click_button(window, "next")
        time.sleep(1.0)
        self.assertEqual(boxes(), [], "the module's failure was told twice")
        qnsys.click_button(window, "next")
        self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid, playing=True), 10),
                        "the wave does not play without GStreamer")
        self.assertEqual(player.output().count("a module does not load"), 1)
        self.assertEqual(player.stop(), 0)

    def test_without_the_decoders_an_mp3_plays_through_gstreamer(self):
        player, window, _ = self.broken_module(
            "quinlet-decoders.so", [("tone.mp3", lambda p: media.make_mp3(p, 3.0))])
        pid = player.process.pid
        qnsys.click_button(window, "play")
        self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid, playing=True), 10),
                        "the MP3 does not play without the decoders")
        self.assertTrue(mapped(pid, "libgstreamer-1.0"))
        self.assertEqual(player.stop(), 0)

    def test_an_exit_after_a_wave_played_to_its_end_is_clean(self):
        player = self.player()
        playlist = self.media_list(player, [("short.wav", lambda p: media.make_wav(p, 0.3))])
        missing = os.path.join(player.home, "media", "gone.wav")
        with open(playlist, "ab") as f:
            f.write(missing.encode() + b"\bGone\r\n")
        for run in range(20):
            with self.subTest(run=run):
                player.start(playlist)
                window = player.wait_window()
                qnsys.click_button(window, "play")
                # The wave ends and the list stops at the missing file.
                self.assertTrue(qnsys.wait_until(
                    lambda: '"Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 10))
                self.assertEqual(player.stop(), 0)
                self.assertNotIn("Sanitizer", player.output())


if __name__ == "__main__":
    qnsys.main()
