#!/usr/bin/env python3
"""Quinlet beside a yardstick player (Audacious, as Debian starts it) and an empty Qt 6 window.

Each run goes through every case once per program, interleaved (bare, Audacious, Quinlet,
bare, ...); the table shows the medians over the runs and, with more than one run, their
spread [min–max]. Window maps and event-loop stalls are seen from the X server by
build/map_watch; CPU, wake-ups, threads and memory come from /proc; gaps and the time to the
first sound from a recording of the sink's monitor.

    python3 bench/compare.py [--runs N] [--quick] [--only CASES] [--base FOLDER] [--threads]

--only runs some of the cases (idle, playing, formats, gaps, firstsound, lengths, mp3lengths,
biglist); --base measures a second Quinlet built in FOLDER (for example the base commit) in
turn with this one, as one more column.

Starts its own Xvfb, PulseAudio and D-Bus (tests/system/services.sh) when DISPLAY is unset.
Every program plays to a PulseAudio of the bench's own with a default null sink.
"""
import argparse
import os
import queue
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The build measured; QUINLET_BENCH_BUILD names another (a copy, so that building on does not
# disturb a run).
BUILD = os.environ.get("QUINLET_BENCH_BUILD") or os.path.join(TOP, "build")
sys.path.insert(0, os.path.join(TOP, "tests", "system"))
import media  # noqa: E402
import qnsys  # noqa: E402
import formats  # noqa: E402
import soundbench  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
STORE_KEY = "HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings"
LENGTHS_LINE = "all lengths known"
SERVER = None  # the bench's own PulseAudio, once started


def services_or_reexec():
    """Runs this script again inside private test services when there is no display."""
    if os.environ.get("DISPLAY"):
        return
    if os.environ.get("QN_BENCH_IN_SERVICES"):
        sys.exit("compare.py: the services started but DISPLAY is still unset")
    script = ('source "$1/tests/system/services.sh"; start_services; trap stop_services EXIT; '
              'shift; QN_BENCH_IN_SERVICES=1 python3 "$@"')
    code = subprocess.call(["bash", "-c", script, "bash", TOP, os.path.abspath(__file__),
                            *sys.argv[1:]])
    sys.exit(code)


def ensure_audacious():
    if shutil.which("audacious"):
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    print("Installing audacious (the yardstick)...", file=sys.stderr)
    subprocess.run(sudo + ["apt-get", "update"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(sudo + ["env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "install", "-y",
                           "audacious"], check=True, stdout=subprocess.DEVNULL)


# --- /proc -------------------------------------------------------------------------------

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def run_ns(pid):
    """Time on a CPU of all threads, in ns, finer than the clock ticks of /proc/PID/stat."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def switches(pid):
    """Voluntary and nonvoluntary context switches summed over the live threads."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def thread_switches(pid):
    """Context switches of each live thread: {tid: (name, switches)}."""
    found = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            found[task] = (fields["Name"].strip(), int(fields["voluntary_ctxt_switches"]) +
                           int(fields["nonvoluntary_ctxt_switches"]))
        except (FileNotFoundError, ProcessLookupError, KeyError):
            pass
    return found


def sound_server_pid():
    """The PulseAudio every program here plays to: the bench's own, else the test services'."""
    if SERVER:
        return SERVER.pid
    services = os.environ.get("QN_SERVICES", "")
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if words and os.path.basename(words[0]) == b"pulseaudio" and \
                (not services or any(services.encode() in w for w in words)):
            return int(pid)
    return None


def status_value(pid, name):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def threads(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def sample(pid, seconds):
    """CPU % of one core, wake-ups per second and the largest RSS (MiB) over `seconds`."""
    cpu0, sw0, t0 = cpu_seconds(pid), switches(pid), time.monotonic()
    rss = 0
    while time.monotonic() - t0 < seconds:
        rss = max(rss, status_value(pid, "VmRSS"))
        time.sleep(0.25)
    cpu1, sw1, t1 = cpu_seconds(pid), switches(pid), time.monotonic()
    return {"cpu": 100 * (cpu1 - cpu0) / (t1 - t0), "wakeups": (sw1 - sw0) / (t1 - t0),
            "rss": max(rss, status_value(pid, "VmRSS")) / 1024}


def wait_cpu_quiet(pid, limit, window=0.2, share=0.02):
    """Seconds until the first `window` with less than `share` of a core, or None."""
    start = time.monotonic()
    while time.monotonic() - start < limit:
        before, t0 = run_ns(pid), time.monotonic()
        time.sleep(window)
        used = (run_ns(pid) - before) / 1e9
        if used < share * (time.monotonic() - t0):
            return t0 - start
    return None


def sink_inputs(pid):
    return len(qnsys.sink_inputs(pid))


# --- programs ----------------------------------------------------------------------------

class Home:
    """A private HOME with empty XDG folders; removed by drop()."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="qn-bench-home-")

    @property
    def env(self):
        h = self.path
        return {"HOME": h, "XDG_CONFIG_HOME": f"{h}/.config", "XDG_CACHE_HOME": f"{h}/.cache",
                "XDG_DATA_HOME": f"{h}/.local/share", "XDG_STATE_HOME": f"{h}/.local/state"}

    def write(self, relative, data):
        path = os.path.join(self.path, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def drop(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Bare:
    key, title = "bare", "bare Qt 6"
    window_class = None
    plays = hands_over = lists = False

    def command(self, *args):
        return [os.path.join(BUILD, "bare_window")]


class Audacious:
    key, title = "aud", "Audacious"
    window_class = None
    plays = hands_over = lists = True
    list_ext = ".m3u"

    def command(self, *args):
        return ["audacious", *args]

    def list_args(self, path):
        return ["-e", path]  # enqueued, not played: the list is what is measured

    def play_args(self, *files):
        return list(files)

    def press_play(self, watch):
        # What `audacious --play` sends to the running instance, without starting a second one.
        subprocess.run(["dbus-send", "--session", "--type=method_call",
                        "--dest=org.atheme.audacious", "/org/atheme/audacious",
                        "org.atheme.audacious.Play"], check=False)

    def write_list(self, path, files):
        with open(path, "w") as f:
            f.write("#EXTM3U\n" + "".join(p + "\n" for p in files))

    def lengths_on(self, home, on):
        # Audacious always reads what it lists; "metadata on play" is its lengths-off.
        home.write(".config/audacious/config",
                   b"[audacious]\nmetadata_on_play=" + (b"FALSE" if on else b"TRUE") + b"\n")


class Quinlet:
    window_class = qnsys.MAIN_CLASS
    plays = hands_over = lists = True
    list_ext = ".qnl"

    def __init__(self, build=None, key="qn", title="Quinlet"):
        build = build or BUILD
        self.build, self.key, self.title = build, key, title

    def command(self, *args):
        return [os.path.join(self.build, "quinlet"), *args]

    def list_args(self, path):
        return [path]

    def play_args(self, *files):
        return []  # given a .qnl by the caller; played with its Play key

    def press_play(self, watch):
        # Through D-Bus, as Audacious is pressed: a key from xdotool also makes Qt read the
        # keyboard map again, which Audacious is never asked to do.
        subprocess.run(["dbus-send", "--session", "--type=method_call",
                        "--dest=org.mpris.MediaPlayer2.quinlet", "/org/mpris/MediaPlayer2",
                        "org.mpris.MediaPlayer2.Player.Play"], check=False)

    def write_list(self, path, files):
        with open(path, "wb") as f:
            for p in files:
                f.write(p.encode() + b"\b" + os.path.basename(p).encode() + b"\r\n")

    def lengths_on(self, home, on):
        home.write(".config/quinlet/quinlet.reg",
                   f'REGEDIT4\r\n\r\n[{STORE_KEY}]\r\n"CalcTime"="{int(on)}"\r\n'.encode())


class Watch:
    """One program started under map_watch; lines of the helper are read in the background."""

    def __init__(self, program, home, args=(), ping_ms=0, ping_for=0, window=None, timeout=60,
                 env=None):
        self.log = os.path.join(home.path, f"log-{time.monotonic_ns()}.txt")
        cmd = [os.path.join(BUILD, "map_watch"), "--timeout", str(timeout), "--log", self.log]
        if program.window_class:
            cmd += ["--class", program.window_class]
        if ping_ms:
            cmd += ["--ping-ms", str(ping_ms), "--ping-for", str(ping_for)]
        if window:
            cmd += ["--window", window]
        full_env = dict(os.environ, **home.env, **(env or {}))
        self.lines = queue.Queue()
        self.seen = {}
        self.started = time.monotonic()
        self.helper = subprocess.Popen(cmd + ["--", *program.command(*args)], env=full_env,
                                       cwd=home.path, stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        self.pid = int(self.wait("pid", 10)[0])

    def _read(self):
        for line in self.helper.stdout:
            words = line.split()
            if words:
                self.lines.put(words)
        self.lines.put(["eof"])

    def wait(self, *kinds, timeout=60):
        """The words after the first line of one of `kinds` (or of an earlier one), or None."""
        if isinstance(kinds[-1], (int, float)):
            kinds, timeout = kinds[:-1], kinds[-1]
        deadline = time.monotonic() + timeout
        while True:
            for kind in kinds:
                if kind in self.seen:
                    return self.seen[kind]
            if "eof" in self.seen:
                return None
            try:
                words = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return None
            self.seen.setdefault(words[0], words[1:])

    def map_ms(self, timeout):
        words = self.wait("map", "map_timeout", "exit", timeout)
        if words is None or "map" not in self.seen:
            return None
        return float(self.seen["map"][0])

    @property
    def window(self):
        return self.seen.get("map", [None, None])[1]

    def output(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stop(self, timeout=30):
        """Ends the program through the helper (SIGTERM, SIGKILL later); returns the stall
        (ms or None) and the time from SIGTERM to the exit (ms or None)."""
        if self.helper.poll() is None:
            self.helper.send_signal(signal.SIGTERM)
        try:
            self.helper.wait(timeout)
        except subprocess.TimeoutExpired:
            self.helper.kill()
            self.helper.wait()
        self.kill()
        self.wait("eof", 5)
        stall = self.seen.get("stall")
        term = self.seen.get("term_exit")
        return (float(stall[0]) if stall else None), (float(term[0]) if term else None)

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass


def press_play(window):
    qnsys.run("xdotool", "windowfocus", "--sync", window, check=False)
    time.sleep(0.2)
    qnsys.run("xdotool", "key", "ctrl+p", check=False)


def wait_lengths(program, watch, limit, already=0):
    """Seconds from the start until all lengths are known, and how that was seen: "log"
    (Quinlet's log line), "quiet" (no such line: the first quiet 200 ms) or None (neither
    within `limit`)."""
    deadline = time.monotonic() + limit
    if isinstance(program, Quinlet):
        while time.monotonic() < deadline:
            if watch.output().count(LENGTHS_LINE) > already:
                return time.monotonic() - watch.started, "log"
            # Measuring keeps it busy; quiet without the line means the line is not coming.
            if time.monotonic() - watch.started > 3 and wait_cpu_quiet(watch.pid, 0.25) is not None:
                if watch.output().count(LENGTHS_LINE) > already:
                    continue
                break
            time.sleep(0.05)
        else:
            return None, None
    began = time.monotonic()
    quiet = wait_cpu_quiet(watch.pid, max(0.0, deadline - began))
    return (None if quiet is None else began + quiet - watch.started), "quiet"


# --- cases -------------------------------------------------------------------------------

class Bench:
    def __init__(self, args, media_dir):
        self.quick = args.quick
        self.per_thread = args.threads
        self.sample_s = 3.0 if args.quick else 10.0
        self.settle_s = 2.0 if args.quick else 3.0
        self.map_limit = 30 if args.quick else 90
        self.lengths_limit = 45 if args.quick else 150
        self.results = {}
        self.notes = {}
        self.media = media_dir
        self._sounds = self._mp3s = None

    def add(self, figure, program, value, note=None):
        if value is not None:
            self.results.setdefault(figure, {}).setdefault(program.key, []).append(value)
        if note:
            self.notes.setdefault(figure, {})[program.key] = note

    def start_and_idle(self, p):
        home = Home()
        try:
            w = Watch(p, home, timeout=self.map_limit)
            self.add("map_fresh", p, w.map_ms(self.map_limit))
            w.stop()
            w = Watch(p, home, timeout=self.map_limit)
            mapped = w.map_ms(self.map_limit)
            self.add("map_warm", p, mapped)
            if mapped is not None:
                time.sleep(self.settle_s)
                s = sample(w.pid, self.sample_s)
                self.add("idle_wakeups", p, s["wakeups"])
                self.add("idle_cpu", p, s["cpu"])
            w.stop()
        finally:
            home.drop()

    def stopped_and_playing(self, p):
        home = Home()
        try:
            if isinstance(p, Quinlet):
                path = os.path.join(home.path, "tone" + p.list_ext)
                p.write_list(path, [self.media["tone"]])
                args = p.list_args(path)
            elif p.key == "aud":
                args = p.list_args(self.media["tone"])
            else:
                args = []
            # As a user meets it: the program has run once in this HOME, so its caches
            # (GStreamer's plugin registry, Audacious's plugin list) are there.
            w = Watch(p, home, args, timeout=self.map_limit)
            if w.map_ms(self.map_limit) is not None:
                time.sleep(self.settle_s)
            w.stop()
            w = Watch(p, home, args, timeout=self.map_limit)
            if w.map_ms(self.map_limit) is not None:
                time.sleep(self.settle_s)
                self.add("threads", p, threads(w.pid))
                self.add("sinks", p, sink_inputs(w.pid))
                if isinstance(p, Quinlet):
                    press_play(w.window)
                    self.measure_play(p, w)
            w.stop()
            if p.key == "aud":
                w = Watch(p, home, p.play_args(self.media["tone"]), timeout=self.map_limit)
                if w.map_ms(self.map_limit) is not None:
                    self.measure_play(p, w)
                w.stop()
        finally:
            home.drop()

    def measure_play(self, p, w, prefix=""):
        playing = qnsys.wait_until(lambda: qnsys.sink_inputs(w.pid, playing=True), 10)
        if not playing:
            self.add(prefix + "play_cpu", p, None, "did not play")
            return
        time.sleep(1.0)
        before, t0 = thread_switches(w.pid), time.monotonic()
        # What the user pays includes the sound server's work for the stream; its CPU from
        # schedstat, as a few clock ticks of it would round to nothing.
        server = sound_server_pid()
        server_before = (run_ns(server), switches(server)) if server else None
        s = sample(w.pid, self.sample_s)
        if server_before:
            spent = time.monotonic() - t0
            self.add(prefix + "server_cpu", p,
                     100 * (run_ns(server) - server_before[0]) / 1e9 / spent)
            self.add(prefix + "server_wakeups", p, (switches(server) - server_before[1]) / spent)
        if self.per_thread:
            after, seconds = thread_switches(w.pid), time.monotonic() - t0
            rates = [(n - before.get(tid, (name, 0))[1]) / seconds
                     for tid, (name, n) in after.items()]
            names = [name for name, _ in after.values()]
            print(f"    {p.title} playing, wake-ups/s by thread: " +
                  ", ".join(f"{name} {rate:.0f}" for name, rate in
                            sorted(zip(names, rates), key=lambda x: -x[1]) if rate >= 0.5),
                  file=sys.stderr, flush=True)
        self.add(prefix + "play_cpu", p, s["cpu"])
        self.add(prefix + "play_wakeups", p, s["wakeups"])
        self.add(prefix + "play_rss", p, s["rss"])

    # --- sound in the formats people keep ---

    def sounds(self):
        """Tones made once, when a case first needs them: 60 s of each format, and pairs of
        short ones for the gaps."""
        if self._sounds is None:
            folder = os.path.join(self.media["dir"], "sounds")
            os.makedirs(folder)
            long = {"wav": self.media["tone"]}
            long.update({key: formats.make_tone(os.path.join(folder, "long" + formats.FORMATS[key][1]),
                                                key, 60.0) for key in PLAYED_FORMATS})
            pairs = {}
            for key in formats.FORMATS:
                ext = formats.FORMATS[key][1]
                pairs[key] = [formats.make_tone(os.path.join(folder, f"a-{key}{ext}"), key,
                                                GAP_TONE_S, 440),
                              formats.make_tone(os.path.join(folder, f"b-{key}{ext}"), key,
                                                GAP_TONE_S, 550)]
            pairs["wav44_48"] = [pairs["wav"][0], formats.make_tone(
                os.path.join(folder, "b-48k.wav"), "wav", GAP_TONE_S, 550, rate=48000)]
            self._sounds = {"long": long, "pairs": pairs}
        return self._sounds

    def warm(self, p, home):
        """One start and stop in `home`, so that the next start finds its caches."""
        w = Watch(p, home, timeout=self.map_limit)
        if w.map_ms(self.map_limit) is not None:
            time.sleep(self.settle_s)
        w.stop()

    def start_playing(self, p, home, files):
        """p started on `files` and told to play them (Audacious plays what it is given);
        the Watch, or None when no window came."""
        if isinstance(p, Quinlet):
            path = os.path.join(home.path, f"play-{time.monotonic_ns()}{p.list_ext}")
            p.write_list(path, files)
            w = Watch(p, home, p.list_args(path), timeout=self.map_limit)
        else:
            w = Watch(p, home, p.play_args(*files), timeout=self.map_limit)
        if w.map_ms(self.map_limit) is None:
            w.stop()
            return None
        if isinstance(p, Quinlet):
            time.sleep(self.settle_s)
            press_play(w.window)
        return w

    def formats_playing(self, p):
        home = Home()
        try:
            self.warm(p, home)
            for key in PLAYED_FORMATS:
                w = self.start_playing(p, home, [self.sounds()["long"][key]])
                if w is None:
                    self.add(key + "_play_cpu", p, None, "no window")
                    continue
                self.measure_play(p, w, key + "_")
                w.stop()
        finally:
            home.drop()

    def gaps(self, p):
        """The longest silence from the first tone's start to the second's end, recorded
        from the sink's monitor."""
        home = Home()
        try:
            self.warm(p, home)
            for key, files in self.sounds()["pairs"].items():
                figure = "gap_" + key
                recorder = soundbench.Recorder(SERVER)
                recorder.arrived.wait(5)
                w = self.start_playing(p, home, files)
                heard = w is not None and recorder.wait_first_sound(15)
                if heard:
                    time.sleep(2 * GAP_TONE_S + 1.5)
                samples = recorder.stop()
                if w is not None:
                    w.stop()
                if not heard:
                    self.add(figure, p, None, "no window" if w is None else "no sound")
                    continue
                span, gap = soundbench.sound_and_gap(samples)
                if span < 2 * GAP_TONE_S - 0.25:
                    self.add(figure, p, None, f"{span:.1f} s of sound, not {2 * GAP_TONE_S:.0f}")
                else:
                    self.add(figure, p, gap)
        finally:
            home.drop()

    def first_sound(self, p):
        """From the Play command, given to a program that shows the file stopped, to the
        arrival of its first sound at a recorder of the sink's monitor."""
        for key in ("wav", "mp3"):
            figure = "first_" + key
            home = Home()
            try:
                self.warm(p, home)
                played = self.sounds()["long"][key]
                if isinstance(p, Quinlet):
                    path = os.path.join(home.path, "one" + p.list_ext)
                    p.write_list(path, [played])
                    played = path
                w = Watch(p, home, p.list_args(played), timeout=self.map_limit)
                if w.map_ms(self.map_limit) is None:
                    self.add(figure, p, None, "no window")
                    w.stop()
                    continue
                time.sleep(self.settle_s)
                recorder = soundbench.Recorder(SERVER)
                recorder.arrived.wait(5)
                time.sleep(0.3)
                pressed = time.monotonic()
                p.press_play(w)
                heard = recorder.wait_first_sound(10)
                recorder.stop()
                self.add(figure, p, None if heard is None else 1000 * (heard - pressed),
                         None if heard else "no sound in 10 s")
                w.stop()
            finally:
                home.drop()

    def mp3_lengths(self, p):
        """The tiny-WAV lengths case with distinct tagged MP3s: time and CPU until every
        length is known."""
        if self._mp3s is None:
            folder = os.path.join(self.media["dir"], "mp3")
            os.makedirs(folder)
            self._mp3s = formats.make_distinct_mp3s(folder, 10000)
        listed = os.path.join(self.media["dir"], f"mp3s{p.list_ext}")
        if not os.path.exists(listed):
            p.write_list(listed, self._mp3s)
        home = Home()
        try:
            p.lengths_on(home, True)
            w = Watch(p, home, p.list_args(listed), ping_ms=20, timeout=self.map_limit,
                      env={"QT_LOGGING_RULES": "quinlet.lengths.debug=true"})
            mapped = w.map_ms(self.map_limit)
            self.add("mp3_map", p, mapped, None if mapped is not None else
                     f"no map in {self.map_limit} s")
            if mapped is not None:
                known, how = wait_lengths(p, w, self.lengths_limit)
                spent = cpu_seconds(w.pid)
                self.add("mp3_lengths", p, None if known is None else known * 1000,
                         "CPU quiet" if how == "quiet" else
                         None if how else f"not in {self.lengths_limit} s")
                if known is not None:
                    self.add("mp3_cpu", p, spent * 1000)
            stall, _ = w.stop()
            self.add("mp3_stall", p, stall)
        finally:
            home.drop()

    def big_list(self, p, count):
        path = os.path.join(self.media["dir"], f"list{count}{p.list_ext}")
        if not os.path.exists(path):
            files = self.media["tiny"]
            p.write_list(path, [files[i % len(files)] for i in range(count)])
        return path

    def lengths_on(self, p):
        home = Home()
        env = {"QT_LOGGING_RULES": "quinlet.lengths.debug=true"}
        try:
            p.lengths_on(home, True)
            listed = self.big_list(p, 10000)
            w = Watch(p, home, p.list_args(listed), ping_ms=20, timeout=self.map_limit, env=env)
            mapped = w.map_ms(self.map_limit)
            self.add("tiny_map", p, mapped, None if mapped is not None else
                     f"no map in {self.map_limit} s")
            if mapped is not None:
                known, how = wait_lengths(p, w, self.lengths_limit)
                self.add("tiny_lengths", p, None if known is None else known * 1000,
                         "CPU quiet" if how == "quiet" else
                         None if how else f"not in {self.lengths_limit} s")
            stall, _ = w.stop()
            self.add("tiny_stall", p, stall)
        finally:
            home.drop()
        # The same list handed to a running instance, which starts with an empty list.
        home = Home()
        try:
            p.lengths_on(home, True)
            first = Watch(p, home, timeout=self.map_limit, env=env)
            if first.map_ms(self.map_limit) is not None:
                time.sleep(self.settle_s)
                before = first.output().count(LENGTHS_LINE)
                second = Watch(p, home, p.list_args(listed), ping_ms=20, window=first.window,
                               timeout=self.map_limit, env=env)
                ended = second.wait("exit", self.lengths_limit)
                self.add("handoff_exit", p, float(ended[0]) if ended else None,
                         None if ended else f"no exit in {self.lengths_limit} s")
                wait_lengths(p, first, self.lengths_limit, before)
                stall, _ = second.stop()
                self.add("handoff_stall", p, stall)
            first.stop()
        finally:
            home.drop()

    def lengths_off(self, p):
        for count, prefix in ((10000, "off10k"), (100000, "off100k")):
            home = Home()
            try:
                p.lengths_on(home, False)
                w = Watch(p, home, p.list_args(self.big_list(p, count)), timeout=self.map_limit)
                mapped = w.map_ms(self.map_limit)
                self.add(prefix + "_map", p, mapped, None if mapped is not None else
                         f"no map in {self.map_limit} s")
                if count == 100000 and mapped is not None:
                    wait_cpu_quiet(w.pid, self.lengths_limit)
                    self.add("off100k_rss", p, status_value(w.pid, "VmRSS") / 1024)
                    _, term = w.stop(timeout=60)
                    self.add("off100k_term", p, term, None if term is not None else "killed")
                else:
                    w.stop()
            finally:
                home.drop()

    def run_once(self, programs, only=None):
        cases = [("idle", self.start_and_idle, programs),
                 ("playing", self.stopped_and_playing, programs),
                 ("formats", self.formats_playing, [p for p in programs if p.plays]),
                 ("gaps", self.gaps, [p for p in programs if p.plays]),
                 ("firstsound", self.first_sound, [p for p in programs if p.plays]),
                 ("lengths", self.lengths_on, [p for p in programs if p.lists]),
                 ("mp3lengths", self.mp3_lengths, [p for p in programs if p.lists]),
                 ("biglist", self.lengths_off, [p for p in programs if p.lists])]
        for name, case, who in cases:
            if only and name not in only:
                continue
            for p in who:
                print(f"  {case.__name__}: {p.title}", file=sys.stderr, flush=True)
                case(p)


PLAYED_FORMATS = ("mp3", "flac", "vorbis", "opus")  # the WAV is the "playing" case's
GAP_TONE_S = 3.0

FIGURES = [
    # key, label, format, compared with
    ("map_fresh", "start → window mapped, fresh HOME (ms)", "{:.0f}", "floor"),
    ("map_warm", "start → window mapped, warm (ms)", "{:.0f}", "floor"),
    ("idle_wakeups", "idle, stopped: wake-ups/s", "{:.1f}", "floor"),
    ("idle_cpu", "idle, stopped: CPU %", "{:.2f}", "floor"),
    ("threads", "stopped with a list: threads", "{:.0f}", "floor"),
    ("sinks", "stopped with a list: sink inputs", "{:.0f}", "yardstick"),
    ("play_cpu", "playing a WAV: CPU %", "{:.2f}", "yardstick"),
    ("play_wakeups", "playing a WAV: wake-ups/s", "{:.1f}", "yardstick"),
    ("play_rss", "playing a WAV: RSS (MiB)", "{:.1f}", "yardstick"),
    ("server_cpu", "playing a WAV: the sound server's CPU %", "{:.2f}", "yardstick"),
    ("server_wakeups", "playing a WAV: the sound server's wake-ups/s", "{:.0f}", "yardstick"),
    *[row for key in PLAYED_FORMATS for row in (
        (key + "_play_cpu", f"playing {formats.FORMATS[key][0]}: CPU %", "{:.2f}", "yardstick"),
        (key + "_play_wakeups", f"playing {formats.FORMATS[key][0]}: wake-ups/s", "{:.1f}",
         "yardstick"),
        (key + "_play_rss", f"playing {formats.FORMATS[key][0]}: RSS (MiB)", "{:.1f}", "yardstick"),
        (key + "_server_cpu", f"playing {formats.FORMATS[key][0]}: the sound server's CPU %",
         "{:.2f}", "yardstick"),
        (key + "_server_wakeups", f"playing {formats.FORMATS[key][0]}: the sound server's "
         "wake-ups/s", "{:.0f}", "yardstick"))],
    *[("gap_" + key, f"gap between two {formats.FORMATS[key][0]} files (ms)", "{:.1f}",
       "yardstick") for key in formats.FORMATS],
    ("gap_wav44_48", "gap from a 44.1 kHz WAV to a 48 kHz one (ms)", "{:.1f}", "yardstick"),
    ("first_wav", "Play → first sound on the sink, WAV (ms)", "{:.0f}", "yardstick"),
    ("first_mp3", "Play → first sound on the sink, LAME MP3 (ms)", "{:.0f}", "yardstick"),
    ("tiny_map", "10 000 tiny WAVs, lengths on: list shown (ms)", "{:.0f}", "yardstick"),
    ("tiny_lengths", "10 000 tiny WAVs: all lengths known (ms from start)", "{:.0f}", "yardstick"),
    ("tiny_stall", "10 000 tiny WAVs: longest event-loop stall (ms)", "{:.0f}", "yardstick"),
    ("handoff_exit", "10 000 handed to a running instance: sender exits (ms)", "{:.0f}",
     "yardstick"),
    ("handoff_stall", "10 000 handed over: longest stall of the running one (ms)", "{:.0f}",
     "yardstick"),
    ("mp3_map", "10 000 tagged 1 s MP3s, lengths on: list shown (ms)", "{:.0f}", "yardstick"),
    ("mp3_lengths", "10 000 MP3s: all lengths known (ms from start)", "{:.0f}", "yardstick"),
    ("mp3_cpu", "10 000 MP3s: CPU time until then (ms)", "{:.0f}", "yardstick"),
    ("mp3_stall", "10 000 MP3s: longest event-loop stall (ms)", "{:.0f}", "yardstick"),
    ("off10k_map", "10 000 entries, lengths off: list shown (ms)", "{:.0f}", "yardstick"),
    ("off100k_map", "100 000 entries: list shown (ms)", "{:.0f}", "yardstick"),
    ("off100k_rss", "100 000 entries: RSS (MiB)", "{:.1f}", "yardstick"),
    ("off100k_term", "100 000 entries: SIGTERM → exit (ms)", "{:.0f}", "yardstick"),
]


def table(bench, programs, runs):
    has_base = any(p.key == "base" for p in programs)
    out = ["| figure | " + " | ".join(p.title for p in programs) +
           " | Quinlet / floor or yardstick |" + (" Quinlet / base |" if has_base else ""),
           "| --- |" + " ---: |" * (len(programs) + 1 + has_base)]
    for key, label, fmt, basis in FIGURES:
        values = bench.results.get(key, {})
        if not values:
            continue
        notes = bench.notes.get(key, {})
        med = {p.key: statistics.median(values[p.key]) for p in programs if p.key in values}
        cells = []
        for p in programs:
            if p.key in med:
                cell = fmt.format(med[p.key])
                # The spread of the runs tells noise from a change.
                if len(values[p.key]) > 1:
                    cell += " [" + fmt.format(min(values[p.key])) + "–" + fmt.format(max(values[p.key])) + "]"
                if len(values[p.key]) < runs:
                    cell += f" ({len(values[p.key])}/{runs} runs)"
            else:
                cell = "—" if (p.key == "bare" and basis == "yardstick") else "n/a"
            if notes.get(p.key):
                cell += f" ({notes[p.key]})"
            cells.append(cell)
        ratio = ""
        if "qn" in med:
            base = med.get("bare") if basis == "floor" else med.get("aud")
            name = "floor" if basis == "floor" else "yardstick"
            if base:
                ratio = f"{med['qn'] / base:.2f}× {name}"
            elif base == 0:
                ratio = f"({name} is 0)"
        row = f"| {label} | " + " | ".join(cells) + f" | {ratio} |"
        if has_base:
            row += f" {med['qn'] / med['base']:.2f}× |" if med.get("base") and "qn" in med else " |"
        out.append(row)
    return "\n".join(out)


def make_media(folder):
    tone = media.make_wav(os.path.join(folder, "tone.wav"), 60.0, 440)
    tiny_dir = os.path.join(folder, "tiny")
    os.makedirs(tiny_dir)
    template = media.make_wav(os.path.join(folder, "tiny.wav"), 0.02, 880)
    with open(template, "rb") as f:
        data = f.read()
    tiny = []
    for i in range(10000):
        path = os.path.join(tiny_dir, f"t{i:05d}.wav")
        with open(path, "wb") as f:
            f.write(data)
        tiny.append(path)
    return {"dir": folder, "tone": tone, "tiny": tiny}


CASES = ("idle", "playing", "formats", "gaps", "firstsound", "lengths", "mp3lengths", "biglist")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3, help="interleaved runs (default 3)")
    parser.add_argument("--quick", action="store_true",
                        help="one run, 3 s samples and shorter limits: a smoke run")
    parser.add_argument("--only", help="comma-separated cases to run: " + ", ".join(CASES) +
                        " (default all)")
    parser.add_argument("--base", metavar="FOLDER",
                        help="a second Quinlet build folder, measured in turn with build/")
    parser.add_argument("--threads", action="store_true",
                        help="also print the wake-ups of each thread while playing")
    args = parser.parse_args()
    only = set(args.only.split(",")) if args.only else None
    if only and only - set(CASES):
        parser.error(f"--only: unknown case(s) {', '.join(sorted(only - set(CASES)))}")
    if args.quick and "--runs" not in sys.argv:
        args.runs = 1
    services_or_reexec()
    ensure_audacious()
    for helper in ("quinlet", "bare_window", "map_watch"):
        if not os.access(os.path.join(BUILD, helper), os.X_OK):
            sys.exit(f"compare.py: build/{helper} is missing: run scripts/build.sh")
    # Without its catalogue the player stops at a message box and never shows its window.
    if not os.path.exists(os.path.join(BUILD, "Quinlet.msg")):
        sys.exit("compare.py: build/Quinlet.msg is missing: run scripts/build.sh")
    if args.base and not os.access(os.path.join(args.base, "quinlet"), os.X_OK):
        sys.exit(f"compare.py: {args.base}/quinlet is missing")

    global SERVER
    SERVER = soundbench.PrivateServer()
    os.environ["PULSE_SERVER"] = SERVER.address
    folder = tempfile.mkdtemp(prefix="qn-bench-media-")
    try:
        bench = Bench(args, make_media(folder))
        programs = [Bare(), Audacious(), Quinlet()]
        if args.base:
            programs.append(Quinlet(os.path.abspath(args.base), "base", "Quinlet (base)"))
        for run in range(args.runs):
            print(f"run {run + 1} of {args.runs}", file=sys.stderr, flush=True)
            bench.run_once(programs, only)
        print(f"Medians of {args.runs} interleaved run(s)"
              f"{', quick: 3 s samples' if args.quick else ', 10 s samples'}.")
        print(f'"all lengths known": from Quinlet\'s "{LENGTHS_LINE}" log line; marked '
              "(CPU quiet) where that line is absent and the first 200 ms under 2 % CPU "
              "after the map is used instead.")
        print("Every program plays to a PulseAudio of the bench's own, on a default null sink; "
              "gaps and first sounds are read from a recording of its monitor (parec, 10 ms "
              "fragments): a gap is the longest run under "
              f"{soundbench.SILENCE}/32767 between the first tone's start and the second's end.")
        print()
        print(table(bench, programs, args.runs))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        SERVER.stop()


if __name__ == "__main__":
    main()
