"""Lists of other programs on the command line, and files dragged in from another program."""
import os
import subprocess
import time
import urllib.parse

import media
import qnsys

FILES = "HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Files"


class ForeignListsTest(qnsys.SystemTest):
    def make_media(self, player, names):
        folder = os.path.join(player.home, "music")
        os.makedirs(folder, exist_ok=True)
        paths = []
        for n, name in enumerate(names):
            path = os.path.join(folder, name)
            media.make_wav(path, 1.0, 330 + 110 * n)
            paths.append(path)
        return paths

    def write(self, player, name, text):
        path = os.path.join(player.home, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text.encode())
        return path

    def stored_files(self, player):
        self.assertEqual(player.stop(), 0)
        return qnsys.store_values(player.read_store()).get(FILES, {})

    def test_lists_on_the_command_line_show_their_first_title_and_store_absolute_paths(self):
        cases = {
            # A relative list name, relative entries, a file URL and a stream.
            "m3u": ("lists/mix.m3u", ["a.wav", "b c.wav", "\u00e9t\u00e9.wav"],
                    lambda p: "#EXTM3U\r\n#EXTINF:1,First M3U\r\n../music/a.wav\r\n"
                              "#EXTINF:1,Second\r\nfile://" + urllib.parse.quote(p[1]) + "\r\n"
                              + "../music/\u00e9t\u00e9.wav\r\nhttp://radio.example/live\r\n",
                    "lists/mix.m3u",
                    lambda p: [(p[0], "First M3U"), (p[1], "Second"), (p[2], "\u00e9t\u00e9"),
                               ("http://radio.example/live", "live")]),
            "pls": ("lists/radio.pls", ["one.wav", "two.wav"],
                    lambda p: "[playlist]\nFile1=../music/one.wav\nTitle1=First PLS\n"
                              "File2=" + p[1] + "\nNumberOfEntries=2\nVersion=2\n",
                    None,
                    lambda p: [(p[0], "First PLS"), (p[1], "two")]),
            "xspf": ("lists/set.xspf", ["x.wav", "y.wav"],
                     lambda p: '<?xml version="1.0" encoding="UTF-8"?>\n'
                               '<playlist version="1" xmlns="http://xspf.org/ns/0/"><trackList>'
                               "<track><location>file://" + urllib.parse.quote(p[0]) +
                               "</location><title>First XSPF</title></track>"
                               "<track><location>../music/y.wav</location></track>"
                               "</trackList></playlist>\n",
                     None,
                     lambda p: [(p[0], "First XSPF"), (p[1], "y")]),
        }
        for kind, (name, names, text, relative, expected) in cases.items():
            with self.subTest(kind=kind):
                player = self.player()
                paths = self.make_media(player, names)
                listed = self.write(player, name, text(paths))
                # The m3u is named relative to the working folder, as a shell passes it.
                player.start(relative or listed, cwd=player.home)
                player.wait_window()
                title = expected(paths)[0][1]
                self.assertTrue(qnsys.wait_until(
                    lambda: f'"{title} - Quinlet"' in player.prop("_NET_WM_ICON_NAME")),
                    player.prop("_NET_WM_ICON_NAME"))
                stored = self.stored_files(player)
                # The store holds the names' bytes; it is read back as Latin-1.
                self.assertEqual(stored, {str(i): f"{p}\b{c}".encode().decode("latin-1")
                                          for i, (p, c) in enumerate(expected(paths))})

    def test_files_dragged_from_another_program_land_in_the_playlist(self):
        player = self.player()
        first, dropped, inside = self.make_media(player, ["first.wav", "dropped.wav", "in.wav"])
        folder = os.path.join(player.home, "folder")
        os.makedirs(folder)
        moved = os.path.join(folder, "in.wav")
        os.rename(inside, moved)
        listed = self.write(player, "list.qnl", f"{first}\bFirst\r\n")
        player.start(listed)
        window = player.wait_window()
        self.assertTrue(qnsys.wait_until(
            lambda: '"First - Quinlet"' in player.prop("_NET_WM_ICON_NAME")))

        geometry = qnsys.run("xdotool", "getwindowgeometry", "--shell", window)
        place = {k: int(v) for k, v in (line.split("=") for line in geometry.split())}
        x, y = place["X"] + place["WIDTH"] // 2, place["Y"] + 20
        # The source window sits clear of the player, above it or below it.
        top = place["Y"] - 200 if place["Y"] >= 200 else place["Y"] + place["HEIGHT"] + 80
        start_x, start_y = place["X"] + 60, top + 60
        helper = os.path.join(os.path.dirname(qnsys.binary_path()), "drag_source")
        source = subprocess.Popen([helper, "--at", str(place["X"]), str(top), dropped, folder],
                                  env=player.env, stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(source.stdout.readline().strip(), "ready")
            qnsys.run("xdotool", "mousemove", str(start_x), str(start_y), "mousedown", "1")
            time.sleep(0.3)
            # The drag follows the pointer in steps, as a hand moves it.
            for step in range(1, 11):
                qnsys.run("xdotool", "mousemove", str(start_x + (x - start_x) * step // 10),
                          str(start_y + (y - start_y) * step // 10))
                time.sleep(0.05)
            time.sleep(0.3)
            qnsys.run("xdotool", "mouseup", "1")
            self.assertEqual(source.stdout.readline().strip(), "dropped 1")  # a copy
            # The list takes the files while the source still serves them.
            time.sleep(1.0)
        finally:
            if source.poll() is None:
                source.kill()
            source.wait()
            source.stdout.close()

        # The entry that was prepared stays.
        self.assertIn('"First - Quinlet"', player.prop("_NET_WM_ICON_NAME"))
        stored = self.stored_files(player)
        self.assertEqual(stored, {"0": f"{first}\bFirst", "1": f"{dropped}\bdropped",
                                  "2": f"{moved}\bin"})


if __name__ == "__main__":
    qnsys.main()
