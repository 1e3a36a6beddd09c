#!/usr/bin/env python3
"""Real media files for the tests and the demo playlist.

WAV and MIDI are written here byte by byte; AVI and MPEG come from gst-launch-1.0.
Run as `python3 media.py DIR` to make a demo set in DIR and print the paths.
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import wave

RATE = 44100
AMPLITUDE = 0.5  # of full scale: a sine at -9 dBFS RMS, the loudness MIDI is matched to


def make_wav(path, seconds, freq=440.0):
    """A 16-bit stereo sine tone of exactly `seconds` (rounded to a sample)."""
    frames = int(round(seconds * RATE))
    peak = int(AMPLITUDE * 32767)
    data = bytearray()
    for i in range(frames):
        sample = int(peak * math.sin(2 * math.pi * freq * i / RATE))
        data += struct.pack("<hh", sample, sample)
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(data))
    return path


def _vlq(value):
    """A MIDI variable-length quantity."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


# A short tune: (MIDI note, length in quarter notes); 0 is a rest.
TUNE = [(60, 1), (64, 1), (67, 1), (72, 1), (71, 0.5), (69, 0.5), (67, 1), (65, 1),
        (64, 0.5), (62, 0.5), (60, 2)]
TICKS = 480          # per quarter note
TEMPO_US = 400000    # a quarter note lasts 0.4 s (150 bpm): the tune is 4 s


def make_midi(path):
    """A format-0 Standard MIDI File with one piano melody over a held bass, 4 s."""
    events = bytearray()
    events += _vlq(0) + b"\xFF\x51\x03" + TEMPO_US.to_bytes(3, "big")
    events += _vlq(0) + b"\xC0\x00"      # channel 0: acoustic grand piano
    events += _vlq(0) + b"\xC1\x20"      # channel 1: acoustic bass
    events += _vlq(0) + b"\x91\x24\x60"  # bass C2 held under the melody
    for note, quarters in TUNE:
        ticks = int(quarters * TICKS)
        if note:
            events += _vlq(0) + bytes([0x90, note, 0x64])
            events += _vlq(ticks) + bytes([0x80, note, 0x40])
        else:
            events += _vlq(ticks) + b"\xFF\x01\x00"  # an empty text event holds the rest
    events += _vlq(0) + b"\x81\x24\x40"
    events += _vlq(0) + b"\xFF\x2F\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS)
    track = b"MTrk" + struct.pack(">I", len(events)) + bytes(events)
    with open(path, "wb") as out:
        out.write(header + track)
    return path


def midi_seconds():
    """How long the tune of make_midi lasts."""
    return sum(q for _, q in TUNE) * TEMPO_US / 1e6


def _gst_launch(*pipeline):
    tool = shutil.which("gst-launch-1.0")
    if not tool:
        raise RuntimeError("gst-launch-1.0 is needed to make video files")
    result = subprocess.run([tool, "-q", *pipeline], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=120)
    if result.returncode != 0:
        raise RuntimeError("gst-launch-1.0 failed: " + result.stdout.decode(errors="replace"))


def make_avi(path, seconds):
    """Motion-JPEG video (176x144, 25 fps) with a 16-bit PCM tone in an AVI file."""
    frames = max(1, int(round(seconds * 25)))
    _gst_launch(
        "videotestsrc", f"num-buffers={frames}", "!",
        "video/x-raw,width=176,height=144,framerate=25/1", "!", "jpegenc", "!",
        "avimux", "name=mux", "!", "filesink", f"location={path}",
        "audiotestsrc", f"num-buffers={frames}", "samplesperbuffer=1764", "!",
        "audio/x-raw,format=S16LE,rate=44100,channels=2", "!", "mux.")
    return path


