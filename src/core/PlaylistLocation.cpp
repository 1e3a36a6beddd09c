/*
 * Resolves a playlist's location by testing its form in a fixed order: file URL first, then other
 * schemes and drive paths, then absolute paths; what remains is joined to the list's folder and
 * normalised. ResolveListPath takes the text as a plain path, while ResolveListUrl percent-decodes
 * what it treats as local. ResolveListBase folds an xml:base value into the base around it, and a
 * base it builds has its folder or its url filled, not both. The ListBase overload of
 * ResolveListUrl chooses its way by that url. The disk is consulted only in JoinedRelative.
 */
#include "core/PlaylistLocation.h"

#include "core/PlaylistText.h"
#include "core/Files.h"
#include "core/Text.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of a URI scheme at the start of the text (RFC 3986 letters, then letters,
// digits, "+", "-", "."), up to but not including its ":"; 0 when there is none. A scheme of
// one letter is a drive letter, not a scheme.
size_t SchemeLength(std::string_view text)
{
    if (text.empty() || !IsAsciiLetter(text[0]))
        return 0;
    size_t n = 1;
    while (n < text.size() && (IsAsciiLetter(text[n]) || IsDigit(text[n]) || text[n] == '+' ||
                               text[n] == '-' || text[n] == '.'))
        ++n;
    if (n < 2 || n >= text.size() || text[n] != ':')
        return 0;
    return n;
}

bool IsDrivePath(std::string_view text)
{
    if (text.starts_with("\\\\"))
        return true;
    return text.size() >= 3 && IsAsciiLetter(text[0]) && text[1] == ':' &&
           (text[2] == '\\' || text[2] == '/');
}

// "%00", "%0D" and "%0A" stay as written: a path cannot hold a NUL byte, and a list of lines
// cannot hold a line break.
std::string PercentDecoded(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the percent sign: in "%4" the test 0 + 2 < 2 fails and the
        // text stays as written. "%41" gives 4 * 16 + 1 = 65, an "A".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigitValue(text[i + 1]), low = HexDigitValue(text[i + 2]);
            const int byte = high * 16 + low;
            if (high >= 0 && low >= 0 && byte != 0 && byte != '\r' && byte != '\n') {
                bytes += char(byte);
                // With the loop's own step this passes the whole escape, so a decoded "%" is not
                // decoded again: "%2541" becomes "%41".
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return bytes;
}

std::string Joined(std::string_view folder, std::string_view relative)
{
    // Joining to an empty folder would put "/" in front and turn a relative path into an absolute
    // one.
    if (folder.empty())
        return NormalisePath(relative);
    std::string path(folder);
    path += '/';
    path += relative;
    return NormalisePath(path);
}

// A relative path from a list made on the drive-letter system has backslashes for
// separators; a name here may hold one too, so a file named as written wins.
std::string JoinedRelative(std::string_view folder, std::string_view relative)
{
    std::string path = Joined(folder, relative);
    if (relative.find('\\') == std::string_view::npos || FileExists(path))
        return path;
    std::string slashed(relative);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return Joined(folder, slashed);
}

// A URL's text, kept as bytes.
std::string UrlText(const QUrl& url)
{
    const QByteArray text = url.toEncoded();
    return std::string(text.constData(), size_t(text.size()));
}

std::string ResolvedUrl(const std::string& base, std::string_view reference)
{
    const QUrl url = QUrl::fromEncoded(QByteArray(base.data(), qsizetype(base.size())));
    const QUrl relative =
        QUrl::fromEncoded(QByteArray(reference.data(), qsizetype(reference.size())));
    return UrlText(url.resolved(relative));
}

// A reference whose last segment is empty, "." or ".." names a folder, not a file in one.
bool NamesFolder(std::string_view reference)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole reference is its
    // last segment.
    const std::string_view last = reference.substr(reference.rfind('/') + 1);
    return last.empty() || last == "." || last == "..";
}

} // namespace

std::string ListFolder(std::string_view listPath)
{
    const size_t slash = listPath.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // The root keeps its slash; an empty result would mean that the list has no folder.
    return slash == 0 ? std::string("/") : std::string(listPath.substr(0, slash));
}

std::string NormalisePath(std::string_view path)
{
    const bool absolute = path.starts_with('/');
    // The parts are views into path and are copied only when joined below. "/a/./b/../c" leaves
    // "a" and "c", giving "/a/c".
    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t stop = path.find('/', pos);
        if (stop == std::string_view::npos)
            stop = path.size();
        const std::string_view part = path.substr(pos, stop - pos);
        pos = stop + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // A ".." that finds nothing to take back is kept in a relative path, so "../../x"
            // stays whole, and dropped at the root, so "/../x" becomes "/x".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string normal = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            normal += '/';
        normal += parts[i];
    }
    return normal.empty() ? std::string(".") : normal;
}

std::optional<std::string> FileUrlPath(std::string_view url)
{
    if (!StartsWithNoCase(url, "file:"))
        return std::nullopt;
    std::string_view rest = url.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (slash == std::string_view::npos || !(host.empty() || EqualsNoCase(host, "localhost")))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/'))
        return std::nullopt;
    return PercentDecoded(rest);
}

std::string ResolveListPath(std::string_view folder, std::string_view text)
{
    if (const auto local = FileUrlPath(text))
        return *local;
    const size_t scheme = SchemeLength(text);
    // A scheme counts only with "://", so a file named "ab:c.mp3" is still relative. The last test
    // keeps file URLs that FileUrlPath turned down, such as "file:p", from being joined to the
    // folder.
    if ((scheme > 0 && text.substr(scheme).starts_with("://")) || IsDrivePath(text) ||
        text.starts_with('/') || StartsWithNoCase(text, "file:"))
        return std::string(text);
    return JoinedRelative(folder, text);
}

std::string ResolveListUrl(std::string_view folder, std::string_view url)
{
    if (const auto local = FileUrlPath(url))
        return *local;
    if (SchemeLength(url) > 0 || IsDrivePath(url))
        return std::string(url);
    if (url.starts_with('/'))
        return PercentDecoded(url);
    // Decoding comes before joining, so that the file check sees the real name and an escaped ".."
    // is normalised like a plain one.
    return JoinedRelative(folder, PercentDecoded(url));
}

ListBase ResolveListBase(const ListBase& outer, std::string_view reference)
{
    if (reference.empty())
        return outer;
    const bool absolute = SchemeLength(reference) > 0;
    if (absolute && !FileUrlPath(reference))
        return {std::string(), std::string(reference)};
    if (!absolute && !outer.url.empty())
        return {std::string(), ResolvedUrl(outer.url, reference)};
    // What gets here is a file URL or a reference resolved against a folder. In "/m", "music/x"
    // becomes "/m/music/x" and gives the folder "/m/music".
    const std::string path = ResolveListUrl(outer.folder, reference);
    const std::string normal = NormalisePath(path);
    // The reference is asked, not the path, because normalising has already removed the trailing
    // slash that tells "music/" from "music".
    return {NamesFolder(reference) ? normal : ListFolder(normal), std::string()};
}

std::string ResolveListUrl(const ListBase& base, std::string_view url)
{
    // A file URL has a scheme too, so it becomes a local path even inside a URL base.
    if (base.url.empty() || SchemeLength(url) > 0 || IsDrivePath(url))
        return ResolveListUrl(base.folder, url);
    return ResolvedUrl(base.url, url);
}
