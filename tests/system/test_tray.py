"""The tray icon under a real XEmbed tray: it is embedded in the tray's window, minimizing hides
the main window, a double click on the icon brings it back, a right click opens the menu. Under
a StatusNotifierItem host, whose click is one activation, that activation brings it back, and
the host reads the menu over the bus and runs its items."""
import ctypes
import ctypes.util
import os
import queue
import re
import subprocess
import threading
import time

import media
import mpris
import qnsys


def mapped(window):
    return "IsViewable" in qnsys.run("xwininfo", "-id", window, check=False)


def geometry(window):
    """(x, y, width, height) of a window on the screen."""
    info = qnsys.run("xwininfo", "-id", window)
    field = {}
    for line in info.splitlines():
        if ":" in line:
            name, value = line.strip().split(":", 1)
            field[name] = value.strip()
    return (int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"]),
            int(field["Width"]), int(field["Height"]))


def tray_panels():
    """The tray host's windows that take icons in (class "panel", "trayer")."""
    return [w for w in qnsys.run("xdotool", "search", "--class", "trayer", check=False).split()
            if '"panel"' in qnsys.run("xprop", "-id", w, "WM_CLASS", check=False)]


def embedded_icon(player):
    """The player's window that sits inside the tray's panel, mapped, or None."""
    own = {int(w) for w in player.windows()}
    for panel in tray_panels():
        for line in qnsys.run("xwininfo", "-tree", "-id", panel, check=False).splitlines():
            word = line.strip().split(" ", 1)[0]
            if word.startswith("0x") and int(word, 16) in own and mapped(word):
                return word
    return None


