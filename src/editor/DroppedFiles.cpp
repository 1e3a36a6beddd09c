/*
 * Turns dropped URLs into paths and the paths into playlist entries. Folders are walked
 * recursively, playlist files are replaced by their contents, and everything else becomes one
 * entry. Results are appended to a single list, so they follow the order of the drop.
 */
#include "editor/DroppedFiles.h"

#include "core/FindFiles.h"
#include "core/ForeignPlaylist.h"
#include "editor/FilePane.h"

#include <QCollator>

#include <algorithm>
#include <set>

namespace {

// Deep enough for any real collection; a link that leads back up stops here.
constexpr int kMaxDepth = 24;

constexpr int kFileAttributes = faReadOnly | faHidden | faSysFile | faArchive;

// Splits at semicolons and skips empty parts: "*.mp3;;*.ogg" gives two masks. An empty string
// gives none, and a folder then adds no files.
StringList Masks(const std::string& mediaMask)
{
    StringList masks;
    size_t start = 0;
    for (;;) {
        const size_t semicolon = mediaMask.find(';', start);
        std::string part = mediaMask.substr(start, semicolon - start);
        if (!part.empty())
            masks.push_back(std::move(part));
        if (semicolon == std::string::npos)
            return masks;
        start = semicolon + 1;
    }
}

// The search starts before the last character, so a trailing slash does not hide the name: "/a/b/"
// gives "b", while "/" gives an empty name.
std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

bool IsListName(const std::string& path)
{
    return WildcardMatch("*.qnl", NameOf(path)) || IsForeignPlaylistName(path);
}

void AddFolder(const std::string& folder, const StringList& masks, int depth,
               std::vector<PlaylistEntry>& entries)
{
    // The files, as the file pane lists them with the same masks: each mask in turn, then
    // sorted by caption.
    std::vector<FoundPair> pairs;
    // A file that matches several masks is added once, under the first that finds it, and that
    // mask decides whether its caption keeps the extension.
    std::set<std::string> seen;
    for (const std::string& mask : masks) {
        const bool allNames = mask == "*.*";
        for (const FoundFile& file : FindFiles(folder, mask, kFileAttributes)) {
            if (file.name == "." || file.name == ".." || !seen.insert(file.name).second)
                continue;
            pairs.push_back(
                {allNames ? file.name : WithoutLastExtension(file.name), folder + file.name});
        }
    }
    SortByCaption(pairs);
    for (FoundPair& pair : pairs)
        entries.push_back({std::move(pair.path), std::move(pair.caption)});

    // Tested after the files are added, so a folder at the limit still gives its own files but is
    // not descended into.
    if (depth >= kMaxDepth)
        return;
    std::vector<std::string> folders;
    for (const FoundFile& file : FindFiles(folder, "*.*", faDirectory))
        if ((file.attr & faDirectory) && file.name != "." && file.name != "..")
            folders.push_back(file.name);
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(folders.begin(), folders.end(), [&](const std::string& a, const std::string& b) {
        return collator.compare(DisplayText(a), DisplayText(b)) < 0;
    });
    // The slash is needed because the paths are made by plain joining. Recursing last puts a
    // folder's own files before those of its subfolders.
    for (const std::string& name : folders)
        AddFolder(folder + name + "/", masks, depth + 1, entries);
}

}  // namespace

std::string DroppedPath(const QUrl& url)
{
    if (!url.isLocalFile())
        return Bytes(url.toString());
    // The encoded path decodes to the name's own bytes, also where they are not UTF-8.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::string(bytes.constData(), size_t(bytes.size()));
}

StringList DroppedPaths(const QList<QUrl>& urls)
{
    StringList paths;
    paths.reserve(size_t(urls.size()));
    // A uri-list holds absolute URIs; Qt also hands over its comment lines and any other text
    // as relative URLs.
    for (const QUrl& url : urls)
        if (url.isValid() && !url.isRelative())
            paths.push_back(DroppedPath(url));
    return paths;
}

std::vector<PlaylistEntry> DroppedEntries(const StringList& paths, const std::string& mediaMask)
{
    const StringList masks = Masks(mediaMask);
    std::vector<PlaylistEntry> entries;
    for (const std::string& path : paths) {
        if (path.empty())
            continue;
        // Only absolute paths are looked up on disk. A stream's URL gets no attributes and so
        // falls through to the last branch, as does a path whose attributes cannot be read.
        const auto attributes = path.front() == '/' ? FileAttributes(path) : std::nullopt;
        if (attributes && (*attributes & faDirectory)) {
            AddFolder(path.back() == '/' ? path : path + "/", masks, 0, entries);
        } else if (attributes && IsListName(path)) {
            for (PlaylistEntry& entry : ReadPlaylistOrNone(path))
                entries.push_back(std::move(entry));
        } else {
            // Keeps the path as an entry even if nothing was found there.
            entries.push_back({path, ExtractCaption(path)});
        }
    }
    return entries;
}

std::string MediaMask(const std::string& filter)
{
    const std::vector<FilterItem> items = ParseFilter(filter);
    // A filter without items accepts files of every name.
    return items.empty() ? std::string("*.*") : items.front().mask;
}
