"""The tests run in a desktop of their own: the test bus starts no service of the machine (an
installed portal would take the portal's name), and the XDG folders hold no menu entries,
portals or autostart entries of the machine."""
import os
import subprocess

import qnsys


def bus(*args):
    return subprocess.run(["gdbus", "call", "--session", *args], capture_output=True,
                          text=True, timeout=20)


def dbus(method):
    return bus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
               "--method", f"org.freedesktop.DBus.{method}")


class PrivateDesktopTest(qnsys.SystemTest):
    def test_the_bus_activates_only_the_tests_own_services(self):
        listed = dbus("ListActivatableNames")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(listed.stdout.strip(), "(['org.freedesktop.DBus'],)")
        called = bus("--dest", "org.freedesktop.portal.Desktop", "--object-path",
                     "/org/freedesktop/portal/desktop", "--method",
                     "org.freedesktop.DBus.Peer.Ping")
        self.assertNotEqual(called.returncode, 0)
        self.assertIn("ServiceUnknown", called.stderr)

        # A test's own service file is found (the folder is watched; the reload makes sure).
        name = f"org.velmorin.QuinletTest{os.getpid()}"
        path = os.path.join(os.environ["QN_DBUS_SERVICES"], f"{name}.service")
        with open(path, "w") as f:
            f.write(f"[D-BUS Service]\nName={name}\nExec=/bin/true\n")
        self.addCleanup(os.remove, path)
        self.assertEqual(dbus("ReloadConfig").returncode, 0)
        self.assertTrue(qnsys.wait_until(lambda: name in dbus("ListActivatableNames").stdout, 5))

    def test_no_desktop_files_portals_or_autostart_of_the_machine(self):
        data = os.environ["XDG_DATA_DIRS"].split(":")
        config = os.environ["XDG_CONFIG_DIRS"].split(":")
        self.assertNotIn("/usr/share", data)
        self.assertNotIn("/etc/xdg", config)
        for folder in data:
            for hidden in ("applications", "dbus-1", "xdg-desktop-portal"):
                self.assertFalse(os.path.exists(os.path.join(folder, hidden)), (folder, hidden))
        for folder in config:
            for hidden in ("autostart", "mimeapps.list", "xdg-desktop-portal"):
                self.assertFalse(os.path.exists(os.path.join(folder, hidden)), (folder, hidden))
        # The shared MIME database stays: the program and xdg-mime look types up in it.
        self.assertTrue(any(os.path.exists(os.path.join(folder, "mime", "mime.cache"))
                            for folder in data))
        self.assertNotIn("WAYLAND_DISPLAY", os.environ)


if __name__ == "__main__":
    qnsys.main()
