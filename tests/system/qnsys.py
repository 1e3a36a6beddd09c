"""Runs the built player with a private home, finds its window and looks at it from outside."""
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

MAIN_CLASS = "TVelmorinQuinletMainForm"
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


BINARY = os.path.join(SOURCE, "build", "quinlet")


def binary_path():
    return BINARY


def run(*command, check=True, timeout=20):
    return subprocess.run(command, check=check, timeout=timeout, capture_output=True,
                          text=True).stdout


def press(window, *keys):
    """Gives the window the keyboard focus and types keys through XTEST."""
    run("xdotool", "windowfocus", window, check=False)
    time.sleep(0.2)
    run("xdotool", "key", *keys)


def wait_until(predicate, timeout=10.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


def end_group(process, timeout=10.0):
    """Kills the process and everything it started in its group, then reaps it."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        pass
    for stream in (process.stdin, process.stdout, process.stderr):
        if stream:
            stream.close()


def spawn(test, command, **kwargs):
    """Starts a helper in a process group of its own, ended with the test whether it passes
    or fails: a child left running would hold ctest's output open until its time-out."""
    process = subprocess.Popen(command, start_new_session=True, **kwargs)
    test.addCleanup(end_group, process)
    return process


class Lines:
    """The lines a process writes to its stdout pipe, each waited for with a time-out, so a
    helper that falls silent fails the test instead of hanging it."""

    def __init__(self, process):
        self._queue = queue.Queue()

        def pump():
            for line in process.stdout:
                self._queue.put(line)
            self._queue.put(None)
        threading.Thread(target=pump, daemon=True).start()

    def next(self, timeout=30.0):
        """The next line; AssertionError when none comes in time or the pipe closed."""
        try:
            line = self._queue.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"no line within {timeout} s") from None
        if line is None:
            raise AssertionError("the output ended")
        return line

    def rest(self, timeout=30.0):
        """The lines until the pipe closes."""
        lines = []
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self._queue.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError(f"the output did not end within {timeout} s") from None
            if line is None:
                return lines
            lines.append(line)


