"""Talks to a running player's MPRIS2 service with gdbus, as a desktop's media controls do, and
with playerctl."""
import re
import subprocess

import qnsys

PATH = "/org/mpris/MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"


def bus(*args, timeout=10):
    return qnsys.run("gdbus", "call", "--session", *args, timeout=timeout)


def name_of(pid):
    """The MPRIS name that the process owns, or None."""
    names = bus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                "--method", "org.freedesktop.DBus.ListNames")
    for name in re.findall(r"'(org\.mpris\.MediaPlayer2\.quinlet[^']*)'", names):
        owner = bus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                    "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", name)
        if re.search(r"\b%d\b" % pid, owner):
            return name
    return None


class Remote:
    def __init__(self, player, timeout=15):
        self.name = qnsys.wait_until(lambda: name_of(player.process.pid), timeout)
        if not self.name:
            raise AssertionError("the player owns no MPRIS name")

    def call(self, method, *args, interface=PLAYER):
        return bus("--dest", self.name, "--object-path", PATH, "--method",
                   f"{interface}.{method}", *args)

    def get(self, prop, interface=PLAYER):
        return self.call("Get", interface, prop, interface="org.freedesktop.DBus.Properties")

    def set(self, prop, value, interface=PLAYER):
        return self.call("Set", interface, prop, value, interface="org.freedesktop.DBus.Properties")

    def status(self):
        return re.search(r"<'(\w+)'>", self.get("PlaybackStatus")).group(1)

    def metadata(self):
        """The metadata as {key: (type or '', value text)}."""
        text = self.get("Metadata")
        return {k: (t or "", v) for k, t, v in
                re.findall(r"'([\w:]+)': <(?:(\w+) )?('[^']*'|[^>]*)>", text)}

    def position_us(self):
        return int(re.search(r"<(?:int64 )?(-?\d+)>", self.get("Position")).group(1))

    def monitor(self):
        """A gdbus monitor of the service's signals; read its lines, then terminate it."""
        return subprocess.Popen(["gdbus", "monitor", "--session", "--dest", self.name,
                                 "--object-path", PATH], stdout=subprocess.PIPE, text=True,
                                bufsize=1)


class Playerctl:
    """The same player through playerctl, the command-line client that desktops' key bindings
    call; it asks the Can* properties before each command, as media applets do."""

    def __init__(self, remote):
        self.player = remote.name[len("org.mpris.MediaPlayer2."):]

    def run(self, *args, check=True):
        """Its output without the line end; a refused command raises CalledProcessError."""
        return qnsys.run("playerctl", "--player", self.player, *args, check=check).strip()

    def follow(self, test, *args):
        """playerctl --follow ARGS, ended with the test, and its lines."""
        process = qnsys.spawn(test, ["playerctl", "--player", self.player, "--follow", *args],
                              stdout=subprocess.PIPE, text=True, bufsize=1)
        return qnsys.Lines(process)
