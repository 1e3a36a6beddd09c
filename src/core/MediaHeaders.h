#pragma once
#include "core/FileSample.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Lengths of media files read from their headers, without decoding anything. Each answer
// is the length the format defines, which is what the player reports once it has played
// the file to its end (within a frame); anything these readers do not know exactly
// (another format, a malformed or cut file) is nullopt.
namespace MediaHeaders {

enum class Kind { Unknown, Wave, Midi, Avi, MpegProgram, Cdxa };

// The format the first bytes announce.
Kind Sniff(std::string_view head);

// How many bytes from the start (and from the end) a length needs at most. MIDI needs the
// whole file: a sample of a longer one is read again whole, up to kMaxWholeFile.
constexpr size_t kHeadBytes = 256 * 1024;
constexpr size_t kTailBytes = 256 * 1024;
constexpr uint64_t kMaxWholeFile = 16 * 1024 * 1024;
bool NeedsWholeFile(const FileSample& sample);

// The length in milliseconds.
std::optional<int64_t> LengthMs(const FileSample& sample);
std::optional<int64_t> LengthMs(std::string_view wholeFile);

// The readers one by one; each returns nullopt for data that is not its format.
std::optional<int64_t> WaveLengthMs(const FileSample& sample);
std::optional<int64_t> MidiLengthMs(std::string_view wholeFile);
std::optional<int64_t> AviLengthMs(const FileSample& sample);
std::optional<int64_t> MpegProgramLengthMs(const FileSample& sample);
std::optional<int64_t> CdxaLengthMs(const FileSample& sample);

}  // namespace MediaHeaders
