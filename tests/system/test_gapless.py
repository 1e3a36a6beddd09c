"""Two files of one layout play back to back without a gap, as the sink's monitor hears them."""
import array
import os
import subprocess
import threading
import time

import media
import qnsys

RATE = 44100
SILENCE = 100  # of 32767: the tones peak at half scale, their zero crossings stay above it
TONE_S = 2.0
HEARD_AFTER_S = 1.0  # of the second file


class Recorder:
    """parec on the default sink's monitor, read in the background."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["parec", "-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le", f"--rate={RATE}",
             "--channels=2", "--latency-msec=10"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.data = bytearray()
        self.arrived = threading.Event()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        fd = self.process.stdout.fileno()
        while chunk := os.read(fd, 65536):
            self.data += chunk
            self.arrived.set()

    def samples(self):
        data = bytes(self.data)
        return array.array("h", data[:len(data) - len(data) % 4])

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.thread.join(5)
        return array.array("h", self.data[:len(self.data) - len(self.data) % 4])


def first_sound(samples):
    """The first frame with sound in either channel, or None."""
    for i in range(len(samples) // 2):
        if not (-SILENCE < samples[2 * i] < SILENCE and -SILENCE < samples[2 * i + 1] < SILENCE):
            return i
    return None


def sound_and_gap(samples):
    """Seconds from the first sound to the last, and the longest silence between (ms)."""
    first = last = None
    longest = run = 0
    for i in range(len(samples) // 2):
        if -SILENCE < samples[2 * i] < SILENCE and -SILENCE < samples[2 * i + 1] < SILENCE:
            run += 1
            continue
        if first is None:
            first = i
        else:
            longest = max(longest, run)
        last, run = i, 0
    if first is None:
        return 0.0, None
    return (last - first + 1) / RATE, 1000 * longest / RATE


class GaplessTest(qnsys.SystemTest):
    # (name, maker, extension, the longest gap allowed in ms)
    CASES = [
        ("WAV", media.make_wav, ".wav", 10.0),
        ("LAME MP3", media.make_lame_mp3, ".mp3", 10.0),
        ("Opus", media.make_opus, ".opus", 10.0),
    ]

    def test_pairs_play_without_a_gap(self):
        for name, make, ext, bound in self.CASES:
            with self.subTest(name):
                player = self.player()
                folder = os.path.join(player.home, "media")
                os.makedirs(folder)
                first = make(os.path.join(folder, "a" + ext), TONE_S, 440.0)
                second = make(os.path.join(folder, "b" + ext), TONE_S, 550.0)
                playlist = os.path.join(player.home, "pair.qnl")
                with open(playlist, "wb") as f:
                    for path, caption in ((first, "A"), (second, "B")):
                        f.write(path.encode() + b"\b" + caption.encode() + b"\r\n")
                player.start(playlist)
                window = player.wait_window()
                recorder = Recorder()
                self.assertTrue(recorder.arrived.wait(5), "the monitor records nothing")
                qnsys.click_button(window, "play")
                self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(player.process.pid), 10))
                # The first tone however late a loaded machine starts it, then all of it and a
                # second of the next.
                qnsys.wait_until(lambda: first_sound(recorder.samples()) is not None, 10, interval=0.2)
                time.sleep(TONE_S + HEARD_AFTER_S + 1.0)
                samples = recorder.stop()
                self.assertEqual(player.stop(), 0)
                start = first_sound(samples)
                self.assertIsNotNone(start, "nothing heard")
                # The list goes on after its end: only the first change of file is judged.
                end = start + int((TONE_S + HEARD_AFTER_S) * RATE)
                self.assertLessEqual(2 * end, len(samples), "the recording stops too early")
                span, gap = sound_and_gap(samples[2 * start:2 * end])
                self.assertGreater(span, TONE_S + HEARD_AFTER_S - 0.01,
                                   f"the sound stops {span:.2f} s after it starts")
                self.assertLessEqual(gap, bound, f"a gap of {gap:.1f} ms")

if __name__ == "__main__":
    qnsys.main()
