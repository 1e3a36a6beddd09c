#include "core/XspfPlaylist.h"

#include "core/PlaylistLocation.h"
#include "core/PlaylistText.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>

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

// The elements of the list's own namespace: the XSPF one, or none for a list written without
// it, which some programs do.
struct Reader {
    QXmlStreamReader& xml;
    QString space;

    bool Is(QStringView name) const
    {
        return xml.name() == name && xml.namespaceUri() == space;
    }

    // The base the current element's xml:base gives, which the XSPF errata apply to locations.
    ListBase BaseOf(const ListBase& outer) const
    {
        const QString base = xml.attributes().value(QLatin1String("xml:base")).trimmed().toString();
        const QByteArray bytes = base.toUtf8();
        return ResolveListBase(outer, std::string_view(bytes.constData(), size_t(bytes.size())));
    }
};

// Reads one track element to its end; none when it has no location or the XML breaks inside.
std::optional<PlaylistEntry> ReadTrack(const Reader& reader, const ListBase& base)
{
    QXmlStreamReader& xml = reader.xml;
    std::optional<std::string> location;
    std::string title;
    while (xml.readNextStartElement()) {
        if (reader.Is(u"location") && !location)
            location = ElementText(xml);
        else if (reader.Is(u"title"))
            title = ElementText(xml);
        else
            xml.skipCurrentElement();
    }
    if (xml.hasError() || !location || location->empty())
        return std::nullopt;
    return PlaylistEntry{ResolveListUrl(base, *location), title};
}

void ReadTrackList(const Reader& reader, const ListBase& base,
                   std::vector<PlaylistEntry>& entries)
{
    QXmlStreamReader& xml = reader.xml;
    while (xml.readNextStartElement()) {
        if (!reader.Is(u"track")) {
            xml.skipCurrentElement();
            continue;
        }
        const ListBase trackBase = reader.BaseOf(base);
        if (auto entry = ReadTrack(reader, trackBase))
            entries.push_back(std::move(*entry));
    }
}

} // namespace

std::optional<std::vector<PlaylistEntry>> ReadXspf(std::string_view listPath,
                                                   std::string_view bytes, bool orNone)
{
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
    if (!xml.readNextStartElement() || xml.name() != u"playlist" ||
        !(xml.namespaceUri() == Namespace || (orNone && xml.namespaceUri().isEmpty())))
        return std::nullopt;
    const Reader reader{xml, xml.namespaceUri().toString()};
    const ListBase base = reader.BaseOf({ListFolder(listPath), std::string()});
    std::vector<PlaylistEntry> entries;
    while (xml.readNextStartElement()) {
        if (reader.Is(u"trackList"))
            ReadTrackList(reader, reader.BaseOf(base), entries);
        else
            xml.skipCurrentElement();
    }
    return entries;
}

bool IsXmlDocument(std::string_view bytes)
{
    std::string_view text = WithoutBom(bytes);
    text.remove_prefix(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
    if (text.starts_with("<?xml") && text.size() > 5 && std::string_view(" \t\r\n").find(text[5]) != std::string_view::npos)
        return true;
    if (!text.starts_with('<'))
        return false;
    QXmlStreamReader xml(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    while (!xml.atEnd())
        xml.readNext();
    return !xml.hasError();
}
