#include "core/LengthCache.h"

#include "core/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace {

// First line of the file; another first line means another layout. The first layout holds
// lengths alone and is still read.
constexpr char kHeaderLengths[] = "quinlet lengths 1";
constexpr char kHeader[] = "quinlet lengths 2";
// Fields before the path: size, modification time, length; then track, title, artist, album,
// with a track of "-" for tags that were not read.
constexpr int kLengthFields = 3;
constexpr int kTagFields = 7;

// A tag may hold tabs, line breaks and backslashes: they are written escaped.
std::string Escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::optional<std::string> Unescaped(const QByteArray& text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

}  // namespace

QString LengthCache::DefaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/quinlet/lengths";
}

LengthCache::LengthCache(QString file) : file_(std::move(file)) {}

void LengthCache::Load()
{
    std::map<std::string, Entry> loaded;
    QFile in(file_);
    bool ok = in.open(QIODevice::ReadOnly);
    const QByteArray header = ok ? in.readLine().trimmed() : QByteArray();
    const bool withTags = header == kHeader;
    ok = ok && (withTags || header == kHeaderLengths);
    const int fieldCount = withTags ? kTagFields : kLengthFields;
    uint64_t order = 0;
    // One entry a line, tab separated, the path last (it may hold tabs itself).
    while (ok && !in.atEnd()) {
        QByteArray line = in.readLine();
        if (!line.endsWith('\n')) {
            ok = false;  // cut short
            break;
        }
        line.chop(1);
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < fieldCount + 1) {
            ok = false;
            break;
        }
        bool a = false, b = false, c = false;
        Entry entry{fields[0].toULongLong(&a), fields[1].toLongLong(&b), fields[2].toLongLong(&c), {},
                    order++};
        qsizetype pathStart = 0;
        for (int f = 0; f < fieldCount; ++f)
            pathStart += fields[f].size() + 1;
        const QByteArray path = line.mid(pathStart);
        if (!a || !b || !c || entry.lengthMs < 0 || path.isEmpty()) {
            ok = false;
            break;
        }
        if (withTags && fields[3] != "-") {
            bool d = false;
            MediaTags tags;
            tags.track = fields[3].toInt(&d);
            const auto title = Unescaped(fields[4]);
            const auto artist = Unescaped(fields[5]);
            const auto album = Unescaped(fields[6]);
            if (!d || tags.track < 0 || !title || !artist || !album) {
                ok = false;
                break;
            }
            tags.title = *title;
            tags.artist = *artist;
            tags.album = *album;
            entry.tags = std::move(tags);
        }
        loaded[path.toStdString()] = std::move(entry);
    }
    std::lock_guard lock(mutex_);
    entries_ = ok ? std::move(loaded) : std::map<std::string, Entry>();
    stores_ = order;
    dirty_ = false;
}

bool LengthCache::Save()
{
    std::vector<std::pair<std::string, Entry>> entries;
    {
        std::lock_guard lock(mutex_);
        if (!dirty_)
            return true;
        entries.assign(entries_.begin(), entries_.end());
        dirty_ = false;
    }
    if (entries.size() > kMaxEntries) {
        std::nth_element(entries.begin(), entries.begin() + (entries.size() - kMaxEntries), entries.end(),
                         [](const auto& a, const auto& b) { return a.second.stored < b.second.stored; });
        entries.erase(entries.begin(), entries.begin() + (entries.size() - kMaxEntries));
    }
    // The lines keep the order of storing: the next load takes its ages from it.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.second.stored < b.second.stored; });
    std::string text = std::string(kHeader) + '\n';
    for (const auto& [path, e] : entries) {
        text += std::to_string(e.size) + '\t' + std::to_string(e.modifiedNs) + '\t' +
                std::to_string(e.lengthMs) + '\t';
        if (e.tags)
            text += std::to_string(e.tags->track) + '\t' + Escaped(e.tags->title) + '\t' +
                    Escaped(e.tags->artist) + '\t' + Escaped(e.tags->album);
        else
            text += "-\t\t\t";
        text += '\t' + path + '\n';
    }
    // The paths of the user's files are nobody else's business, and a link planted in the
    // cache's place is replaced instead of written through.
    const std::string file = QFile::encodeName(file_).toStdString();
    if (MakeFolders(QFile::encodeName(QFileInfo(file_).path()).toStdString()) != 0)
        return false;
    const WritePolicy policy{.mode = 0600, .followLinks = false};
    return WriteFileAtomic(file, text, policy) == WriteResult::Ok;
}

std::optional<int64_t> LengthCache::Find(const Key& key) const
{
    const auto found = Lookup(key);
    return found ? std::optional<int64_t>(found->lengthMs) : std::nullopt;
}

std::optional<LengthCache::Found> LengthCache::Lookup(const Key& key) const
{
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key.path);
    if (it == entries_.end() || it->second.size != key.size || it->second.modifiedNs != key.modifiedNs)
        return std::nullopt;
    return Found{it->second.lengthMs, it->second.tags};
}

void LengthCache::Store(const Key& key, int64_t lengthMs, std::optional<MediaTags> tags)
{
    // A line holds one entry: a path with a line break cannot be kept.
    if (key.path.empty() || key.path.find('\n') != std::string::npos || lengthMs < 0 ||
        (tags && tags->track < 0))
        return;
    std::lock_guard lock(mutex_);
    entries_[key.path] = Entry{key.size, key.modifiedNs, lengthMs, std::move(tags), stores_++};
    dirty_ = true;
}
