"""A start registers playlist files with the desktop in the XDG places; the next start
leaves a correct registration untouched."""
import os
import shutil
import subprocess
import tempfile

import qnsys

MIME_TYPE = "application/x-quinlet-list"


def data_home(player):
    return os.path.join(player.home, ".local", "share")


def registration_files(player):
    data = data_home(player)
    return {
        "package": os.path.join(data, "mime", "packages", "quinlet.xml"),
        "icon": os.path.join(data, "icons", "hicolor", "32x32", "apps", "quinlet.png"),
        "icon2x": os.path.join(data, "icons", "hicolor", "64x64", "apps", "quinlet.png"),
        "entry": os.path.join(data, "applications", "quinlet.desktop"),
        "defaults": os.path.join(player.home, ".config", "mimeapps.list"),
    }


def stamps(files):
    return {name: (os.stat(path).st_ino, os.stat(path).st_mtime_ns)
            for name, path in files.items()}


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def entry_values(text):
    """The keys of a desktop entry's main group."""
    values, group = {}, None
    for line in text.splitlines():
        if line.startswith("["):
            group = line
        elif group == "[Desktop Entry]" and "=" in line:
            key, value = line.split("=", 1)
            values[key.strip()] = value.strip()
    return values


def exec_arguments(value):
    """Splits an Exec value as a desktop launcher does: string escapes first, then the
    quoting rule (double quotes, backslash before " ` $ \\), with %% for a percent sign."""
    unescaped, i = [], 0
    simple = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in simple:
            unescaped.append(simple[value[i + 1]])
            i += 2
        else:
            unescaped.append(value[i])
            i += 1
    text, args, current, quoted, i = "".join(unescaped), [], None, False, 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\" and text[i + 1] in '"`$\\':
                current += text[i + 1]
                i += 1
            elif c == '"':
                quoted = False
            else:
                current += c
        elif c == '"':
            quoted, current = True, current or ""
        elif c == " ":
            if current is not None:
                args.append(current)
            current = None
        else:
            current = (current or "") + c
        i += 1
    if current is not None:
        args.append(current)
    return [a.replace("%%", "%") if a != "%f" else a for a in args]


class FileTypeTest(qnsys.SystemTest):
    def run_once(self, player):
        player.start()
        player.wait_window()
        self.assertEqual(player.stop(), 0)

    def test_first_start_registers_and_second_start_writes_nothing(self):
        player = self.player()
        config = os.path.join(player.home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ntext/plain=editor.desktop\n\n"
                    "[Added Associations]\nimage/png=viewer.desktop;\n")
        self.run_once(player)

        files = registration_files(player)
        package = read(files["package"])
        self.assertIn(f'<mime-type type="{MIME_TYPE}">', package)
        self.assertIn('<glob pattern="*.qnl"/>', package)
        self.assertIn("<comment>Quinlet List</comment>", package)
        icons = os.path.join(qnsys.SOURCE, "resources", "icons")
        self.assertEqual(read(files["icon"], "rb"), read(os.path.join(icons, "app.png"), "rb"))
        self.assertEqual(read(files["icon2x"], "rb"),
                         read(os.path.join(icons, "app@2x.png"), "rb"))
        entry = entry_values(read(files["entry"]))
        self.assertEqual(exec_arguments(entry["Exec"]),
                         [os.path.realpath(player.binary), "%f"])
        self.assertEqual((entry["Type"], entry["Name"], entry["Icon"], entry["Terminal"]),
                         ("Application", "Quinlet", "quinlet", "false"))
        self.assertIn(MIME_TYPE, entry["MimeType"].split(";"))
        self.assertEqual(read(files["defaults"]),
                         "[Default Applications]\ntext/plain=editor.desktop\n"
                         f"{MIME_TYPE}=quinlet.desktop\n\n"
                         "[Added Associations]\nimage/png=viewer.desktop;\n")
        if shutil.which("update-mime-database"):
            globs = read(os.path.join(data_home(player), "mime", "globs2"))
            self.assertIn(f":{MIME_TYPE}:*.qnl", globs)

        first = stamps(files)
        self.run_once(self.player(home=player.home))
        self.assertEqual(stamps(files), first)

    def test_xdg_mime_names_the_program_as_the_default(self):
        if not shutil.which("xdg-mime"):
            self.skipTest("xdg-utils is not installed")
        player = self.player()
        self.run_once(player)
        answer = subprocess.run(["xdg-mime", "query", "default", MIME_TYPE],
                                env=player.env, capture_output=True, text=True, timeout=20)
        self.assertEqual(answer.stdout.strip(), "quinlet.desktop")

    def test_a_program_in_an_odd_folder_is_quoted_and_a_move_rewrites_only_the_entry(self):
        folder = tempfile.mkdtemp(prefix='quinlet odd "$HOME" `x` \\ 100% ')
        player = self.player(install_dir=folder)
        self.run_once(player)
        files = registration_files(player)
        entry = entry_values(read(files["entry"]))
        self.assertEqual(exec_arguments(entry["Exec"]),
                         [os.path.realpath(os.path.join(folder, "quinlet")), "%f"])

        before = stamps(files)
        moved = self.player(home=player.home)  # the build's own binary: another place
        self.run_once(moved)
        after = stamps(files)
        self.assertNotEqual(after["entry"], before["entry"])
        self.assertEqual({k: v for k, v in after.items() if k != "entry"},
                         {k: v for k, v in before.items() if k != "entry"})
        self.assertEqual(exec_arguments(entry_values(read(files["entry"]))["Exec"]),
                         [os.path.realpath(moved.binary), "%f"])


if __name__ == "__main__":
    qnsys.main()
