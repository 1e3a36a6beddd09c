#!/usr/bin/env python3
"""Key to sound: how long after the global Play key the player's stream runs at the sound
server (an uncorked sink input of its process), for a WAV that is stopped and prepared.

Run under the test services (bench/run-all.sh starts them): python3 bench/play_latency.py BINARY
Prints the median and the spread of a few tries. The stream's appearance is polled every 2 ms,
so the figure is good to a few milliseconds."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "system"))
import media  # noqa: E402
import qnsys  # noqa: E402


def running_stream(pid):
    out = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True).stdout
    for block in out.split("Sink Input #")[1:]:
        if f'application.process.id = "{pid}"' in block and "Corked: no" in block:
            return True
    return False


def one_try(binary, wav):
    home = tempfile.mkdtemp(prefix="quinlet-latency-")
    playlist = os.path.join(home, "list.qnl")
    with open(playlist, "wb") as f:
        f.write(f"{wav}\bTone\r\n".encode())
    player = qnsys.Quinlet(home=home)
    player.binary = binary
    player.start(playlist)
    player.wait_window()
    time.sleep(1.0)  # let the start settle: GStreamer's warm-up runs after the map
    start = time.perf_counter()
    subprocess.run(["xdotool", "key", "ctrl+shift+p"], check=True)
    deadline = start + 10
    while time.perf_counter() < deadline and not running_stream(player.process.pid):
        time.sleep(0.002)
    elapsed = (time.perf_counter() - start) * 1000
    player.stop()
    return elapsed


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/quinlet")
    folder = tempfile.mkdtemp(prefix="quinlet-latency-media-")
    wav = media.make_wav(os.path.join(folder, "tone.wav"), 5.0, 440)
    times = [one_try(binary, wav) for _ in range(5)]
    print(f"global Play key -> running sound stream: median {statistics.median(times):.0f} ms "
          f"(min {min(times):.0f}, max {max(times):.0f}, {len(times)} tries)")


if __name__ == "__main__":
    main()
