#include "core/XspfPlaylist.h"

#include "core/PlaylistLocation.h"

#include <QByteArray>
#include <QXmlStreamReader>

namespace {

constexpr QStringView Namespace = u"http://xspf.org/ns/0/";

// The text of the current element; line breaks inside become blanks, as the program's lists
// hold one entry a line.
std::string ElementText(QXmlStreamReader& xml)
{
    QString text = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text.toStdString();
}

bool IsXspf(const QXmlStreamReader& xml, QStringView name)
{
    return xml.name() == name && xml.namespaceUri() == Namespace;
}

// Reads one track element to its end; none when it has no location or the XML breaks inside.
std::optional<PlaylistEntry> ReadTrack(QXmlStreamReader& xml, const std::string& folder)
{
    std::optional<std::string> location;
    std::string title;
    while (xml.readNextStartElement()) {
        if (IsXspf(xml, u"location") && !location)
            location = ElementText(xml);
        else if (IsXspf(xml, u"title"))
            title = ElementText(xml);
        else
            xml.skipCurrentElement();
    }
    if (xml.hasError() || !location || location->empty())
        return std::nullopt;
    return PlaylistEntry{ResolveListUrl(folder, *location), title};
}

void ReadTrackList(QXmlStreamReader& xml, const std::string& folder,
                   std::vector<PlaylistEntry>& entries)
{
    while (xml.readNextStartElement()) {
        if (!IsXspf(xml, u"track")) {
            xml.skipCurrentElement();
            continue;
        }
        if (auto entry = ReadTrack(xml, folder))
            entries.push_back(std::move(*entry));
    }
}

} // namespace

std::optional<std::vector<PlaylistEntry>> ReadXspf(std::string_view listPath,
                                                   std::string_view bytes)
{
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
    if (!xml.readNextStartElement() || !IsXspf(xml, u"playlist"))
        return std::nullopt;
    const std::string folder = ListFolder(listPath);
    std::vector<PlaylistEntry> entries;
    while (xml.readNextStartElement()) {
        if (IsXspf(xml, u"trackList"))
            ReadTrackList(xml, folder, entries);
        else
            xml.skipCurrentElement();
    }
    return entries;
}
