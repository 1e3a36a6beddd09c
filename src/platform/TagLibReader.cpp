#include "platform/TagLibReader.h"

#include "core/MediaHeadersLength.h"
#include "core/Mp3Header.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/mpegproperties.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <filesystem>

namespace {

std::string Utf8(const TagLib::String& text)
{
    return text.to8Bit(true);
}

std::string Bytes(const TagLib::ByteVector& bytes)
{
    return std::string(bytes.data(), bytes.size());
}

// The LAME header ends 192 bytes into the first frame.
constexpr unsigned kFirstFrameBytes = 256;

// A FIFO or a device would block TagLib's reads.
bool RegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

template <typename Picture>
std::optional<EmbeddedPicture> FrontOrFirst(const TagLib::List<Picture*>& pictures)
{
    const Picture* chosen = nullptr;
    for (const Picture* picture : pictures) {
        if (picture->data().isEmpty())
            continue;
        if (!chosen)
            chosen = picture;
        if (picture->type() == Picture::FrontCover) {
            chosen = picture;
            break;
        }
    }
    if (!chosen)
        return std::nullopt;
    return EmbeddedPicture{Utf8(chosen->mimeType()), Bytes(chosen->data())};
}

std::optional<EmbeddedPicture> Id3v2Picture(TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return std::nullopt;
    TagLib::List<TagLib::ID3v2::AttachedPictureFrame*> pictures;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC"))
        if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
            pictures.append(picture);
    const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
    for (const auto* picture : pictures) {
        if (picture->picture().isEmpty())
            continue;
        if (!chosen)
            chosen = picture;
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
            chosen = picture;
            break;
        }
    }
    if (!chosen)
        return std::nullopt;
    return EmbeddedPicture{Utf8(chosen->mimeType()), Bytes(chosen->picture())};
}

std::optional<EmbeddedPicture> XiphPicture(TagLib::Ogg::XiphComment* tag)
{
    return tag ? FrontOrFirst(tag->pictureList()) : std::nullopt;
}

std::optional<EmbeddedPicture> Mp4Picture(TagLib::MP4::Tag* tag)
{
    if (!tag || !tag->contains("covr"))
        return std::nullopt;
    for (const TagLib::MP4::CoverArt& art : tag->item("covr").toCoverArtList()) {
        if (art.data().isEmpty())
            continue;
        const char* mime = art.format() == TagLib::MP4::CoverArt::PNG ? "image/png"
                           : art.format() == TagLib::MP4::CoverArt::JPEG ? "image/jpeg"
                                                                          : "";
        return EmbeddedPicture{mime, Bytes(art.data())};
    }
    return std::nullopt;
}

// Without a Xing or VBRI header TagLib takes the first frame's bitrate for the whole file,
// which is right for constant bitrate only. Frames at a quarter, half and three quarters
// of the file that share it tell a constant one; else the length is left to the fallback.
bool MpegLengthHolds(TagLib::MPEG::File& file)
{
    const auto* properties = file.audioProperties();
    if (!properties)
        return false;
    if (properties->xingHeader())
        return true;
    const long first = file.firstFrameOffset();
    if (first < 0)
        return false;
    const TagLib::MPEG::Header head(&file, first, false);
    if (!head.isValid())
        return false;
    const long size = file.length();
    for (int quarter = 1; quarter <= 3; ++quarter) {
        const long at = file.nextFrameOffset(first + (size - first) / 4 * quarter);
        if (at < 0)
            return false;
        const TagLib::MPEG::Header frame(&file, at, false);
        if (!frame.isValid() || frame.bitrate() != head.bitrate())
            return false;
    }
    return true;
}

// The text or number in an item's first data atom: size, "data", type, locale, payload.
std::string ItemData(const TagLib::ByteVector& item)
{
    if (item.size() < 24 || item.mid(12, 4) != "data")
        return {};
    const unsigned size = item.toUInt(8U, true);
    if (size < 16 || size > item.size() - 8)
        return {};
    return Bytes(item.mid(24, size - 16));
}

