/*
 * Finds a cover for a playlist entry and returns it as a file URL. A picture embedded in the file
 * comes first: it is stored in the art folder under a name made from its hash, and later calls
 * find it there. Failing that, image files beside the entry are tried. An empty string means no
 * result at each stage, so a picture that cannot be stored still leaves the folder images to be
 * tried.
 */
#include "platform/CoverArt.h"

#include "core/Files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {

std::string FileUrl(const QString& path)
{
    // The full encoding escapes what a URL cannot hold, so a space becomes %20.
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString();
}

const char* Extension(const EmbeddedPicture& picture)
{
    // Either the declared type or the leading bytes are enough, and PNG is tested first.
    if (picture.mimeType == "image/png" || picture.bytes.starts_with("\x89PNG"))
        return ".png";
    if (picture.mimeType == "image/jpeg" || picture.mimeType == "image/jpg" ||
        picture.bytes.starts_with("\xFF\xD8"))
        return ".jpg";
    return ".img";
}

// The picture's file in the folder; the name is its hash, so it is written once.
std::string Written(const EmbeddedPicture& picture, const QString& artFolder)
{
    // Hashing the content lets all tracks of an album with the same picture share one file.
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayView(picture.bytes.data(), qsizetype(picture.bytes.size())), QCryptographicHash::Sha256);
    const QString file = artFolder + "/" + QString::fromLatin1(hash.toHex().left(32)) + Extension(picture);
    if (QFileInfo(file).isFile())
        return FileUrl(file);
    if (MakeFolders(QFile::encodeName(artFolder).toStdString()) != 0)
        return {};
    // The covers tell what the user listens to: theirs alone.
    const WritePolicy policy{.mode = 0600, .followLinks = false};
    if (WriteFileAtomic(QFile::encodeName(file).toStdString(), picture.bytes, policy) != WriteResult::Ok)
        return {};
    return FileUrl(file);
}

// The formats whose pictures the tag reader finds; asking it of any other (a wave, a video)
// would only load TagLib for nothing.
bool MayHoldPicture(const std::string& path)
{
    const size_t dot = path.rfind('.');
    // A dot with a slash after it belongs to a folder: "/music/vol.1/track" has no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    const QString ext = QString::fromStdString(path.substr(dot + 1)).toLower();
    for (const char* known : {"mp3", "mp2", "flac", "ogg", "oga", "opus", "m4a", "m4b", "mp4", "aac"})
        if (ext == QLatin1String(known))
            return true;
    return false;
}

}  // namespace

QString DefaultArtFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/quinlet/art";
}

std::string CoverArtUrl(const std::string& path, TagReader& reader, const QString& artFolder)
{
    if (path.empty() || path.find("://") != std::string::npos)
        return {};
    // The tag reader is asked only when the extension is a known one, and a picture without bytes
    // counts as none.
    if (const auto picture = MayHoldPicture(path) ? reader.picture(path) : std::nullopt;
        picture && !picture->bytes.empty()) {
        const std::string url = Written(*picture, artFolder);
        if (!url.empty())
            return url;
    }
    const QString folder = QFileInfo(QFile::decodeName(path.c_str())).absolutePath();
    // File names are case-sensitive here, hence both spellings; the first name found wins.
    for (const char* name : {"cover.jpg", "folder.jpg", "Cover.jpg", "Folder.jpg"}) {
        const QString beside = folder + "/" + name;
        if (QFileInfo(beside).isFile())
            return FileUrl(beside);
    }
    return {};
}
