/*
 * Settles a file's facts in stages: first from its headers, then through a decoder for the codec
 * its head shows, then through one for audio behind a long leading tag. Each stage runs only if
 * the earlier ones found nothing, but once a codec is recognised the decoder's answer is final,
 * even nullopt.
 */
#include "platform/HeaderFacts.h"

#include "platform/DecodeModule.h"
#include "platform/FileHeadTail.h"
#include "platform/MediaLoader.h"

namespace {

// Coded music is settled by its decoder, which knows the length a listener hears.
std::optional<MediaHeaders::Facts> CodedFacts(const std::string& path, MediaHeaders::AudioCodec codec)
{
    const DecodeModule* module = DecodeModuleNow();
    if (!module)
        return std::nullopt;
    std::string why;
    const std::unique_ptr<PcmDecoder> decoder = module->open(path, codec, why);
    if (!decoder)
        return std::nullopt;
    const DecodedFormat format = decoder->Format();
    // A zero rate would divide by zero below.
    if (format.sampleRate == 0 || format.channels == 0)
        return std::nullopt;
    MediaHeaders::Facts facts;
    // Multiplying first keeps the part of a second: 66150 frames at 44100 Hz give 1500 ms.
    facts.lengthMs = int64_t(decoder->Frames() * 1000 / format.sampleRate);
    facts.coded = codec;
    return facts;
}

}  // namespace

std::optional<MediaHeaders::Facts> HeaderFacts(const std::string& path)
{
    const FileRead read = MediaHeaders::ReadForLength(ReadHeadTail, path);
    if (read.status != FileRead::Status::Ok)
        return std::nullopt;
    if (std::optional<MediaHeaders::Facts> facts = MediaHeaders::FactsOf(read.sample))
        return facts;
    if (const std::optional<MediaHeaders::AudioCodec> codec = MediaHeaders::SniffCodec(read.sample.head))
        return CodedFacts(path, *codec);
    // A tag longer than the first bytes (a large cover): the audio after it tells.
    const uint64_t tags = MediaHeaders::LeadingTagBytes(read.sample.head);
    // A tag of 300000 bytes in a 5000000-byte file is sniffed at offset 300000; one reaching the
    // file's end leaves nothing to sniff.
    if (tags > read.sample.head.size() && tags < read.sample.size)
        if (const std::optional<MediaHeaders::AudioCodec> codec = MediaHeaders::SniffCodec(ReadBytesAt(path, tags, 8192)))
            return CodedFacts(path, *codec);
    return std::nullopt;
}
