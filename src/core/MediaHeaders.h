#pragma once
#include "core/FileSample.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Lengths of media files read from their headers, without decoding anything. Each answer
// is the length the format defines, which is what the player reports once it has played
// the file to its end (within a frame); anything these readers do not know exactly
// (another format, a malformed or cut file) is nullopt.
namespace MediaHeaders {

enum class Kind { Unknown, Wave, Midi, Avi, MpegProgram, Cdxa };

// The format the first bytes announce.
Kind Sniff(std::string_view head);

// The coded music formats the player decodes itself, and the one the first bytes announce:
// MPEG audio (after any ID3v2 tag, two frames in a row), FLAC (after any ID3v2 tag), and an
// Ogg stream whose first page begins Vorbis or Opus.
enum class AudioCodec { Mp3, Flac, Vorbis, Opus };
std::optional<AudioCodec> SniffCodec(std::string_view head);
// Where the audio starts after the ID3v2 tags at the start of a file, which may lie past the
// bytes given (a tag with a large picture): the bytes read from there tell the codec.
uint64_t LeadingTagBytes(std::string_view head);

// How many bytes from the start (and from the end) a length needs at most. MIDI needs the
// whole file: a sample of a longer one is read again whole, up to kMaxWholeFile.
constexpr size_t kHeadBytes = 256 * 1024;
constexpr size_t kTailBytes = 256 * 1024;
constexpr uint64_t kMaxWholeFile = 16 * 1024 * 1024;
bool NeedsWholeFile(const FileSample& sample);
// Reads what a length needs with read (a file's first and last bytes): head and tail, and a
// MIDI file again whole. A failed second read leaves the first.
using ReadBytes = std::function<FileRead(const std::string& path, size_t head, size_t tail)>;
FileRead ReadForLength(const ReadBytes& read, const std::string& path);

// The length in milliseconds.
std::optional<int64_t> LengthMs(const FileSample& sample);
std::optional<int64_t> LengthMs(std::string_view wholeFile);

// How the samples of a plain PCM wave lie in its file, for a player that sends them to the
// sound server as they are.
struct PcmLayout {
    bool isFloat = false;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;  // the container of one sample
    uint16_t validBits = 0;      // of those, the ones that carry the sample
    uint16_t blockAlign = 0;     // one frame
    uint32_t channelMask = 0;    // the speakers of the channels, in order; 0 for the usual ones
    uint64_t dataOffset = 0;
    uint64_t dataBytes = 0;  // whole frames, as far as the file goes
};

// What the headers settle about a file: its exact length, and for plain PCM in a RIFF WAVE
// (which plays without looking for a decoder) the layout of its samples.
struct Facts {
    int64_t lengthMs = 0;
    std::optional<PcmLayout> pcm;
    // Why no device plays the file (a layout no sound output takes); empty when it may play.
    std::string refused;
    bool video = false;  // a container of pictures (AVI, MPEG): no gapless hand-over
    // Coded music the player's own decoders take (the length is then theirs).
    std::optional<AudioCodec> coded{};
    bool pcmWave() const { return pcm.has_value(); }
};
std::optional<Facts> FactsOf(const FileSample& sample);
// The same read from a file by its path; nullopt also when it cannot be read.
using FactsOfPath = std::function<std::optional<Facts>(const std::string& path)>;

// The readers one by one; each returns nullopt for data that is not its format.
std::optional<int64_t> WaveLengthMs(const FileSample& sample);
std::optional<int64_t> MidiLengthMs(std::string_view wholeFile);
std::optional<int64_t> AviLengthMs(const FileSample& sample);
std::optional<int64_t> MpegProgramLengthMs(const FileSample& sample);
std::optional<int64_t> CdxaLengthMs(const FileSample& sample);

}  // namespace MediaHeaders
