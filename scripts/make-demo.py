#!/usr/bin/env python3
"""Makes the demo playlist of generated sounds and clips: make-demo.py FOLDER."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "system"))
import media  # noqa: E402

CAPTIONS = {"tone.wav": "A tone (WAV)", "tune.mid": "A tune (MIDI)",
            "clip.avi": "A test clip (AVI)", "clip.mpg": "A test clip (MPEG)"}


def main(folder):
    paths = media.make_demo(folder)
    playlist = os.path.join(folder, "demo.qnl")
    with open(playlist, "wb") as f:
        for path in paths:
            path = os.path.abspath(path)
            caption = CAPTIONS.get(os.path.basename(path), "")
            f.write(path.encode() + b"\b" + caption.encode() + b"\r\n")
    print(playlist)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-demo.py FOLDER")
    main(sys.argv[1])
