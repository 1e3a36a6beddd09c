#include "core/LengthCache.h"

#include "core/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace {

// First line of the file; another first line means another layout.
constexpr char kHeader[] = "quinlet lengths 1";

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
    bool ok = in.open(QIODevice::ReadOnly) && in.readLine().trimmed() == kHeader;
    uint64_t order = 0;
    // One entry a line: size, modification time, length, path; tab separated.
    while (ok && !in.atEnd()) {
        QByteArray line = in.readLine();
        if (!line.endsWith('\n')) {
            ok = false;  // cut short
            break;
        }
        line.chop(1);
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 4) {
            ok = false;
            break;
        }
        bool a = false, b = false, c = false;
        const Entry entry{fields[0].toULongLong(&a), fields[1].toLongLong(&b),
                          fields[2].toLongLong(&c), order++};
        const QByteArray path = line.mid(fields[0].size() + fields[1].size() + fields[2].size() + 3);
        if (!a || !b || !c || entry.lengthMs < 0 || path.isEmpty()) {
            ok = false;
            break;
        }
        loaded[path.toStdString()] = entry;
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
                std::to_string(e.lengthMs) + '\t' + path + '\n';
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
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key.path);
    if (it == entries_.end() || it->second.size != key.size || it->second.modifiedNs != key.modifiedNs)
        return std::nullopt;
    return it->second.lengthMs;
}

void LengthCache::Store(const Key& key, int64_t lengthMs)
{
    // A line holds one entry: a path with a line break cannot be kept.
    if (key.path.empty() || key.path.find('\n') != std::string::npos || lengthMs < 0)
        return;
    std::lock_guard lock(mutex_);
    entries_[key.path] = Entry{key.size, key.modifiedNs, lengthMs, stores_++};
    dirty_ = true;
}