// GStreamer's mp4mux, and so the rippers built on it, write the tags of an M4A file in its
// track's user data, where TagLib does not look: those are read here.
MediaTags TrackMp4Tags(TagLib::MP4::File& file)
{
    MediaTags tags;
    TagLib::MP4::Atoms atoms(&file);
    TagLib::MP4::Atom* trak = atoms.find("moov", "trak");
    TagLib::MP4::Atom* ilst = trak ? trak->find("udta", "meta", "ilst") : nullptr;
    if (!ilst)
        return tags;
    for (const TagLib::MP4::Atom* item : ilst->children) {
        if (item->length < 24 || item->length > 65536)
            continue;
        file.seek(item->offset);
        const std::string data = ItemData(file.readBlock(size_t(item->length)));
        const TagLib::ByteVector& name = item->name;
        if (name == "\xa9" "nam")
            tags.title = data;
        else if (name == "\xa9" "ART")
            tags.artist = data;
        else if (name == "\xa9" "alb")
            tags.album = data;
        else if (name == "trkn" && data.size() >= 4)
            tags.track = (static_cast<unsigned char>(data[2]) << 8) | static_cast<unsigned char>(data[3]);
    }
    return tags;
}

// TagLib counts every frame the Xing header counts; a decoder that honours the LAME header's
// encoder delay and padding (GStreamer does) plays that much less.
std::optional<int64_t> LameLengthMs(TagLib::MPEG::File& file)
{
    const long first = file.firstFrameOffset();
    if (first < 0)
        return std::nullopt;
    file.seek(first);
    const auto header = MediaHeaders::Mp3HeaderOf(Bytes(file.readBlock(kFirstFrameBytes)));
    if (!header || header->kind != MediaHeaders::Mp3Header::Kind::Lame)
        return std::nullopt;
    return header->LengthMs();
}

}  // namespace

std::optional<TagReader::Read> TagLibReader::read(const std::string& path)
{
    if (!RegularFile(path))
        return std::nullopt;
    const TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Average);
    if (file.isNull())
        return std::nullopt;
    Read read;
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file.file());
    const TagLib::AudioProperties* audio = file.audioProperties();
    if (audio && (!mpeg || MpegLengthHolds(*mpeg))) {
        // TagLib counts in an int; past the player's 32-bit milliseconds a length is unknown.
        int64_t ms = audio->lengthInMilliseconds();
        if (mpeg && mpeg->audioProperties()->xingHeader())
            ms = LameLengthMs(*mpeg).value_or(ms);
        if (ms > 0 && ms <= MediaHeaders::kMaxLengthMs)
            read.lengthMs = ms;
    }
    if (const TagLib::Tag* tag = file.tag()) {
        read.tags.title = Utf8(tag->title());
        read.tags.artist = Utf8(tag->artist());
        read.tags.album = Utf8(tag->album());
        read.tags.track = int(std::min<unsigned>(tag->track(), 1u << 30));
    }
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file.file()); mp4 && read.tags.empty())
        read.tags = TrackMp4Tags(*mp4);
    return read;
}

std::optional<EmbeddedPicture> TagLibReader::picture(const std::string& path)
{
    if (!RegularFile(path))
        return std::nullopt;
    const TagLib::FileRef ref(path.c_str(), false);
    TagLib::File* file = ref.file();
    if (!file)
        return std::nullopt;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return Id3v2Picture(mpeg->ID3v2Tag());
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        if (auto found = FrontOrFirst(flac->pictureList()))
            return found;
        return XiphPicture(flac->xiphComment());
    }
    if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file))
        return XiphPicture(vorbis->tag());
    if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file))
        return XiphPicture(opus->tag());
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file))
        return Mp4Picture(mp4->tag());
    return std::nullopt;
}
