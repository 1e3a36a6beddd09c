"""Tagged tones in the formats people keep, made with Debian's encoders through gst-launch-1.0."""
import os
import shutil
import subprocess

# key: (label, file extension, encoder chain after the raw tone); None: the lame tool encodes
# a WAVE of the tone.
FORMATS = {
    "wav": ("WAV", ".wav", ["wavenc"]),
    # The lame tool writes the LAME header: the length, the encoder delay and the padding.
    "mp3": ("LAME MP3", ".mp3", None),
    # xingmux writes a Xing header with the frame count only: nothing tells the delay.
    "mp3_xing": ("Xing-only MP3", ".mp3", ["lamemp3enc", "!", "xingmux", "!", "id3v2mux"]),
    "flac": ("FLAC", ".flac", ["flacenc"]),
    "vorbis": ("Vorbis", ".ogg", ["vorbisenc", "!", "oggmux"]),
    "opus": ("Opus", ".opus", ["audioresample", "!", "audio/x-raw,rate=48000", "!", "opusenc",
                               "!", "oggmux"]),
}


def make_tone(path, key, seconds, freq=440, rate=44100, title="Tone"):
    """A stereo sine at half scale, tagged with a title and an artist where the format has tags."""
    per_buffer = 1024
    buffers = max(1, round(seconds * rate / per_buffer))
    chain = FORMATS[key][2]
    by_lame = chain is None
    if by_lame:
        chain = ["wavenc"]
        encoded, path = path, path + ".wav"
    tags = [] if key == "wav" or by_lame else [
        "!", "taginject", f"tags=title={title},artist=Quinlet-bench"]
    pipeline = ["audiotestsrc", f"num-buffers={buffers}", f"samplesperbuffer={per_buffer}",
                f"freq={freq}", "volume=0.5", "!",
                f"audio/x-raw,format=S16LE,rate={rate},channels=2", "!", "audioconvert",
                *tags, "!", *chain, "!", "filesink", f"location={path}"]
    result = subprocess.run(["gst-launch-1.0", "-q", *pipeline], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=120)
    if result.returncode != 0 or not os.path.getsize(path):
        raise RuntimeError(f"gst-launch-1.0 made no {key}: " +
                           result.stdout.decode(errors="replace"))
    if by_lame:
        lame_encode(path, encoded, title, "Quinlet-bench")
        os.remove(path)
        path = encoded
    return path


def lame_encode(wav, path, title, artist):
    """The lame tool's MP3 of a WAVE, with its LAME header and a Latin-1 ID3v2 tag."""
    if not shutil.which("lame"):
        raise RuntimeError("the lame tool is missing (Debian package lame)")
    result = subprocess.run(["lame", "--quiet", "--id3v2-only", "--id3v2-latin1", "--tt", title,
                             "--ta", artist, wav, path], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=120)
    if result.returncode != 0 or not os.path.getsize(path):
        raise RuntimeError("lame made no MP3: " + result.stdout.decode(errors="replace"))


def make_distinct_mp3s(folder, count):
    """`count` tagged 1 s MP3s that differ only in their ID3v2 title (one pipeline, then
    copies with the title's digits rewritten in place)."""
    template = make_tone(os.path.join(folder, "one.mp3"), "mp3", 1.0, 660, title="Tone-00000")
    with open(template, "rb") as f:
        data = f.read()
    at = data.find(b"Tone-00000")
    if at < 0 or at > 200:
        raise RuntimeError("the MP3's ID3v2 title is not where it is looked for")
    os.makedirs(os.path.join(folder, "mp3s"))
    paths = []
    for i in range(count):
        path = os.path.join(folder, "mp3s", f"m{i:05d}.mp3")
        with open(path, "wb") as f:
            f.write(data[:at + 5] + f"{i:05d}".encode() + data[at + 10:])
        paths.append(path)
    return paths
