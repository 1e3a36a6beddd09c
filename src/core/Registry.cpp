// Keys and values of the store in memory.
#include "core/Registry.h"

#include "core/Errors.h"

#include <algorithm>

namespace {

// Changes A to Z only, whatever the locale; bytes from 0x80 up come back as they are, so accented
// letters in different cases make different names.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

// Empty parts are dropped, so "A\\B\" and "A\B" name the same key.
std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    // For "A\B" the parts end at 1 and 3; pos then becomes 4, past the size of 3, and the loop
    // stops.
    while (pos <= path.size()) {
        size_t stop = path.find('\\', pos);
        if (stop == std::string::npos)
            stop = path.size();
        if (stop > pos)
            parts.emplace_back(path, pos, stop - pos);
        pos = stop + 1;
    }
    return parts;
}

std::string JoinPath(const std::vector<std::string>& parts, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            path += '\\';
        path += parts[i];
    }
    return path;
}

// Normalizes the separators but keeps the case; index lookups pass the result through Lowered as
// well.
std::string NormalPath(const std::string& path)
{
    const std::vector<std::string> parts = SplitPath(path);
    return JoinPath(parts, parts.size());
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        c = LowerAscii(c);
    return text;
}

// True for the key itself and every key below it.
bool InTree(const std::string& path, const std::string& top)
{
    if (path.size() < top.size())
        return false;
    if (!SameName(path.substr(0, top.size()), top))
        return false;
    // The prefix must end at a separator: "A\Bc" starts with "A\B" but is not below it.
    return path.size() == top.size() || path[top.size()] == '\\';
}

// A key name ends up inside a "[...]" line of the store file, so it cannot hold line breaks.
bool ValidKeyName(const std::string& name)
{
    return std::none_of(name.begin(), name.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

}  // namespace

size_t RegKey::NameHash::operator()(const std::string& name) const
{
    // FNV-1a over the lower-cased bytes.
    uint64_t hash = 14695981039346656037ull;
    // Folds case just as NameEqual does. Names that compare equal must hash alike, or a lookup
    // with other capitals would search the wrong bucket.
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ull;
    return size_t(hash);
}

bool RegKey::NameEqual::operator()(const std::string& a, const std::string& b) const
{
    return SameName(a, b);
}

void RegKey::Reindex() const
{
    index_.clear();
    index_.reserve(values.size());
    // With duplicate spellings the first one wins, as a scan would find it.
    for (size_t i = 0; i < values.size(); ++i)
        index_.emplace(values[i].first, i);
    // Remembers the size the index was built for; IndexOf rebuilds when values has another size.
    indexed_ = values.size();
}

size_t RegKey::IndexOf(const std::string& name) const
{
    if (indexed_ != values.size())
        Reindex();
    auto found = index_.find(name);
    // With the size unchanged, values may still have been reordered or renamed directly, so the
    // name at the found position is checked before it is trusted. After the rebuild no second
    // check is needed, as the positions come straight from values.
    if (found != index_.end()
        && (found->second >= values.size() || !SameName(values[found->second].first, name))) {
        Reindex();
        found = index_.find(name);
    }
    return found == index_.end() ? std::string::npos : found->second;
}

const RegValue* RegKey::Find(const std::string& name) const
{
    const size_t index = IndexOf(name);
    // The pointer leads into the values vector, so it is good only until a Set adds a value or
    // values is changed otherwise.
    return index == std::string::npos ? nullptr : &values[index].second;
}

void RegKey::Set(const std::string& name, RegValue value)
{
    const size_t index = IndexOf(name);
    if (index != std::string::npos) {
        // Only the data is replaced; the value keeps its place and the spelling of its first
        // write.
        values[index].second = std::move(value);
        return;
    }
    values.emplace_back(name, std::move(value));
    // Index and count are updated along with the append, so that the next lookup need not rebuild.
    // Without this, writing many values would rescan the key each time.
    index_.emplace(name, values.size() - 1);
    indexed_ = values.size();
}

// The index holds iterators into the list, and copied ones would point into the other object's
// keys. So only the keys are copied and the index is built anew. Moving needs no such step, as the
// list nodes move along with their iterators.
RegistryData::RegistryData(const RegistryData& other) : keys_(other.keys_)
{
    Reindex();
}

RegistryData& RegistryData::operator=(const RegistryData& other)
{
    if (this != &other) {
        keys_ = other.keys_;
        Reindex();
    }
    return *this;
}

void RegistryData::Reindex()
{
    index_.clear();
    index_.reserve(keys_.size());
    for (auto it = keys_.begin(); it != keys_.end(); ++it)
        index_.emplace(Lowered(it->first), it);
}

RegKey* RegistryData::FindKey(const std::string& path)
{
    return const_cast<RegKey*>(std::as_const(*this).FindKey(path));
}

const RegKey* RegistryData::FindKey(const std::string& path) const
{
    const auto found = index_.find(Lowered(NormalPath(path)));
    return found == index_.end() ? nullptr : &found->second->second;
}

RegKey& RegistryData::CreateKey(const std::string& path)
{
    // An existing key is returned before the path is checked and keeps its spelling.
    if (RegKey* existing = FindKey(path))
        return *existing;
    const std::vector<std::string> parts = SplitPath(path);
    // The empty check comes first because parts.size() - 1 would wrap around at zero. The root is
    // not counted as a level, so 512 levels allow 513 parts.
    const bool valid = !parts.empty() && parts.size() - 1 <= MaxKeyDepth &&
                       std::all_of(parts.begin(), parts.end(), [](const std::string& part) {
                           return part.size() <= MaxKeyNameLength && ValidKeyName(part);
                       });
    if (!valid)
        throw EQuinletError("Invalid registry key name '" + path + "'");
    // The keys between the root and the new one exist too, as in the system's registry;
    // the root itself ("HKEY_CURRENT_USER") is not a key of the file.
    RegKey* key = nullptr;
    std::string prefix = parts[0];
    for (size_t count = 1; count <= parts.size(); ++count) {
        if (count > 1)
            prefix += '\\' + parts[count - 1];
        // For "R\A\B" the first pass is skipped, then "R\A" and "R\A\B" are made. A path of one
        // part starts at 1 instead, so the root itself is created when asked for by name.
        if (count < std::min<size_t>(2, parts.size()))
            continue;
        // A new slot holds no usable iterator until the key has been appended to the list; it must
        // be filled before it is followed below.
        auto [slot, added] = index_.try_emplace(Lowered(prefix));
        if (added) {
            keys_.emplace_back(prefix, RegKey{});
            slot->second = std::prev(keys_.end());
        }
        // The last pass is never skipped, so key ends up at the full path and is not null.
        key = &slot->second->second;
    }
    return *key;
}

void RegistryData::DeleteTree(const std::string& path)
{
    const std::string top = NormalPath(path);
    if (top.empty())
        return;
    for (auto it = keys_.begin(); it != keys_.end();) {
        if (InTree(it->first, top)) {
            // The index entry goes first: its key is computed from the list node, which the next
            // line destroys.
            index_.erase(Lowered(it->first));
            it = keys_.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<std::string> RegistryData::KeyPaths() const
{
    std::vector<std::string> paths;
    paths.reserve(keys_.size());
    for (const auto& entry : keys_)
        paths.push_back(entry.first);
    return paths;
}
