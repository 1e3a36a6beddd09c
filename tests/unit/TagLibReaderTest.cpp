#include "platform/CoverArt.h"
#include "platform/TagLibReader.h"
#include "support/MediaTagsPrinter.h"
#include "support/TempDir.h"

#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/fileref.h>
#include <taglib/flacpicture.h>
#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

// Lengths, tags and pictures read by TagLib from files that GStreamer's encoders and muxers
// wrote, one of each format.

namespace {

const char* const kFormats[] = {"mp3", "flac", "ogg", "opus", "m4a"};
const char* const kTitle = "S\xc3\xbc\xc3\x9f Song";

class TagLibReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        std::string script = "import sys; sys.path.insert(0, '" QUINLET_SOURCE_DIR "/tests/system'); "
                             "import media; d = sys.argv[1]; "
                             "[media.make_tagged(d + '/tagged.' + e, 2.0, 'S\xc3\xbc\xc3\x9f Song', "
                             "'The Band', 'Rec, One', 7) for e in media.TAGGED_ENCODERS if e != 'm4a']; "
                             "media.make_tagged(d + '/tagged.m4a', 2.0); media.make_mp3(d + '/plain.mp3', 1.0); "
                             "media.make_lame_mp3(d + '/lame.mp3', 2.0)";
        const std::string command = "python3 -c \"" + script + "\" '" + dir_->Path() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << "could not generate the test media";
        // GStreamer's mp4mux writes tags TagLib does not read (media.make_tagged).
        TagLib::FileRef m4a(dir_->File("tagged.m4a").c_str());
        ASSERT_FALSE(m4a.isNull());
        m4a.tag()->setTitle(TagLib::String(kTitle, TagLib::String::UTF8));
        m4a.tag()->setArtist("The Band");
        m4a.tag()->setAlbum("Rec, One");
        m4a.tag()->setTrack(7);
        ASSERT_TRUE(m4a.save());
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string File(const std::string& name) { return dir_->File(name); }
    static inline TempDir* dir_ = nullptr;
};

TEST_F(TagLibReaderTest, ReadsTheLengthAndTagsOfEachFormat)
{
    TagLibReader reader;
    const MediaTags expected{kTitle, "The Band", "Rec, One", 7};
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        const auto read = reader.read(File(std::string("tagged.") + format));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->tags, expected);
        ASSERT_TRUE(read->lengthMs.has_value());
        // Encoder delay and padding make up the difference; the window shows tenths.
        EXPECT_NEAR(double(*read->lengthMs), 2000.0, 120.0);
    }
    // A variable bitrate without a Xing header: the first frame's bitrate says nothing of the
    // length, which is then left to the fallback.
    const auto plain = reader.read(File("plain.mp3"));
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->tags.empty());
    EXPECT_EQ(plain->lengthMs, std::nullopt);
}

// The lame tool's 2 s: 78 frames, of which the LAME header's delay and padding take 1656
// samples; GStreamer plays the 88200 left, and the length is theirs.
TEST_F(TagLibReaderTest, TheLengthOfALameMp3LeavesOutDelayAndPadding)
{
    const auto read = TagLibReader().read(File("lame.mp3"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->lengthMs, 2000);
}

TEST_F(TagLibReaderTest, ReadsID3v1AndAPETagsOfAnMp3)
{
    const struct {
        const char* name;
        int kind;
    } cases[] = {{"id3v1.mp3", TagLib::MPEG::File::ID3v1}, {"ape.mp3", TagLib::MPEG::File::APE}};
    TagLibReader reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_->Write(c.name, ReadAll(File("plain.mp3")));
        {
            TagLib::MPEG::File file(path.c_str());
            TagLib::Tag* tag = c.kind == TagLib::MPEG::File::ID3v1 ? static_cast<TagLib::Tag*>(file.ID3v1Tag(true))
                                                                   : static_cast<TagLib::Tag*>(file.APETag(true));
            tag->setTitle("Old Song");
            tag->setArtist("Old Band");
            tag->setTrack(4);
            ASSERT_TRUE(file.save(c.kind));
        }
        const auto read = reader.read(path);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->tags, (MediaTags{"Old Song", "Old Band", "", 4}));
    }
}

TEST_F(TagLibReaderTest, WhatIsNoMediaOrNoFileIsNotRead)
{
    TagLibReader reader;
    const std::string text = dir_->Write("notes.mp3", std::string(4096, 'x'));
    const std::string fifo = File("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {text, fifo, File("gone.flac"), dir_->Path()}) {
        SCOPED_TRACE(path);
        const auto read = reader.read(path);
        // TagLib may take a file of junk for MPEG; it then has no length to give.
        EXPECT_TRUE(!read || !read->lengthMs.has_value());
        EXPECT_EQ(reader.picture(path), std::nullopt);
    }
}

// A tiny "JPEG": the picture's bytes are all that matter here.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "cover bytes" + std::string(1, '\0') + "end";

TEST_F(TagLibReaderTest, TheEmbeddedPictureIsWrittenOncePrivatelyAndElseTheFolderCoverIsUsed)
{
    TempDir art;
    const std::string song = dir_->Write("art/song.mp3", ReadAll(File("tagged.mp3")));
    {
        TagLib::MPEG::File file(song.c_str());
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/jpeg");
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture(TagLib::ByteVector(kJpeg.data(), unsigned(kJpeg.size())));
        file.ID3v2Tag(true)->addFrame(frame);
        ASSERT_TRUE(file.save());
    }
    const std::string flac = dir_->Write("art/song.flac", ReadAll(File("tagged.flac")));
    {
        TagLib::FLAC::File file(flac.c_str());
        auto* picture = new TagLib::FLAC::Picture;
        picture->setMimeType("image/jpeg");
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setData(TagLib::ByteVector(kJpeg.data(), unsigned(kJpeg.size())));
        file.addPicture(picture);
        ASSERT_TRUE(file.save());
    }
    TagLibReader reader;
    ASSERT_TRUE(reader.picture(song).has_value());
    EXPECT_EQ(reader.picture(song)->bytes, kJpeg);
    EXPECT_EQ(reader.picture(flac)->bytes, kJpeg);

    const QString folder = QString::fromStdString(art.File("cache/art"));
    const std::string url = CoverArtUrl(song, reader, folder);
    ASSERT_FALSE(url.empty());
    const std::string written = QUrl(QString::fromStdString(url)).toLocalFile().toStdString();
    EXPECT_EQ(written.rfind(art.File("cache/art/"), 0), 0u) << written;
    EXPECT_TRUE(written.ends_with(".jpg")) << written;
    EXPECT_EQ(ReadAll(written), kJpeg);
    struct stat info {};
    ASSERT_EQ(::stat(written.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The same picture in another file is the same file in the cache.
    EXPECT_EQ(CoverArtUrl(flac, reader, folder), url);

    // Without a picture of its own, the folder's cover; without that, none.
    const std::string bare = dir_->Write("bare/plain.mp3", ReadAll(File("plain.mp3")));
    EXPECT_EQ(CoverArtUrl(bare, reader, folder), "");
    const std::string cover = dir_->Write("bare/folder.jpg", kJpeg);
    EXPECT_EQ(CoverArtUrl(bare, reader, folder), QUrl::fromLocalFile(QString::fromStdString(cover)).toString().toStdString());
    // A stream is no file to look beside.
    EXPECT_EQ(CoverArtUrl("http://example.org/live.mp3", reader, folder), "");
}

}  // namespace