class Quinlet:
    """One player process with its own HOME and XDG folders.

    install_dir: when given, the binary and its media module are copied there (with the
    catalogue text given, or none), so a test can run it beside a catalogue of its own.
    """

    def __init__(self, home=None, catalogue=b"default", install_dir=None, lang="C.UTF-8",
                 extra_env=None):
        self.extra_env = extra_env or {}
        self.home = home or tempfile.mkdtemp(prefix="quinlet-home-")
        # The locale picks the catalogue, so every player gets one of its own.
        self.lang = lang
        self.binary = binary_path()
        if catalogue != b"default" or install_dir:
            folder = install_dir or tempfile.mkdtemp(prefix="quinlet-bin-")
            shutil.copy2(self.binary, os.path.join(folder, "quinlet"))
            # The media modules are looked for beside the program.
            for name in ("quinlet-gstreamer.so", "quinlet-pulseaudio.so", "quinlet-taglib.so",
                 "quinlet-decoders.so"):
                module = os.path.join(os.path.dirname(self.binary), name)
                if os.path.exists(module):
                    shutil.copy2(module, folder)
            self.binary = os.path.join(folder, "quinlet")
            if catalogue not in (None, b"default"):
                with open(os.path.join(folder, "Quinlet.msg"), "wb") as f:
                    f.write(catalogue)
            elif catalogue == b"default":
                shutil.copy2(os.path.join(SOURCE, "resources", "Quinlet.msg"), folder)
        self.process = None
        self.window = None

    @property
    def env(self):
        env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES")}
        env.update(HOME=self.home, LANG=self.lang,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        env.update(self.extra_env)
        return env

    @property
    def store_path(self):
        return os.path.join(self.home, ".config", "quinlet", "quinlet.reg")

    def read_store(self):
        with open(self.store_path, "rb") as f:
            return f.read()

    def start(self, *args, cwd=None):
        self.log_path = os.path.join(self.home, f"quinlet-{time.monotonic_ns()}.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([self.binary, *args], env=self.env,
                                            cwd=cwd or self.home, stdout=log,
                                            stderr=subprocess.STDOUT)
        return self

    def windows(self, *criteria):
        out = run("xdotool", "search", "--all", "--pid", str(self.process.pid), *criteria,
                  check=False)
        return [w for w in out.split()]

    def wait_window(self, timeout=15.0):
        """The main window's id once it is mapped."""
        found = wait_until(lambda: self.windows("--onlyvisible", "--class", MAIN_CLASS), timeout)
        if not found:
            raise AssertionError("no main window appeared")
        self.window = found[0]
        return self.window

    def prop(self, name):
        return run("xprop", "-id", self.window, name)

    def screenshot(self, path):
        run("import", "-window", self.window, path)
        return path

    def key(self, *keys):
        press(self.window, *keys)

    def exited(self, timeout=15.0):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self, sig=signal.SIGTERM, timeout=15.0):
        """Ends the process (SIGTERM closes the window like Exit) and returns its code."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(sig)
        code = self.exited(timeout)
        if code is None:
            self.process.kill()
            code = self.process.wait()
        return code

    def output(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode(errors="replace")


class SystemTest(unittest.TestCase):
    """Skips when the test services (a display) are not running."""

    def setUp(self):
        if not os.environ.get("DISPLAY"):
            self.skipTest("no display: run through test.sh")
        self.players = []

    def tearDown(self):
        for player in self.players:
            if player.process and player.process.poll() is None:
                player.stop(signal.SIGKILL)

    def player(self, **kwargs):
        player = Quinlet(**kwargs)
        self.players.append(player)
        return player


def main():
    """Runs the tests; the first argument that is not an option names the binary under test."""
    global BINARY
    for arg in sys.argv[1:]:
        if not arg.startswith("-"):
            BINARY = os.path.abspath(arg)
            break
    sys.argv = [sys.argv[0]] + [a for a in sys.argv[1:] if a.startswith("-")]
    unittest.main(verbosity=2)


# Places in the main window's client area, for clicks and for looking at pixels.
BUTTONS = {"play": 0, "pause": 29, "stop": 58, "prev": 95, "next": 124, "rewind": 161,
           "fastforward": 190, "shuffle": 227, "editlist": 256}
TOOLBAR_TOP = 30
POSITION_LABEL = (4, 6, 51, 13)
ERROR_LABEL = (60, 6, 165, 13)


def click(window, x, y, button=1):
    run("xdotool", "mousemove", "--window", window, str(x), str(y), "click", str(button))


def click_button(window, name):
    click(window, BUTTONS[name] + 14, TOOLBAR_TOP + 11)


def pixels(png_path, box):
    """The (r, g, b) pixels of a box (left, top, width, height) of a screenshot."""
    left, top, width, height = box
    out = subprocess.run(["convert", png_path, "-crop", f"{width}x{height}+{left}+{top}",
                          "+repage", "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return [tuple(out[i:i + 3]) for i in range(0, len(out), 3)]


def darkest(png_path, box):
    return min(sum(p) // 3 for p in pixels(png_path, box))


def enabled_buttons(png_path):
    """Toolbar buttons whose glyph is drawn dark or hot (enabled) rather than light grey."""
    def inked(p):
        return min(p) < 110 or max(p) - min(p) > 60
    found = set()
    for name, left in BUTTONS.items():
        if any(inked(p) for p in pixels(png_path, (left + 6, TOOLBAR_TOP + 3, 17, 17))):
            found.add(name)
    return found


def sink_inputs(pid=None, playing=False):
    """The sound server's sink inputs (streams), as lists of their lines: only those of the
    process pid when given (other tests may be playing too), only uncorked ones if playing."""
    out = run("pactl", "list", "sink-inputs", check=False)
    streams = []
    for block in re.split(r"\n(?=Sink Input #)", out):
        if not block.startswith("Sink Input #"):
            continue
        lines = [line.strip() for line in block.splitlines()]
        if pid is not None and f'application.process.id = "{pid}"' not in lines:
            continue
        if playing and "Corked: no" not in lines:
            continue
        streams.append(lines)
    return streams


def store_values(text):
    """{key path: {value name: text}} of a REGEDIT4 store, string values only, unescaped."""
    keys, current = {}, None
    escapes = {"\\": "\\", '"': '"', "b": "\b", "t": "\t", "n": "\n", "r": "\r"}
    for line in text.decode("latin-1").splitlines():
        if line.startswith("[") and line.endswith("]"):
            current = keys.setdefault(line[1:-1], {})
        elif current is not None and line.startswith('"') and '"="' in line:
            name, raw = line[1:].split('"="', 1)
            value, i = [], 0
            raw = raw[:-1]
            while i < len(raw):
                if raw[i] == "\\" and raw[i + 1] == "x":
                    value.append(chr(int(raw[i + 2:i + 4], 16)))
                    i += 4
                elif raw[i] == "\\":
                    value.append(escapes[raw[i + 1]])
                    i += 2
                else:
                    value.append(raw[i])
                    i += 1
            current[name] = "".join(value)
    return keys


def open_menu_and_choose(window, accelerator):
    """Right-clicks in the window and picks a menu item by its access letter."""
    click(window, 150, 66, 3)
    time.sleep(0.4)
    run("xdotool", "key", accelerator)


def other_windows():
    """Visible top-level windows that belong neither to Quinlet's forms nor to the tray host:
    a video sink's own window, for example."""
    found = []
    for w in run("xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", ".*",
                 check=False).split():
        cls = run("xprop", "-id", w, "WM_CLASS", check=False)
        # A window that is gone by now (another test's) is nobody's video.
        if "WM_CLASS" not in cls:
            continue
        if not any(name in cls for name in ("quinlet", "TVelmorinQuinletMainForm", "trayer")):
            found.append(w)
    return found
