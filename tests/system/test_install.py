"""The installed program: every installed file passes the desktop's own checks, --help and
--version answer without a display, the Debian package holds what it should, and a
playlist opened with xdg-open starts the player or goes to the running one."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import media
import qnsys

MIME_TYPE = "application/x-quinlet-list"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def build_dir():
    return os.path.dirname(qnsys.binary_path())


def project_version():
    with open(os.path.join(qnsys.SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(Quinlet VERSION ([0-9.]+)", f.read()).group(1)


# The audio types the desktop entry offers to open.
AUDIO_TYPES = {
    "audio/mpeg", "audio/flac", "audio/ogg", "audio/x-vorbis+ogg", "audio/x-opus+ogg",
    "audio/x-speex+ogg", "audio/x-wav", "audio/midi", "audio/mp4", "audio/aac", "audio/x-aiff",
    "audio/basic", "audio/x-wavpack", "audio/x-matroska", "audio/webm", "audio/ac3",
    "audio/x-ape",
}


def tool(name):
    path = shutil.which(name)
    if not path:
        raise AssertionError(f"{name} is not installed: scripts/setup.sh --test installs it")
    return path


def checked(*command, env=None, cwd=None):
    """Runs a checker; its output is the assertion message when it fails."""
    done = subprocess.run(command, capture_output=True, text=True, timeout=120, env=env,
                          cwd=cwd)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} exited {done.returncode}:\n"
                             f"{done.stdout}{done.stderr}")
    return done.stdout + done.stderr


_prefix = None


def installed_prefix():
    """One `cmake --install` into a private prefix for the whole run."""
    global _prefix
    if _prefix is None:
        prefix = tempfile.mkdtemp(prefix="quinlet-prefix-")
        checked("cmake", "--install", build_dir(), "--prefix", prefix)
        _prefix = prefix
    return _prefix


def entry_groups(text):
    groups, current = {}, None
    for line in text.splitlines():
        if line.startswith("["):
            current = groups.setdefault(line.strip("[]"), {})
        elif current is not None and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            current[key.strip()] = value.strip()
    return groups


def private_home():
    home = tempfile.mkdtemp(prefix="quinlet-home-")
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") or
           k == "XDG_RUNTIME_DIR"}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"))
    return home, env


class InstalledFilesTest(unittest.TestCase):
    def setUp(self):
        self.prefix = installed_prefix()
        self.share = os.path.join(self.prefix, "share")

    def test_every_file_is_in_its_place(self):
        expected = ["bin/quinlet", "share/quinlet/Quinlet.msg",
                    "share/applications/quinlet.desktop", "share/mime/packages/quinlet.xml",
                    "share/metainfo/org.velmorin.Quinlet.metainfo.xml",
                    "share/man/man1/quinlet.1",
                    "share/icons/hicolor/scalable/apps/quinlet.svg"]
        expected += [f"share/icons/hicolor/{n}x{n}/apps/quinlet.png" for n in ICON_SIZES]
        for path in expected:
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)), path)
        for module in ("quinlet-gstreamer.so", "quinlet-pulseaudio.so", "quinlet-taglib.so", "quinlet-decoders.so"):
            found = [os.path.join(top, name) for top, _, names in os.walk(self.prefix)
                     for name in names if name == module]
            self.assertEqual([os.path.basename(os.path.dirname(m)) for m in found], ["quinlet"], module)
        self.assertTrue(os.access(os.path.join(self.prefix, "bin", "quinlet"), os.X_OK))

    def test_the_desktop_entry_is_valid_and_opens_the_playlist_types(self):
        path = os.path.join(self.share, "applications", "quinlet.desktop")
        self.assertEqual(checked(tool("desktop-file-validate"), path).strip(), "")
        with open(path) as f:
            groups = entry_groups(f.read())
        main = groups["Desktop Entry"]
        self.assertEqual((main["Name"], main["Exec"], main["Icon"], main["Type"]),
                         ("Quinlet", "quinlet %F", "quinlet", "Application"))
        self.assertEqual(main["Categories"], "AudioVideo;Audio;Player;")
        # The lists it reads, and the audio types GStreamer plays here; video is left to the
        # players made for it.
        types = main["MimeType"].strip(";").split(";")
        self.assertEqual(set(types),
                         {MIME_TYPE, "audio/x-mpegurl", "application/vnd.apple.mpegurl",
                          "audio/x-scpls", "application/xspf+xml"} | AUDIO_TYPES)
        self.assertEqual(len(types), len(set(types)))
        known = "/usr/share/mime/types"
        if os.path.exists(known):
            with open(known) as f:
                registered = set(f.read().split())
            self.assertEqual(AUDIO_TYPES - registered, set(), "not a type, or only an alias")
        # Each action asks the running player's media interface for one command.
        for action, method in (("PlayPause", "PlayPause"), ("Next", "Next"),
                               ("Previous", "Previous")):
            self.assertIn(action, main["Actions"].split(";"))
            words = groups[f"Desktop Action {action}"]["Exec"].split()
            self.assertEqual(words[0], "dbus-send")
            self.assertIn("--dest=org.mpris.MediaPlayer2.quinlet", words)
            self.assertIn("/org/mpris/MediaPlayer2", words)
            self.assertEqual(words[-1], f"org.mpris.MediaPlayer2.Player.{method}")

    def test_the_metainfo_validates_and_names_the_desktop_entry(self):
        path = os.path.join(self.share, "metainfo", "org.velmorin.Quinlet.metainfo.xml")
        checked(tool("appstreamcli"), "validate", "--no-net", path)
        with open(path) as f:
            text = f.read()
        self.assertIn('<launchable type="desktop-id">quinlet.desktop</launchable>', text)
        self.assertIn(f'<release version="{project_version()}"', text)

    def test_the_mime_package_teaches_the_database_the_playlist_type(self):
        package = os.path.join(self.share, "mime", "packages", "quinlet.xml")
        checked(tool("xmllint"), "--noout", package)
        mime = tempfile.mkdtemp(prefix="quinlet-mime-")
        os.makedirs(os.path.join(mime, "packages"))
        shutil.copy(package, os.path.join(mime, "packages"))
        checked(tool("update-mime-database"), mime)
        with open(os.path.join(mime, "globs2")) as f:
            self.assertIn(f":{MIME_TYPE}:*.qnl", f.read())
        with open(os.path.join(mime, "application", "x-quinlet-list.xml")) as f:
            self.assertIn("<comment>Quinlet List</comment>", f.read())

    def test_the_manual_formats_without_warnings(self):
        page = os.path.join(self.share, "man", "man1", "quinlet.1")
        out = checked(tool("groff"), "-man", "-Tutf8", "-ww", "-z", page)
        self.assertEqual(out.strip(), "", "groff warned")
        text = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                              env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"),
                              timeout=30).stdout
        for word in ("SYNOPSIS", "/M", "--help", "--version", "Ctrl+P", "KEYS",
                     "~/.config/quinlet/quinlet.reg", "QT_LOGGING_RULES",
                     # Every list format read, and the media files that may be given.
                     ".qnl", "M3U", "M3U8", "PLS", "XSPF", "media", "https://",
                     "by its content", "recognised by their content", ".xspf"):
            # Justified lines stretch the spaces between words.
            self.assertIn(word, " ".join(text.replace("\u2010", "-").split()))

    def test_the_icons_have_their_sizes(self):
        identify = tool("identify")
        for n in ICON_SIZES:
            path = os.path.join(self.share, "icons", "hicolor", f"{n}x{n}", "apps", "quinlet.png")
            self.assertEqual(checked(identify, "-format", "%m %wx%h", path), f"PNG {n}x{n}")
        svg = os.path.join(self.share, "icons", "hicolor", "scalable", "apps", "quinlet.svg")
        checked(tool("xmllint"), "--noout", svg)
        with open(svg) as f:
            self.assertIn('viewBox="0 0 32 32"', f.read())


class CommandLineTest(unittest.TestCase):
    """--help and --version without a display: no window, no store, no hand-off."""

    def run_installed(self, *args, cwd=None):
        home, env = private_home()
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        binary = os.path.join(installed_prefix(), "bin", "quinlet")
        done = subprocess.run([binary, *args], env=env, cwd=cwd or home, capture_output=True,
                              text=True, timeout=30)
        return done, home

    def test_help_and_version_print_and_exit(self):
        for args, wanted in ((["--version"], f"Quinlet {project_version()}\n"),
                             (["--help"], None)):
            with self.subTest(args):
                done, home = self.run_installed(*args)
                self.assertEqual(done.returncode, 0, done.stderr)
                if wanted:
                    self.assertEqual(done.stdout, wanted)
                else:
                    self.assertTrue(done.stdout.startswith("Usage: quinlet"), done.stdout)
                    for word in ("/M", "--version", "PLAYLIST", ".qnl", "M3U8", "PLS", "XSPF",
                                 "known by their content"):
                        self.assertIn(word, done.stdout)
                self.assertEqual(done.stderr, "")
                self.assertFalse(os.path.exists(os.path.join(home, ".config")),
                                 "something was stored")
                self.assertFalse(os.path.exists(os.path.join(home, ".local")))

    def test_a_file_of_that_name_is_a_playlist(self):
        folder = tempfile.mkdtemp(prefix="quinlet-cwd-")
        open(os.path.join(folder, "--version"), "w").close()
        done, _ = self.run_installed("--version", cwd=folder)
        # Taken as a playlist, it needs the display this run does not have.
        self.assertNotEqual(done.returncode, 0)
        self.assertNotIn("Quinlet 1", done.stdout)

    def test_the_package_version_is_the_programs(self):
        out = tempfile.mkdtemp(prefix="quinlet-deb-")
        checked(tool("cpack"), "-G", "DEB", "-B", out, "--config",
                os.path.join(build_dir(), "CPackConfig.cmake"), cwd=out)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        self.assertEqual(debs, [f"quinlet_{project_version()}_amd64.deb"])
        deb = os.path.join(out, debs[0])
        info = checked("dpkg-deb", "-f", deb, "Package", "Version", "Depends")
        self.assertIn(f"Version: {project_version()}\n", info)
        depends = {d.strip().split()[0] for d in
                   re.search(r"Depends: (.*)", info).group(1).split(",")}
        for package in ("qt6-qpa-plugins", "libqt6widgets6", "libgstreamer1.0-0",
                        "gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good",
                        "gstreamer1.0-plugins-bad", "gstreamer1.0-libav",
                        "gstreamer1.0-pulseaudio", "libpulse0", "libtag1v5"):
            self.assertIn(package, depends)
        contents = checked("dpkg-deb", "-c", deb)
        self.assertRegex(contents, r"\./usr/lib/[^ ]*quinlet/quinlet-gstreamer\.so")
        self.assertRegex(contents, r"\./usr/lib/[^ ]*quinlet/quinlet-pulseaudio\.so")
        self.assertRegex(contents, r"\./usr/lib/[^ ]*quinlet/quinlet-taglib\.so")
        for path in ("./usr/bin/quinlet", "./usr/share/quinlet/Quinlet.msg",
                     "./usr/share/applications/quinlet.desktop",
                     "./usr/share/icons/hicolor/256x256/apps/quinlet.png",
                     "./usr/share/mime/packages/quinlet.xml"):
            self.assertIn(path, contents)


class DesktopTest(qnsys.SystemTest):
    """The player on a desktop session under Xvfb."""

    def lists(self, folder):
        wav = media.make_wav(os.path.join(folder, "tone.wav"), 0.5)
        paths = []
        for name, caption in (("first.qnl", "Alpha"), ("second.qnl", "Bravo")):
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(wav.encode() + b"\b" + caption.encode() + b"\r\n")
            paths.append(path)
        return paths

    def main_windows(self):
        out = qnsys.run("xdotool", "search", "--onlyvisible", "--class", qnsys.MAIN_CLASS,
                        check=False)
        return set(out.split())

    def icon_name(self, window):
        return qnsys.run("xprop", "-id", window, "_NET_WM_ICON_NAME", check=False)

    def xdg_open(self, path, env, home):
        """xdg-open without a desktop runs the program in its own foreground: it goes on in
        a session of its own, ended with the test."""
        opener = subprocess.Popen(["xdg-open", path], env=env, cwd=home,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        self.openers.append(opener)
        return opener

    def tearDown(self):
        for opener in getattr(self, "openers", []):
            try:
                os.killpg(opener.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            opener.wait(15)
        super().tearDown()

    def xdg_open_starts_then_hands_over(self, env, home):
        self.openers = []
        first, second = self.lists(home)
        before = self.main_windows()
        self.xdg_open(first, env, home)
        new = qnsys.wait_until(lambda: self.main_windows() - before, 20)
        self.assertTrue(new, "xdg-open started no player")
        window = sorted(new)[0]
        self.assertTrue(qnsys.wait_until(
            lambda: '"Alpha - Quinlet"' in self.icon_name(window), 10))
        second_opener = self.xdg_open(second, env, home)
        self.assertTrue(qnsys.wait_until(
            lambda: '"Bravo - Quinlet"' in self.icon_name(window), 15),
            "the running player did not take the second list")
        # The second start handed over and ended, with no window of its own.
        self.assertTrue(qnsys.wait_until(lambda: second_opener.poll() is not None, 15))
        self.assertEqual(self.main_windows() - before, {window})

    def test_xdg_open_uses_the_programs_own_registration(self):
        tool("xdg-open")
        player = self.player()
        player.start()
        player.wait_window()
        self.assertEqual(player.stop(), 0)
        env = dict(player.env)
        with open(os.path.join(player.home, ".local", "share", "applications",
                               "quinlet.desktop")) as f:
            exec_line = entry_groups(f.read())["Desktop Entry"]["Exec"]
        self.assertFalse(exec_line.startswith('"'), exec_line)
        self.xdg_open_starts_then_hands_over(env, player.home)

    def test_an_installed_program_registers_only_the_default_and_xdg_open_finds_it(self):
        tool("xdg-open")
        prefix = installed_prefix()
        share = os.path.join(prefix, "share")
        # What the package's triggers do on a real install.
        checked(tool("update-mime-database"), os.path.join(share, "mime"))
        home, env = private_home()
        env["XDG_DATA_DIRS"] = share + ":/usr/local/share:/usr/share"
        env["PATH"] = os.path.join(prefix, "bin") + ":" + env.get("PATH", "")
        process = qnsys.spawn(self, [os.path.join(prefix, "bin", "quinlet")], env=env, cwd=home,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            found = qnsys.wait_until(lambda: qnsys.run(
                "xdotool", "search", "--all", "--pid", str(process.pid), "--onlyvisible",
                "--class", qnsys.MAIN_CLASS, check=False).split(), 15)
            self.assertTrue(found, "no main window appeared")
        finally:
            process.terminate()
            self.assertEqual(process.wait(15), 0)
        data = os.path.join(home, ".local", "share")
        for copy in ("mime/packages/quinlet.xml", "applications/quinlet.desktop",
                     "icons/hicolor/32x32/apps/quinlet.png",
                     "icons/hicolor/64x64/apps/quinlet.png"):
            self.assertFalse(os.path.exists(os.path.join(data, copy)), copy)
        with open(os.path.join(home, ".config", "mimeapps.list")) as f:
            defaults = f.read()
        self.assertIn(f"{MIME_TYPE}=quinlet.desktop", defaults)
        # The entry opens audio files too, but never takes them over as their default.
        for audio in AUDIO_TYPES:
            self.assertNotIn(f"{audio}=", defaults)
        self.xdg_open_starts_then_hands_over(env, home)

    def run_once(self, binary, env, home):
        """Starts the program, waits for its window and ends it as a logout does."""
        process = qnsys.spawn(self, [binary], env=env, cwd=home, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        try:
            found = qnsys.wait_until(lambda: qnsys.run(
                "xdotool", "search", "--all", "--pid", str(process.pid), "--onlyvisible",
                "--class", qnsys.MAIN_CLASS, check=False).split(), 15)
            self.assertTrue(found, f"no main window from {binary}")
        finally:
            process.terminate()
            self.assertEqual(process.wait(15), 0)

    def test_the_installed_program_takes_back_the_entry_of_a_build_folder_run(self):
        prefix = installed_prefix()
        share = os.path.join(prefix, "share")
        home, env = private_home()
        env["XDG_DATA_DIRS"] = share + ":/usr/local/share:/usr/share"
        env["PATH"] = os.path.join(prefix, "bin") + ":" + env.get("PATH", "")
        entry = os.path.join(home, ".local", "share", "applications", "quinlet.desktop")
        mimeapps = os.path.join(home, ".config", "mimeapps.list")
        with open(os.path.join(share, "applications", "quinlet.desktop")) as f:
            installed_types = entry_groups(f.read())["Desktop Entry"]["MimeType"]

        # A copy run from a folder that then goes, as a build folder is deleted.
        elsewhere = tempfile.mkdtemp(prefix="quinlet-build-")
        copy = os.path.join(elsewhere, "quinlet")
        shutil.copy2(qnsys.binary_path(), copy)
        shutil.copy2(os.path.join(qnsys.SOURCE, "resources", "Quinlet.msg"), elsewhere)
        self.run_once(copy, env, home)
        with open(entry) as f:
            main = entry_groups(f.read())["Desktop Entry"]
        self.assertEqual(main["Exec"], copy + " %f")
        self.assertEqual(main["MimeType"], installed_types, "it opens less than the package's")
        self.assertNotIn("Categories", main)
        with open(mimeapps) as f:
            self.assertEqual([l for l in f.read().splitlines() if "=" in l],
                             [f"{MIME_TYPE}=quinlet.desktop"])
        shutil.rmtree(elsewhere)

        self.run_once(os.path.join(prefix, "bin", "quinlet"), env, home)
        self.assertFalse(os.path.exists(entry), "the user's entry still hides the installed one")
        with open(mimeapps) as f:
            self.assertIn(f"{MIME_TYPE}=quinlet.desktop", f.read())
        # The desktop's own lookup finds the installed entry, with its categories.
        found = checked(tool("xdg-mime"), "query", "default", MIME_TYPE, env=env).strip()
        self.assertEqual(found, "quinlet.desktop")

        # A build run writes its own again; the installed program takes it back again.
        self.run_once(qnsys.binary_path(), env, home)
        with open(entry) as f:
            self.assertEqual(entry_groups(f.read())["Desktop Entry"]["Exec"],
                             qnsys.binary_path() + " %f")
        self.run_once(os.path.join(prefix, "bin", "quinlet"), env, home)
        self.assertFalse(os.path.exists(entry))

    def test_the_installed_program_finds_its_media_module_and_plays(self):
        home, env = private_home()
        wav = media.make_wav(os.path.join(home, "tone.wav"), 3.0)
        playlist = os.path.join(home, "list.qnl")
        with open(playlist, "wb") as f:
            f.write(wav.encode() + b"\bTone\r\n")
        process = qnsys.spawn(self, [os.path.join(installed_prefix(), "bin", "quinlet"), playlist],
                              env=env, cwd=home, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        try:
            found = qnsys.wait_until(lambda: qnsys.run(
                "xdotool", "search", "--all", "--pid", str(process.pid), "--onlyvisible",
                "--class", qnsys.MAIN_CLASS, check=False).split(), 15)
            self.assertTrue(found, "no main window appeared")
            qnsys.click_button(found[0], "play")
            self.assertTrue(qnsys.wait_until(
                lambda: qnsys.sink_inputs(process.pid, playing=True), 10),
                "the installed program does not play")
        finally:
            process.terminate()
            self.assertEqual(process.wait(15), 0)

    def test_version_leaves_the_running_players_list_alone(self):
        player = self.player()
        first, _ = self.lists(player.home)
        player.start(first)
        window = player.wait_window()
        self.assertTrue(qnsys.wait_until(lambda: '"Alpha - Quinlet"' in self.icon_name(window)))
        done = subprocess.run([player.binary, "--version"], env=player.env, cwd=player.home,
                              capture_output=True, text=True, timeout=20)
        self.assertEqual((done.returncode, done.stdout), (0, f"Quinlet {project_version()}\n"))
        time.sleep(1.0)
        self.assertIn('"Alpha - Quinlet"', self.icon_name(window))
        self.assertEqual(player.stop(), 0)


if __name__ == "__main__":
    qnsys.main()
