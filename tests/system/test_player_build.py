"""run.sh's build: the player target of an empty build folder holds the program, its modules
and its catalogues and none of the tests or benchmarks, and the program runs from there: the
German catalogue beside it, the wave module and GStreamer's module loaded from that folder."""
import os
import shutil
import subprocess

import media
import qnsys

MODULES = ("quinlet-gstreamer.so", "quinlet-pulseaudio.so", "quinlet-taglib.so", "quinlet-decoders.so")


class PlayerBuildTest(qnsys.SystemTest):
    def build_player(self):
        # Beside the build under test, so a compiler cache finds the same relative paths on
        # every run.
        tree = os.path.join(os.path.dirname(qnsys.binary_path()), "player-tree")
        shutil.rmtree(tree, ignore_errors=True)
        self.addCleanup(shutil.rmtree, tree, True)  # a quarter of a gigabyte
        env = dict(os.environ)
        if shutil.which("ccache"):
            env.setdefault("CMAKE_CXX_COMPILER_LAUNCHER", "ccache")
        done = subprocess.run([os.path.join(qnsys.SOURCE, "scripts", "build.sh"), "--player",
                               tree], env=env, capture_output=True, text=True, timeout=540)
        self.assertEqual(done.returncode, 0, done.stdout[-3000:] + done.stderr[-3000:])
        return tree

    def mapped(self, pid):
        with open(f"/proc/{pid}/maps") as f:
            return {line.split()[-1] for line in f if line.rstrip().endswith(".so")}

    def test_the_player_target_builds_what_runs_and_nothing_else(self):
        tree = self.build_player()
        for name in ("quinlet", "Quinlet.msg", "Quinlet.de.msg") + MODULES:
            self.assertTrue(os.path.isfile(os.path.join(tree, name)), name)
        for name in ("unit_tests", "integration_tests", "gui_tests", "file_list_bench",
                     "map_watch", "shortcuts_portal", "sni_watcher"):
            self.assertFalse(os.path.exists(os.path.join(tree, name)), name)

        player = self.player(lang="de_AT.UTF-8")
        player.binary = os.path.join(tree, "quinlet")
        folder = os.path.join(player.home, "media")
        os.makedirs(folder)
        wav = media.make_wav(os.path.join(folder, "tone.wav"), 20.0, 440)
        mid = os.path.join(folder, "tune.mid")
        media.make_midi(mid)
        playlist = os.path.join(player.home, "list.qnl")
        with open(playlist, "wb") as f:
            f.write(wav.encode() + b"\bTon\r\n" + mid.encode() + b"\bMelodie\r\n")
        player.start(playlist)
        window = player.wait_window()
        pid = player.process.pid

        qnsys.click_button(window, "editlist")
        editor = qnsys.wait_until(
            lambda: player.windows("--onlyvisible", "--name", "^Wiedergabeliste bearbeiten$"))
        self.assertTrue(editor, "no German editor: the catalogue beside the program is missing")
        qnsys.press(editor[0], "Escape")
        self.assertTrue(qnsys.wait_until(lambda: not player.windows(
            "--onlyvisible", "--name", "^Wiedergabeliste bearbeiten$")))

        qnsys.click_button(window, "play")
        self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid, playing=True), 10),
                        "the wave does not play")
        self.assertIn(os.path.join(tree, "quinlet-pulseaudio.so"), self.mapped(pid))
        qnsys.click_button(window, "next")
        self.assertTrue(qnsys.wait_until(
            lambda: os.path.join(tree, "quinlet-gstreamer.so") in self.mapped(pid), 10),
            "GStreamer's module was not loaded from the tree")
        self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid, playing=True), 10),
                        "the MIDI file does not play")
        self.assertEqual(player.stop(), 0)


if __name__ == "__main__":
    qnsys.main()
