"""Plays a generated playlist through the real media backend into the PulseAudio null sink."""
import os
import time

import media
import qnsys


def write_playlist(path, entries):
    with open(path, "wb") as f:
        for file, caption in entries:
            f.write(file.encode() + b"\b" + caption.encode() + b"\r\n")


class PlaybackTest(qnsys.SystemTest):
    def test_wav_midi_and_missing_file(self):
        player = self.player()
        folder = os.path.join(player.home, "media")
        os.makedirs(folder)
        wav = os.path.join(folder, "tone.wav")
        mid = os.path.join(folder, "tune.mid")
        media.make_wav(wav, 2.0, 440)
        media.make_midi(mid)
        playlist = os.path.join(player.home, "list.qnl")
        write_playlist(playlist, [(wav, "Tone"), (mid, "Tune"),
                                  (os.path.join(folder, "gone.wav"), "Gone")])
        player.start(playlist)
        window = player.wait_window()
        pid = player.process.pid
        self.assertIn('"Tone - Quinlet"', player.prop("_NET_WM_ICON_NAME"))
        # Stopped with its first entry prepared, the player holds no sound stream and no
        # media threads.
        time.sleep(0.5)
        self.assertEqual(qnsys.sink_inputs(pid), [], "a stream while stopped")
        threads = []
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                threads.append(f.read().strip())
        # GStreamer names its streaming threads after their pads, pulsesink's loop is
        # "threaded-ml"; none of them may be there.
        media_threads = [n for n in threads if ":" in n or n == "threaded-ml" or "queue" in n]
        self.assertEqual(media_threads, [], "media threads while stopped")

        qnsys.click_button(window, "play")
        self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid), 10), "no sink input while playing")
        first = player.screenshot(os.path.join(player.home, "a.png"))
        time.sleep(0.6)
        second = player.screenshot(os.path.join(player.home, "b.png"))
        self.assertNotEqual(qnsys.pixels(first, qnsys.POSITION_LABEL),
                            qnsys.pixels(second, qnsys.POSITION_LABEL),
                            "the position label does not advance")
        self.assertIn("pause", qnsys.enabled_buttons(second))

        # The end of the WAV moves on to the MIDI file, which plays too.
        self.assertTrue(qnsys.wait_until(
            lambda: '"Tune - Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 15))
        self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid), 10))

        # Next from the MIDI file reaches the missing one: the list stops there.
        qnsys.click_button(window, "next")
        self.assertTrue(qnsys.wait_until(
            lambda: '"Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 10))
        shot = player.screenshot(os.path.join(player.home, "c.png"))
        self.assertEqual(qnsys.enabled_buttons(shot), {"prev", "next", "shuffle", "editlist"})
        self.assertLess(qnsys.darkest(shot, qnsys.ERROR_LABEL), 110, "no error text shown")
        self.assertTrue(qnsys.wait_until(lambda: not qnsys.sink_inputs(pid), 10),
                        "the device still plays after a missing file")
        # Play and Stop of a playable entry: the stream goes with the Stop.
        qnsys.click_button(window, "prev")
        self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid), 10))
        qnsys.click_button(window, "stop")
        self.assertTrue(qnsys.wait_until(lambda: not qnsys.sink_inputs(pid), 10),
                        "a stream stays after Stop")
        self.assertEqual(player.stop(), 0)


if __name__ == "__main__":
    qnsys.main()
