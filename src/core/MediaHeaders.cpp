// Sniffing, RIFF WAVE and AVI.
#include "core/MediaHeaders.h"

#include "core/ByteOrder.h"
#include "core/MediaHeadersLength.h"

#include <algorithm>
#include <string>

using namespace ByteOrder;

namespace MediaHeaders {

namespace {

// Recognises a media file by its first bytes and works out its length, and for a wave its sample
// layout or a reason to refuse it, from header fields alone. Sniff picks the kind, LengthMs sends
// the sample to the reader for that kind, and FactsOf adds the layout, the refusal and the video
// flag. The WAVE and AVI readers share one chunk walker, which sees only the head of the file but
// is bounded by file or list sizes. Nothing is kept between calls.
bool StartsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

bool IsRiff(std::string_view head, std::string_view form)
{
    // The size test must come first: substr(8, 4) throws on fewer than 8 bytes. The RIFF size in
    // bytes 4 to 7 is not looked at.
    return head.size() >= 12 && StartsWith(head, "RIFF") && head.substr(8, 4) == form;
}

// One chunk of a RIFF list: its id and where its data lies in the file.
struct Chunk {
    // A view into the walked bytes, so a Chunk must not outlive them.
    std::string_view id;
    uint64_t offset = 0;  // of the data, past the 8-byte header
    uint64_t size = 0;    // as declared
};

// Walks the chunks of [begin, end) that lie in bytes, calling visit(chunk) until it
// returns false. Chunks are word aligned.
template <typename Visit>
void ForEachChunk(std::string_view bytes, uint64_t begin, uint64_t end, Visit visit)
{
    uint64_t at = begin;
    // Two limits: end is where the list or file stops, bytes only what was read of it. Just the 8
    // header bytes are sure to be there; the data may run past bytes, so a visitor checks Has
    // before reading it.
    while (at + 8 <= end && Has(bytes, at, 8)) {
        Chunk chunk{bytes.substr(at, 4), at + 8, Le32(bytes, at + 4)};
        if (!visit(chunk))
            return;
        // An odd size is followed by a pad byte: 5 bytes of data at offset 20 put the next header
        // at 26. The sum is 64-bit, so a size near 4 GiB does not wrap back, and an empty chunk
        // still moves on past its header.
        at = chunk.offset + chunk.size + (chunk.size & 1);
    }
}

}  // namespace

Kind Sniff(std::string_view head)
{
    if (IsRiff(head, "WAVE"))
        return Kind::Wave;
    if (IsRiff(head, "AVI "))
        return Kind::Avi;
    if (IsRiff(head, "CDXA"))
        return Kind::Cdxa;
    if (StartsWith(head, "MThd"))
        return Kind::Midi;
    // The explicit length keeps the zero bytes; a plain literal would end at the first and become
    // an empty prefix that matches everything.
    if (StartsWith(head, std::string_view("\0\0\1\xBA", 4)))
        return Kind::MpegProgram;
    return Kind::Unknown;
}

bool NeedsWholeFile(const FileSample& sample)
{
    return Sniff(sample.head) == Kind::Midi && !sample.Whole() && sample.size <= kMaxWholeFile;
}

FileRead ReadForLength(const ReadBytes& read, const std::string& path)
{
    FileRead first = read(path, kHeadBytes, kTailBytes);
    if (first.status != FileRead::Status::Ok || !NeedsWholeFile(first.sample))
        return first;
    // NeedsWholeFile has capped the size at kMaxWholeFile, so the cast loses nothing. The head now
    // covers the file, hence no tail.
    FileRead whole = read(path, size_t(first.sample.size), 0);
    return whole.status == FileRead::Status::Ok ? whole : first;
}

std::optional<int64_t> LengthMs(const FileSample& sample)
{
    switch (Sniff(sample.head)) {
    case Kind::Wave:
        return WaveLengthMs(sample);
    case Kind::Midi:
        // MidiLengthMs accepts fewer tracks than the header claims, so a head cut between two
        // tracks would give too short a length instead of nullopt.
        if (!sample.Whole())
            return std::nullopt;
        return MidiLengthMs(sample.head);
    case Kind::Avi:
        return AviLengthMs(sample);
    case Kind::MpegProgram:
        return MpegProgramLengthMs(sample);
    case Kind::Cdxa:
        return CdxaLengthMs(sample);
    case Kind::Unknown:
        break;
    }
    return std::nullopt;
}

std::optional<int64_t> LengthMs(std::string_view wholeFile)
{
    return LengthMs(FileSample{std::string(wholeFile), {}, wholeFile.size()});
}

namespace {

// The fmt and data chunks of a RIFF WAVE, as far as the head holds them.
struct Wave {
    std::optional<uint32_t> format, channels, sampleRate, byteRate, blockAlign, bits, validBits, factSamples;
    uint32_t channelMask = 0;
    std::optional<Chunk> data;
    // 1 is integer PCM, 3 is float. For an extensible wave this tests the subformat, which
    // ReadWave has put in place of 0xFFFE.
    bool Pcm() const { return format && (*format == 1 || *format == 3); }
};

std::optional<Wave> ReadWave(const FileSample& sample)
{
    const std::string_view head = sample.head;
    if (!IsRiff(head, "WAVE"))
        return std::nullopt;
    Wave wave;
    ForEachChunk(head, 12, sample.size, [&](const Chunk& chunk) {
        if (chunk.id == "fmt " && chunk.size >= 16 && Has(head, chunk.offset, 16)) {
            wave.format = Le16(head, chunk.offset);
            wave.channels = Le16(head, chunk.offset + 2);
            wave.sampleRate = Le32(head, chunk.offset + 4);
            wave.byteRate = Le32(head, chunk.offset + 8);
            wave.blockAlign = Le16(head, chunk.offset + 12);
            wave.bits = Le16(head, chunk.offset + 14);
            wave.validBits = wave.bits;
            // WAVE_FORMAT_EXTENSIBLE: the real format is the subformat's first two bytes.
            if (*wave.format == 0xFFFE && chunk.size >= 40 && Has(head, chunk.offset, 40)) {
                wave.format = Le16(head, chunk.offset + 24);
                // 24 valid bits in a 32-bit container are taken; 0, or more than the container
                // holds, leaves validBits at the full container.
                if (const uint32_t valid = Le16(head, chunk.offset + 18); valid > 0 && valid <= *wave.bits)
                    wave.validBits = valid;
                wave.channelMask = Le32(head, chunk.offset + 20);
            }
        } else if (chunk.id == "fact" && chunk.size >= 4 && Has(head, chunk.offset, 4)) {
            wave.factSamples = Le32(head, chunk.offset);
        } else if (chunk.id == "data") {
            // The walk ends here, so a fmt or fact chunk counts only when it comes before the
            // data.
            wave.data = chunk;
            return false;
        }
        return true;
    });
    // Callers subtract the data offset from the file size unsigned, so it must not lie past the
    // end. Equal is allowed and means no data.
    if (!wave.format || !wave.data || wave.data->offset > sample.size)
        return std::nullopt;
    return wave;
}

// The most channels a sound output takes (the sound server's limit).
constexpr uint32_t kMaxChannels = 32;

// Why no sound output plays the wave, or empty. A player that tried anyway would allocate
// and negotiate for a layout that cannot work (65535 channels stall the window).
std::string RefusalOf(const Wave& wave)
{
    const uint32_t channels = wave.channels.value_or(0);
    if (channels == 0)
        return "it has no channels";
    if (channels > kMaxChannels)
        return "it has " + std::to_string(channels) + " channels; a sound output takes " +
               std::to_string(kMaxChannels) + " at most";
    if (wave.sampleRate.value_or(0) == 0)
        return "its sample rate is 0";
    // Bits and frame size are checked for PCM only; in other codings a block is a coded unit, not
    // one frame of samples.
    if (!wave.Pcm())
        return {};
    const uint32_t bits = wave.bits.value_or(0);
    const uint32_t block = wave.blockAlign.value_or(0);
    if (bits == 0)
        return "its samples have no bits";
    // Two channels of 24 bits need 3 bytes each: a block of 6 fits, 4 gives only 2 and is refused.
    // A block of 0 is refused too, which LayoutOf relies on when it divides by blockAlign.
    if (block % channels != 0 || block / channels < (bits + 7) / 8)
        return "a frame of " + std::to_string(block) + " bytes does not fit " + std::to_string(channels) +
               " channels of " + std::to_string(bits) + " bits";
    return {};
}

// The layout of a wave RefusalOf lets through.
PcmLayout LayoutOf(const Wave& wave, uint64_t fileSize)
{
    PcmLayout layout;
    layout.isFloat = *wave.format == 3;
    layout.channels = uint16_t(wave.channels.value_or(0));
    layout.sampleRate = wave.sampleRate.value_or(0);
    layout.bitsPerSample = uint16_t(wave.bits.value_or(0));
    layout.validBits = uint16_t(wave.validBits.value_or(0));
    layout.blockAlign = uint16_t(wave.blockAlign.value_or(0));
    layout.channelMask = wave.channelMask;
    layout.dataOffset = wave.data->offset;
    const uint64_t bytes = std::min<uint64_t>(wave.data->size, fileSize - wave.data->offset);
    layout.dataBytes = bytes - bytes % layout.blockAlign;
    return layout;
}

}  // namespace

std::optional<int64_t> WaveLengthMs(const FileSample& sample)
{
    const std::optional<Wave> wave = ReadWave(sample);
    if (!wave)
        return std::nullopt;
    // A size past the end (0xFFFFFFFF from a writer that never came back to it, or a cut
    // file) means what there is.
    const uint64_t bytes = std::min<uint64_t>(wave->data->size, sample.size - wave->data->offset);
    if (wave->Pcm()) {
        // ReadWave sets all fmt fields together, so a known format means these optionals hold
        // values.
        uint64_t rate = *wave->byteRate;
        if (rate == 0)
            rate = uint64_t(*wave->sampleRate) * *wave->blockAlign;
        if (rate == 0)
            return std::nullopt;
        // A trailing partial frame is not counted: 10 bytes in frames of 4 count as 8.
        const uint64_t whole = *wave->blockAlign ? bytes - bytes % *wave->blockAlign : bytes;
        return ScaledMs(whole, 1000, rate);
    }
    // Byte rates of compressed waves are not trusted for an exact length; only the fact chunk's
    // sample count is. A sample rate of 0 makes ScaledMs return nullopt.
    if (wave->factSamples && wave->sampleRate)
        return ScaledMs(*wave->factSamples, 1000, *wave->sampleRate);
    return std::nullopt;
}

std::optional<Facts> FactsOf(const FileSample& sample)
{
    const std::optional<int64_t> length = LengthMs(sample);
    const std::optional<Wave> wave = Sniff(sample.head) == Kind::Wave ? ReadWave(sample) : std::nullopt;
    // A refusal is a fact whether or not the header gives a length.
    std::string refused = wave ? RefusalOf(*wave) : std::string();
    // This comes before the length test, so a refused wave of unknown length is still reported,
    // with length 0.
    if (!refused.empty())
        return Facts{length.value_or(0), std::nullopt, std::move(refused)};
    if (!length)
        return std::nullopt;
    Facts facts{*length, std::nullopt, {}};
    // Only a wave that RefusalOf let through gets here, as LayoutOf requires.
    if (wave && wave->Pcm())
        facts.pcm = LayoutOf(*wave, sample.size);
    const Kind kind = Sniff(sample.head);
    facts.video = kind == Kind::Avi || kind == Kind::MpegProgram || kind == Kind::Cdxa;
    return facts;
}

std::optional<int64_t> AviLengthMs(const FileSample& sample)
{
    const std::string_view head = sample.head;
    if (!IsRiff(head, "AVI "))
        return std::nullopt;
    std::optional<Chunk> hdrl;
    ForEachChunk(head, 12, sample.size, [&](const Chunk& chunk) {
        if (chunk.id == "LIST" && Has(head, chunk.offset, 4) && head.substr(chunk.offset, 4) == "hdrl") {
            hdrl = chunk;
            return false;
        }
        return true;
    });
    if (!hdrl)
        return std::nullopt;

    std::optional<uint32_t> microsPerFrame, totalFrames, odmlFrames;
    struct Stream {
        uint32_t scale, rate, length;
    };
    std::optional<Stream> video;
    const uint64_t hdrlEnd = hdrl->offset + hdrl->size;
    // The first 4 bytes of a LIST are its type, so its chunks start after them.
    ForEachChunk(head, hdrl->offset + 4, hdrlEnd, [&](const Chunk& chunk) {
        if (chunk.id == "avih" && chunk.size >= 20 && Has(head, chunk.offset, 20)) {
            microsPerFrame = Le32(head, chunk.offset);
            totalFrames = Le32(head, chunk.offset + 16);
        } else if (chunk.id == "LIST" && Has(head, chunk.offset, 4)) {
            const std::string_view type = head.substr(chunk.offset, 4);
            // An inner list that claims more than its parent is cut at the parent's end.
            const uint64_t end = std::min(chunk.offset + chunk.size, hdrlEnd);
            ForEachChunk(head, chunk.offset + 4, end, [&](const Chunk& inner) {
                // Only the first video stream counts; later ones and audio streams are passed
                // over.
                if (type == "strl" && inner.id == "strh" && inner.size >= 36 &&
                    Has(head, inner.offset, 36) && !video && head.substr(inner.offset, 4) == "vids") {
                    video = Stream{Le32(head, inner.offset + 20), Le32(head, inner.offset + 24),
                                   Le32(head, inner.offset + 32)};
                } else if (type == "odml" && inner.id == "dmlh" && inner.size >= 4 &&
                           Has(head, inner.offset, 4)) {
                    odmlFrames = Le32(head, inner.offset);
                }
                return true;
            });
        }
        return true;
    });

    // Past the first gigabyte (OpenDML) the stream headers count only the first part;
    // the extended header counts all frames.
    if (video && video->scale > 0 && video->rate > 0) {
        // A missing extended count is 0 and loses to the stream's. With scale 1001 and rate 30000,
        // 300 frames last 300 * 1001 * 1000 / 30000 = 10010 ms. Both factors are 32-bit values, so
        // frames * scale fits 64 bits.
        const uint64_t frames = std::max<uint64_t>(video->length, odmlFrames.value_or(0));
        if (frames > 0)
            return ScaledMs(frames * video->scale, 1000, video->rate);
    }
    // The fallback when no video stream header gives a usable rate and count: 250 frames of 40000
    // microseconds are 10000 ms.
    if (microsPerFrame && totalFrames && *microsPerFrame > 0) {
        const uint64_t frames = std::max<uint64_t>(*totalFrames, odmlFrames.value_or(0));
        if (frames > 0)
            return ScaledMs(frames, *microsPerFrame, 1000);
    }
    return std::nullopt;
}

}  // namespace MediaHeaders
