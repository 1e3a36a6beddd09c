/*
 * Converts between stored bytes and Qt strings, and cuts text into lines and hex digits into
 * numbers.
 */
#include "core/Text.h"

#include <QStringDecoder>

QString DisplayText(const std::string& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

std::string Bytes(const QString& text)
{
    return text.toStdString();
}

StringList SplitLines(const std::string& bytes)
{
    StringList lines;
    const size_t end = bytes.size();
    size_t pos = 0;
    while (pos < end && bytes[pos] != '\0') {
        size_t stop = pos;
        while (stop < end && bytes[stop] != '\r' && bytes[stop] != '\n' && bytes[stop] != '\0')
            ++stop;
        lines.emplace_back(bytes, pos, stop - pos);
        pos = stop;
        // CR and then LF are taken as one line end, so "a\r\n\r\nb" gives "a", "" and "b", while a
        // final line end adds no empty line.
        if (pos < end && bytes[pos] == '\r')
            ++pos;
        if (pos < end && bytes[pos] == '\n')
            ++pos;
    }
    return lines;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
