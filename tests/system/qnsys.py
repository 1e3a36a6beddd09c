"""Runs the built player with a private home, finds its window and looks at it from outside."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

MAIN_CLASS = "TVelmorinQuinletMainForm"
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


def binary_path():
    """The binary under test: the first argument that is not a unittest option."""
    for arg in sys.argv[1:]:
        if not arg.startswith("-"):
            return os.path.abspath(arg)
    return os.path.join(SOURCE, "build", "quinlet")


def run(*command, check=True, timeout=20):
    return subprocess.run(command, check=check, timeout=timeout, capture_output=True,
                          text=True).stdout


def wait_until(predicate, timeout=10.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


class Quinlet:
    """One player process with its own HOME and XDG folders.

    install_dir: when given, the binary is copied there (with the catalogue text given, or
    none), so a test can run it beside a catalogue of its own.
    """

    def __init__(self, home=None, catalogue=b"default", install_dir=None):
        self.home = home or tempfile.mkdtemp(prefix="quinlet-home-")
        self.binary = binary_path()
        if catalogue != b"default" or install_dir:
            folder = install_dir or tempfile.mkdtemp(prefix="quinlet-bin-")
            shutil.copy2(self.binary, os.path.join(folder, "quinlet"))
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
        env = dict(os.environ)
        env.update(HOME=self.home,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        return env

    @property
    def store_path(self):
        return os.path.join(self.home, ".config", "quinlet", "quinlet.reg")

    def read_store(self):
        with open(self.store_path, "rb") as f:
            return f.read()

    def start(self, *args, cwd=None):
        self.process = subprocess.Popen([self.binary, *args], env=self.env, cwd=cwd or self.home,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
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
        run("xdotool", "windowactivate", "--sync", self.window, check=False)
        run("xdotool", "key", "--window", self.window, *keys)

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
        return self.process.stdout.read().decode(errors="replace") if self.process else ""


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
    sys.argv = [sys.argv[0]] + [a for a in sys.argv[1:] if a.startswith("-")]
    unittest.main(verbosity=2)
