"""Tagged tones in the formats people keep, made with Debian's encoders through gst-launch-1.0."""
import os
import subprocess

# key: (label, file extension, encoder chain after the raw tone)
FORMATS = {
    "wav": ("WAV", ".wav", ["wavenc"]),
    # xingmux writes the LAME header (length, encoder delay and padding), as the lame tool does.
    "mp3": ("LAME MP3", ".mp3", ["lamemp3enc", "!", "xingmux", "!", "id3v2mux"]),
    "flac": ("FLAC", ".flac", ["flacenc"]),
    "vorbis": ("Vorbis", ".ogg", ["vorbisenc", "!", "oggmux"]),
    "opus": ("Opus", ".opus", ["audioresample", "!", "audio/x-raw,rate=48000", "!", "opusenc",
                               "!", "oggmux"]),
}


def make_tone(path, key, seconds, freq=440, rate=44100, title="Tone"):
    """A stereo sine at half scale, tagged with a title and an artist where the format has tags."""
    per_buffer = 1024
    buffers = max(1, round(seconds * rate / per_buffer))
    tags = [] if key == "wav" else ["!", "taginject", f"tags=title={title},artist=Quinlet-bench"]
    pipeline = ["audiotestsrc", f"num-buffers={buffers}", f"samplesperbuffer={per_buffer}",
                f"freq={freq}", "volume=0.5", "!",
                f"audio/x-raw,format=S16LE,rate={rate},channels=2", "!", "audioconvert",
                *tags, "!", *FORMATS[key][2], "!", "filesink", f"location={path}"]
    result = subprocess.run(["gst-launch-1.0", "-q", *pipeline], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=120)
    if result.returncode != 0 or not os.path.getsize(path):
        raise RuntimeError(f"gst-launch-1.0 made no {key}: " +
                           result.stdout.decode(errors="replace"))
    return path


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
