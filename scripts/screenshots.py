#!/usr/bin/env python3
"""Screenshots of every window in one language, for checking by eye that each text fits.

Run under the test services (a display), e.g. through tests/system/services.sh:
    scripts/screenshots.py de_DE.UTF-8 docs/de
writes docs/de-main-window.png, docs/de-editor.png and so on.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "system"))
import media  # noqa: E402
import qnsys  # noqa: E402


def geometry(window):
    out = qnsys.run("xdotool", "getwindowgeometry", "--shell", window)
    values = dict(line.split("=") for line in out.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def shoot(window, path):
    time.sleep(0.4)
    qnsys.run("import", "-window", window, path)
    print(path)


def shoot_screen(box, path):
    """A part of the screen: for the pop-up menu and tooltips, which are windows of their own."""
    time.sleep(0.4)
    left, top, width, height = box
    qnsys.run("import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}", "+repage",
              path)
    print(path)


def wait_named(player, name):  # name: a pattern; ".*" stands in for letters beyond ASCII
    found = qnsys.wait_until(lambda: player.windows("--onlyvisible", "--name", f"^{name}$"))
    if not found:
        names = [qnsys.run("xdotool", "getwindowname", w, check=False).strip()
                 for w in player.windows("--onlyvisible")]
        raise SystemExit(f"no window named {name!r}; shown: {names}")
    return found[-1]


def main():
    lang, prefix = sys.argv[1], sys.argv[2]
    player = qnsys.Quinlet(lang=lang)
    tone = media.make_wav(os.path.join(player.home, "tone.wav"), 65.4, 440)
    playlist = os.path.join(player.home, "list.qnl")
    with open(playlist, "wb") as f:
        f.write(tone.encode() + "\bTon (WAV)\r\n".encode())
        f.write(os.path.join(player.home, "missing.wav").encode() + b"\r\n")
    player.start(playlist)
    try:
        window = player.wait_window()
        qnsys.run("xdotool", "mousemove", "0", "0")
        shoot(window, f"{prefix}-main-window.png")

        # The missing second entry shows its error text.
        qnsys.click_button(window, "next")
        qnsys.run("xdotool", "mousemove", "0", "0")
        shoot(window, f"{prefix}-main-window-error.png")
        qnsys.click_button(window, "prev")

        x, y, width, height = geometry(window)
        qnsys.click(window, 274, 14)  # the volume panel's arrow
        time.sleep(0.4)
        qnsys.run("xdotool", "mousemove", "0", "0")
        shoot(window, f"{prefix}-volume.png")
        qnsys.click(window, 274, 14)

        qnsys.click(window, 150, 66, 3)
        shoot_screen((x, y, width + 260, height + 340), f"{prefix}-menu.png")
        qnsys.run("xdotool", "key", "Escape")

        qnsys.run("xdotool", "mousemove", "--window", window, str(qnsys.BUTTONS["editlist"] + 14),
                  str(qnsys.TOOLBAR_TOP + 11))
        time.sleep(1.5)
        shoot_screen((x, y, width + 260, height + 60), f"{prefix}-hint.png")

        qnsys.open_menu_and_choose(window, "i" if lang.startswith("de") else "a")
        about = wait_named(player, ".*ber Quinlet" if lang.startswith("de") else "About Quinlet")
        shoot(about, f"{prefix}-about.png")
        qnsys.press(about, "Escape")

        qnsys.open_menu_and_choose(window, "o")
        options = wait_named(player, "Optionen" if lang.startswith("de") else "Options")
        shoot(options, f"{prefix}-options.png")
        qnsys.press(options, "Escape")

        qnsys.click_button(window, "editlist")
        editor = wait_named(player, "Wiedergabeliste bearbeiten" if lang.startswith("de")
                            else "Edit Playlist")
        qnsys.click(editor, 380, 24)  # the first row of the playlist
        shoot(editor, f"{prefix}-editor.png")
        qnsys.press(editor, "F2")
        name = wait_named(player, "Titel eingeben" if lang.startswith("de") else "Enter Caption")
        shoot(name, f"{prefix}-edit-caption.png")
        qnsys.press(name, "Escape")
        qnsys.click(editor, 264 + 22, 272 + 12)
        make = wait_named(player, "Liste erstellen" if lang.startswith("de") else "Create List")
        shoot(make, f"{prefix}-create-list.png")
        qnsys.press(make, "Escape")
        qnsys.press(editor, "Escape")
    finally:
        player.stop()


if __name__ == "__main__":
    main()