def make_mpg(path, seconds):
    """An MPEG-1 system stream: MPEG-1 video (176x144, 25 fps) and an MP2 tone.

    Also serves for .dat files, which hold the same kind of stream. The libav muxer is used
    because mplex, run this way, now and then cuts the end off or hangs."""
    frames = max(1, int(round(seconds * 25)))
    audio_buffers = int(math.ceil(seconds * 48000 / 1024))
    _gst_launch(
        "videotestsrc", f"num-buffers={frames}", "!",
        "video/x-raw,format=I420,width=176,height=144,framerate=25/1", "!",
        "mpeg2enc", "format=0", "!", "mpegvideoparse", "!", "avmux_mpeg", "name=mux", "!",
        "filesink", f"location={path}",
        "audiotestsrc", f"num-buffers={audio_buffers}", "samplesperbuffer=1024", "!",
        "audio/x-raw,rate=48000,channels=2", "!", "twolamemp2enc", "!", "mpegaudioparse", "!",
        "mux.")
    return path


def make_mp3(path, seconds, freq=440.0):
    """A LAME-encoded MP3 of a sine tone, 44.1 kHz stereo."""
    buffers = int(round(seconds * RATE / 1024))
    _gst_launch("audiotestsrc", f"num-buffers={buffers}", "samplesperbuffer=1024", f"freq={freq}",
                "!", f"audio/x-raw,rate={RATE},channels=2", "!", "audioconvert", "!",
                "lamemp3enc", "!", "filesink", f"location={path}")
    return path


def make_lame_mp3(path, seconds, freq=440.0):
    """An MP3 of the lame tool, whose LAME header tells the encoder delay and the padding."""
    wav = path + ".wav"
    make_wav(wav, seconds, freq)
    try:
        subprocess.run(["lame", "--quiet", wav, path], check=True, timeout=60)
    finally:
        os.remove(wav)
    return path


def make_opus(path, seconds, freq=440.0):
    """An Ogg Opus file of a sine tone, 48 kHz stereo (so nothing resamples it)."""
    buffers = int(round(seconds * 48000 / 960))
    _gst_launch("audiotestsrc", f"num-buffers={buffers}", "samplesperbuffer=960", f"freq={freq}",
                "volume=0.5", "!", "audio/x-raw,rate=48000,channels=2", "!", "audioconvert", "!",
                "opusenc", "!", "oggmux", "!", "filesink", f"location={path}")
    return path


# The encoders (and muxers) of the formats with tags, by file extension.
TAGGED_ENCODERS = {
    "mp3": ["lamemp3enc", "!", "xingmux", "!", "id3v2mux"],  # with a Xing header, as LAME writes
    "flac": ["flacenc"],
    "ogg": ["vorbisenc", "!", "oggmux"],
    "opus": ["audioresample", "!", "opusenc", "!", "oggmux"],
    "m4a": ["voaacenc", "!", "mp4mux"],
}


def make_tagged(path, seconds, title="", artist="", album="", track=0, freq=440.0):
    """A sine tone in the format of the path's extension, tagged by GStreamer's own muxers.

    The tag texts may hold no double quote or backslash. mp4mux writes its tags in the
    track's user data rather than the movie's."""
    ext = path.rsplit(".", 1)[-1]
    tags = [f'{name}=\\"{value}\\"' for name, value in
            (("title", title), ("artist", artist), ("album", album)) if value]
    if track:
        tags.append(f"track-number=(uint){track}")
    inject = ["taginject", 'tags="' + ",".join(tags) + '"', "!"] if tags else []
    buffers = int(round(seconds * RATE / 1024))
    _gst_launch("audiotestsrc", f"num-buffers={buffers}", "samplesperbuffer=1024", f"freq={freq}",
                "!", f"audio/x-raw,rate={RATE},channels=2", "!", "audioconvert", "!", *inject,
                *TAGGED_ENCODERS[ext], "!", "filesink", f"location={path}")
    return path


def make_demo(folder):
    """The demo set: tone.wav, tune.mid, clip.avi, clip.mpg. Returns the paths."""
    os.makedirs(folder, exist_ok=True)
    return [
        make_wav(os.path.join(folder, "tone.wav"), 3.0, 440.0),
        make_midi(os.path.join(folder, "tune.mid")),
        make_avi(os.path.join(folder, "clip.avi"), 3.0),
        make_mpg(os.path.join(folder, "clip.mpg"), 3.0),
    ]


def main(argv):
    if len(argv) != 2:
        print("usage: media.py DIR", file=sys.stderr)
        return 2
    for path in make_demo(argv[1]):
        print(os.path.abspath(path))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
