/*
 * Builds WAV, MIDI and video CD files as byte strings in memory. Contents are put together first
 * and wrapped afterwards, so the size fields come from the real bytes, except where a WavSpec
 * declares its own data size. RIFF numbers go through Le, MIDI numbers through Be.
 */
#include "support/MediaBytes.h"

namespace {

// Lowest byte first: Le(0x1234, 2) gives 34 12, where Be gives 12 34. Higher bytes that do not fit
// are dropped.
std::string Le(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
    return out;
}

std::string Be(uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char(value >> (8 * i));
    return out;
}

std::string RiffChunk(const std::string& id, const std::string& data)
{
    // The size leaves out the padding: 5 bytes of data are declared as 5 but take up 6, which
    // keeps the next chunk on an even offset.
    std::string chunk = id + Le(uint32_t(data.size()), 4) + data;
    if (data.size() % 2)
        chunk += '\0';
    return chunk;
}

}  // namespace

std::string WavBytes(const WavSpec& spec)
{
    // Bits round up to whole bytes, so a 12-bit stereo frame takes 2 * 2 = 4 bytes.
    const uint16_t blockAlign = uint16_t(spec.channels * ((spec.bits + 7) / 8));
    std::string fmt = Le(spec.format, 2) + Le(spec.channels, 2) + Le(spec.rate, 4) +
                      Le(spec.rate * blockAlign, 4) + Le(blockAlign, 2) + Le(spec.bits, 2);
    if (spec.format == 0xFFFE) {
        // Extensible: valid bits, channel mask, the PCM subformat GUID.
        fmt += Le(22, 2) + Le(spec.bits, 2) + Le(spec.channelMask, 4) +
               std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    } else if (spec.format != 1) {
        // Formats other than PCM carry an extension size, here zero.
        fmt += Le(0, 2);
    }
    std::string body = "WAVE" + RiffChunk("fmt ", fmt);
    if (spec.fact)
        body += RiffChunk("fact", Le(*spec.fact, 4));
    if (spec.listBeforeData)
        body += RiffChunk("LIST", "INFOISFT\x05\0\0\0test\0");
    std::string samples(size_t(spec.frames) * blockAlign, '\0');
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = char((i * 37) % 251);  // not silence, so nothing takes it for a gap
    // Written without RiffChunk so that the declared size can differ from the samples present; the
    // outer RIFF size still counts the real bytes.
    body += "data" + Le(spec.dataSize.value_or(uint32_t(samples.size())), 4) + samples;
    return "RIFF" + Le(uint32_t(body.size()), 4) + body;
}

// Seven bits a byte, highest group first, with the top bit set on all but the last: 200 becomes 81
// 48, and 0 a single 00.
std::string Quantity(uint32_t value)
{
    std::string out(1, char(value & 0x7F));
    while (value >>= 7)
        out.insert(out.begin(), char(0x80 | (value & 0x7F)));
    return out;
}

MidiTrack& MidiTrack::Raw(uint32_t delta, const std::string& bytes)
{
    events_ += Quantity(delta) + bytes;
    return *this;
}

MidiTrack& MidiTrack::Tempo(uint32_t delta, uint32_t microsPerQuarter)
{
    // The tempo has three bytes: 500000 microseconds give 07 A1 20.
    return Raw(delta, std::string("\xFF\x51\x03", 3) + Be(microsPerQuarter, 3));
}

MidiTrack& MidiTrack::End(uint32_t delta)
{
    // The explicit length keeps the final zero byte, at which a plain C string would end.
    return Raw(delta, std::string("\xFF\x2F\x00", 3));
}

// Tracks are written as they stand, so the caller adds End itself.
std::string MidiBytes(uint16_t format, uint16_t division, const std::vector<MidiTrack>& tracks)
{
    std::string file = "MThd" + Be(6, 4) + Be(format, 2) + Be(uint32_t(tracks.size()), 2) + Be(division, 2);
    for (const MidiTrack& track : tracks)
        file += "MTrk" + Be(uint32_t(track.Events().size()), 4) + track.Events();
    return file;
}

std::string CdxaBytes(const std::string& programStream)
{
    const std::string sync("\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0", 12);
    auto bcd = [](uint32_t v) { return char((v / 10) << 4 | (v % 10)); };
    std::string sectors;
    uint32_t n = 0;
    // Each sector is 12 + 3 + 1 + 8 + 2324 + 4 = 2352 bytes; the last piece of the stream is
    // filled up with zeros.
    for (size_t at = 0; at < programStream.size(); at += 2324, ++n) {
        std::string data = programStream.substr(at, 2324);
        data.resize(2324, '\0');
        // At 75 sectors a second, sector 0 has address 150, written as 00 02 00 in BCD minutes,
        // seconds and frames.
        const uint32_t address = n + 150;  // two seconds of lead-in
        sectors += sync;
        sectors += bcd(address / 75 / 60);
        sectors += bcd(address / 75 % 60);
        sectors += bcd(address % 75);
        sectors += '\x02';                                  // mode 2
        sectors += std::string("\x01\x01\x64\x0F\x01\x01\x64\x0F", 8);  // form 2, real-time video
        sectors += data + std::string(4, '\0');
    }
    const std::string body = "CDXA" + RiffChunk("fmt ", std::string(16, '\0')) + RiffChunk("data", sectors);
    return "RIFF" + Le(uint32_t(body.size()), 4) + body;
}
