#!/usr/bin/env python3
"""Prints the time from exec to the mapped main window, and the memory and CPU the player
uses while it plays a WAV file. Needs a display and a sound server (see run-all.sh)."""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "system"))
import media  # noqa: E402
import qnsys  # noqa: E402


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    qnsys.BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else qnsys.BINARY
    home = qnsys.Quinlet().home
    tone = media.make_wav(os.path.join(home, "tone.wav"), 30.0, 440)
    playlist = os.path.join(home, "bench.qnl")
    with open(playlist, "wb") as f:
        f.write(tone.encode() + b"\bTone\r\n")

    starts = []
    for _ in range(7):
        player = qnsys.Quinlet(home=home)
        began = time.monotonic()
        player.start(playlist)
        player.wait_window()
        starts.append(time.monotonic() - began)
        player.stop()
    print(f"start to mapped window, median of {len(starts)}: {statistics.median(starts) * 1000:.0f} ms")

    player = qnsys.Quinlet(home=home).start(playlist)
    window = player.wait_window()
    print(f"memory with a playlist, stopped: {rss_kib(player.process.pid) / 1024:.1f} MiB RSS")
    qnsys.click_button(window, "play")
    qnsys.wait_until(lambda: qnsys.sink_inputs(player.process.pid), 10)
    time.sleep(1.0)
    cpu0, t0 = cpu_seconds(player.process.pid), time.monotonic()
    time.sleep(5.0)
    cpu1, t1 = cpu_seconds(player.process.pid), time.monotonic()
    print(f"memory while playing a WAV: {rss_kib(player.process.pid) / 1024:.1f} MiB RSS")
    print(f"CPU while playing a WAV: {100 * (cpu1 - cpu0) / (t1 - t0):.1f} % of one core")
    player.stop()


if __name__ == "__main__":
    main()
