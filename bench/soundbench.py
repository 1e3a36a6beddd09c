"""The bench's own sound server and what it hears: a private PulseAudio with a default null
sink, a recorder of that sink's monitor, and the silences in what was recorded."""
import array
import os
import shutil
import subprocess
import tempfile
import threading
import time

RATE = 44100
CHANNELS = 2
FRAME = 2 * CHANNELS
# Below this (of 32767) a sample counts as silence: the bench's tones peak at half scale, so a
# sine's zero crossing never stays under it for more than one sample.
SILENCE = 100


class PrivateServer:
    """A PulseAudio of the bench's own: its own socket and folder, off the session bus, one
    null sink as `load-module module-null-sink` makes it by default."""

    SINK = "bench_null"

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="qn-bench-pulse-")
        socket = os.path.join(self.folder, "native")
        config = os.path.join(self.folder, "bench.pa")
        with open(config, "w") as f:
            f.write(f"load-module module-native-protocol-unix socket={socket} auth-anonymous=1\n"
                    f"load-module module-null-sink sink_name={self.SINK}\n"
                    f"set-default-sink {self.SINK}\n")
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        # Without a bus address or a display, libdbus has no bus to find or to launch.
        env = {k: v for k, v in os.environ.items()
               if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "PULSE_SERVER")}
        env.update(HOME=self.folder, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(self.folder, ".config"))
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
             "--use-pid-file=no", "--log-target=file:" + os.path.join(self.folder, "pulse.log")],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.address = "unix:" + socket
        deadline = time.monotonic() + 20
        while subprocess.run(["pactl", "-s", self.address, "info"], capture_output=True).returncode:
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("the bench's PulseAudio did not start")
            time.sleep(0.1)

    @property
    def pid(self):
        return self.process.pid

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class Recorder:
    """parec on the sink's monitor, read in the background; notes when the first chunk with
    sound in it arrives."""

    def __init__(self, server):
        self.process = subprocess.Popen(
            ["parec", "-s", server.address, "-d", server.SINK + ".monitor", "--raw",
             "--format=s16le", f"--rate={RATE}", f"--channels={CHANNELS}", "--latency-msec=10"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.data = bytearray()
        self.first_sound = None  # time.monotonic() of the arrival of the first loud chunk
        self.arrived = threading.Event()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        fd = self.process.stdout.fileno()
        while True:
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            now = time.monotonic()
            start = len(self.data) - len(self.data) % 2
            self.data += chunk
            self.arrived.set()
            if self.first_sound is None:
                end = len(self.data) - len(self.data) % 2
                if end > start and loud(array.array("h", self.data[start:end])):
                    self.first_sound = now

    def wait_first_sound(self, timeout):
        deadline = time.monotonic() + timeout
        while self.first_sound is None and time.monotonic() < deadline:
            time.sleep(0.002)
        return self.first_sound

    def stop(self):
        """Ends the recording and returns its samples."""
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()
        self.thread.join(5)
        usable = len(self.data) - len(self.data) % FRAME
        return array.array("h", self.data[:usable])


def loud(samples):
    return max(samples) >= SILENCE or min(samples) <= -SILENCE


def sound_and_gap(samples):
    """Seconds from the first to the last sound, and the longest silence between them (ms);
    (0, None) when nothing was heard. A frame is silent when every channel is."""
    first = last = None
    longest = run = 0
    frames = len(samples) // CHANNELS
    for i in range(frames):
        left, right = samples[2 * i], samples[2 * i + 1]
        if -SILENCE < left < SILENCE and -SILENCE < right < SILENCE:
            run += 1
            continue
        if first is None:
            first = i
        elif run > longest:
            longest = run
        last, run = i, 0
    if first is None:
        return 0.0, None
    return (last - first + 1) / RATE, 1000 * longest / RATE