def click_icon(icon, button, repeat=1):
    x, y, width, height = geometry(icon)
    qnsys.run("xdotool", "mousemove", str(x + width // 2), str(y + height // 2))
    time.sleep(0.2)
    qnsys.run("xdotool", "click", "--repeat", str(repeat), "--delay", "80", str(button))


class IconifyingHost(threading.Thread):
    """Answers iconify requests (ICCCM WM_CHANGE_STATE, which xdotool windowminimize sends) by
    setting the window's WM_STATE, as a window manager does; the display has none. It does not
    unmap the window itself, so an unmapped window shows that the player hid it. A window mapped
    again is marked normal."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class MapNotify(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                    ("override_redirect", ctypes.c_int)]

    def __init__(self):
        super().__init__(daemon=True)
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                      ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_void_p, ctypes.c_int]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window that is gone by the time its state is set must not end this process.
        self._ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda display, error: 0)
        x.XSetErrorHandler(self._ignore)
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the display")
        self.wm_state = x.XInternAtom(self.display, b"WM_STATE", 0)
        self.change_state = x.XInternAtom(self.display, b"WM_CHANGE_STATE", 0)
        x.XSelectInput(self.display, x.XDefaultRootWindow(self.display), 1 << 19)
        x.XFlush(self.display)
        self.iconified = set()
        self.stopping = threading.Event()

    def set_state(self, window, state):
        data = (ctypes.c_long * 2)(state, 0)
        self.x.XChangeProperty(self.display, window, self.wm_state, self.wm_state, 32, 0,
                               data, 2)
        self.x.XFlush(self.display)

    def run(self):
        event = (ctypes.c_long * 24)()
        while not self.stopping.is_set():
            if not self.x.XPending(self.display):
                time.sleep(0.01)
                continue
            self.x.XNextEvent(self.display, event)
            kind = event[0] & 0xFFFFFFFF
            if kind == 33:  # ClientMessage
                message = ctypes.cast(event, ctypes.POINTER(self.ClientMessage)).contents
                if message.message_type == self.change_state and message.data[0] == 3:
                    self.iconified.add(message.window)
                    self.set_state(message.window, 3)
            elif kind == 19:  # MapNotify
                mapping = ctypes.cast(event, ctypes.POINTER(self.MapNotify)).contents
                if mapping.window in self.iconified:
                    self.iconified.discard(mapping.window)
                    self.set_state(mapping.window, 1)

    def stop(self):
        self.stopping.set()
        self.join(5)
        self.x.XCloseDisplay(self.display)


class TrayTest(qnsys.SystemTest):
    def setUp(self):
        super().setUp()
        if not qnsys.wait_until(tray_panels, 10):
            self.skipTest("no tray host running")
        self.host = IconifyingHost()
        self.host.start()
        self.addCleanup(self.host.stop)

    def test_minimize_hides_and_a_double_click_on_the_icon_brings_the_window_back(self):
        player = self.player().start()
        window = player.wait_window()
        icon = qnsys.wait_until(lambda: embedded_icon(player), 10)
        self.assertTrue(icon, "no icon embedded in the tray")
        self.assertTrue(mapped(window))

        qnsys.run("xdotool", "windowminimize", window)
        self.assertTrue(qnsys.wait_until(lambda: not mapped(window), 10),
                        "minimizing left the main window on screen")
        self.assertEqual(embedded_icon(player), icon)

        click_icon(icon, 1, repeat=2)
        self.assertTrue(qnsys.wait_until(lambda: mapped(window), 10),
                        "a double click on the icon did not bring the window back")
        time.sleep(0.5)  # a late state change from the minimize would hide it again
        self.assertTrue(mapped(window))
        self.assertEqual(embedded_icon(player), icon, "the icon went with the double click")

        # Minimized once more, and back: the way stays open.
        qnsys.run("xdotool", "windowminimize", window)
        self.assertTrue(qnsys.wait_until(lambda: not mapped(window), 10))
        click_icon(icon, 1, repeat=2)
        self.assertTrue(qnsys.wait_until(lambda: mapped(window), 10))
        self.assertEqual(player.stop(), 0)

    def test_start_minimized_goes_to_the_tray_and_the_icon_menu_exits(self):
        player = self.player().start("/M")
        found = qnsys.wait_until(lambda: player.windows("--class", qnsys.MAIN_CLASS), 15)
        self.assertTrue(found, "no main window was created")
        window = found[0]
        icon = qnsys.wait_until(lambda: embedded_icon(player), 10)
        self.assertTrue(icon, "no icon embedded in the tray")
        self.assertTrue(qnsys.wait_until(lambda: not mapped(window), 10),
                        "a /M start left the main window on screen")
        time.sleep(0.5)
        self.assertFalse(mapped(window))
        self.assertIsNone(player.process.poll(), "the program ended when it hid in the tray")
        self.assertFalse(os.path.exists(player.store_path))

        before = set(player.windows("--onlyvisible"))
        click_icon(icon, 3)
        menu = qnsys.wait_until(lambda: set(player.windows("--onlyvisible")) - before, 10)
        self.assertTrue(menu, "a right click on the icon opened no menu")
        self.assertFalse(mapped(window))
        qnsys.run("xdotool", "key", "x")
        self.assertEqual(player.exited(15), 0, "Exit from the tray menu did not end the program")
        settings = qnsys.store_values(player.read_store())
        key = "HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings"
        self.assertEqual(settings[key].get("ShowIcon"), "1")
        self.assertEqual(settings[key].get("HideWindow"), "1")


class StatusNotifierTest(qnsys.SystemTest):
    def setUp(self):
        super().setUp()
        self.host = IconifyingHost()
        self.host.start()
        self.addCleanup(self.host.stop)
        helper = os.path.join(os.path.dirname(qnsys.binary_path()), "sni_watcher")
        self.watcher = subprocess.Popen([helper], stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.watcher.wait, 10)
        self.addCleanup(self.watcher.terminate)
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(line.split()) for line in self.watcher.stdout],
                         daemon=True).start()
        self.assertEqual(self.lines.get(timeout=10), ["ready"])

    def test_the_hosts_activation_brings_the_hidden_window_back(self):
        player = self.player().start()
        window = player.wait_window()
        line = self.lines.get(timeout=10)
        self.assertEqual(line[0], "item", line)
        item = line[1]

        qnsys.run("xdotool", "windowminimize", window)
        self.assertTrue(qnsys.wait_until(lambda: not mapped(window), 10),
                        "minimizing left the main window on screen")
        qnsys.run("gdbus", "call", "--session", "--dest", item, "--object-path",
                  "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", "0", "0")
        self.assertTrue(qnsys.wait_until(lambda: mapped(window), 10),
                        "the host's activation did not bring the window back")
        self.assertEqual(player.stop(), 0)

    def item_call(self, item, path, method, *args):
        return qnsys.run("gdbus", "call", "--session", "--dest", item, "--object-path", path,
                         "--method", method, "--", *args)

    def menu_items(self, item, path):
        """{label: (id, enabled)} of the exported menu's items, the mnemonic marks taken out."""
        layout = self.item_call(item, path, "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]")
        items = {}
        for number, props in re.findall(r"\((\d+), \{([^{}]*)\}", layout):
            label = re.search(r"'label': <'([^']*)'>", props)
            if label:
                items[label.group(1).replace("_", "")] = (number, "'enabled': <false>" not in props)
        return items

    def test_the_menu_is_exported_and_its_items_run_their_commands(self):
        player = self.player()
        song = os.path.join(player.home, "a.wav")
        media.make_wav(song, 20.0)
        playlist = os.path.join(player.home, "list.qnl")
        with open(playlist, "wb") as f:
            f.write(song.encode() + b"\bAlpha\r\n")
        player.start(playlist)
        player.wait_window()
        line = self.lines.get(timeout=10)
        self.assertEqual(line[0], "item", line)
        item = line[1]
        menu = re.search(r"objectpath '([^']+)'", self.item_call(
            item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
            "org.kde.StatusNotifierItem", "Menu")).group(1)
        items = qnsys.wait_until(
            lambda: (lambda i: i if i.get("Play", (0, False))[1] else None)(
                self.menu_items(item, menu)), 10)
        self.assertTrue(items, self.menu_items(item, menu))
        for label in ("About...", "Play", "Pause", "Stop", "Next", "Options", "Exit"):
            self.assertIn(label, items)
        self.assertFalse(items["Pause"][1], "Pause is offered while nothing plays")

        remote = mpris.Remote(player)
        self.item_call(item, menu, "com.canonical.dbusmenu.Event", items["Play"][0], "clicked",
                       "<0>", "0")
        self.assertTrue(qnsys.wait_until(lambda: remote.status() == "Playing", 10),
                        "the menu's Play did not play")
        # The exported items follow the window's state.
        self.assertTrue(qnsys.wait_until(lambda: self.menu_items(item, menu)["Pause"][1], 5))
        self.assertFalse(self.menu_items(item, menu)["Play"][1])

        # A host that asks the item for its menu gets the window's menu on screen.
        before = set(player.windows("--onlyvisible"))
        self.item_call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.ContextMenu",
                       "100", "100")
        shown = qnsys.wait_until(lambda: set(player.windows("--onlyvisible")) - before, 10)
        self.assertTrue(shown, "the item's ContextMenu opened no menu")
        qnsys.run("xdotool", "key", "Escape")
        self.assertTrue(qnsys.wait_until(
            lambda: not set(player.windows("--onlyvisible")) - before, 5))

        self.item_call(item, menu, "com.canonical.dbusmenu.Event", items["Exit"][0], "clicked",
                       "<0>", "0")
        self.assertEqual(player.exited(15), 0, "the menu's Exit did not end the program")


if __name__ == "__main__":
    qnsys.main()
