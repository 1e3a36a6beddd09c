#include "core/FindFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSkippable = faHidden | faSysFile | faVolumeID | faDirectory;

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The length of the character starting at pos: a whole UTF-8 sequence when the bytes form
// one, otherwise a single byte.
size_t CharLength(const std::string& s, size_t pos)
{
    const auto lead = static_cast<unsigned char>(s[pos]);
    size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (pos + length > s.size())
        return 1;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80)
            return 1;
    return length;
}

bool Match(const std::string& mask, const std::string& name)
{
    // Iterative matching with one backtrack point for the last "*".
    size_t m = 0, n = 0;
    size_t starMask = std::string::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            ++m;
            n += CharLength(name, n);
        } else if (m < mask.size() && FoldAscii(mask[m]) == FoldAscii(name[n])) {
            ++m;
            ++n;
        } else if (starMask != std::string::npos) {
            m = starMask + 1;
            starName += CharLength(name, starName);
            n = starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::string Joined(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Attributes of the entry at path whose own name is name.
std::optional<int> Attributes(const std::string& path, const std::string& name)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    const bool folder = S_ISDIR(st.st_mode);
    const bool file = S_ISREG(st.st_mode);
    int attr = folder ? faDirectory : file ? faArchive : 0;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        attr |= faHidden;
    // Pipes, sockets and devices get no read-only bit either, so no listing that asks for
    // files takes them for one. No write bit at all also counts, so a file locked by its
    // mode reads as read-only for the superuser too.
    if ((folder || file) &&
        (::access(path.c_str(), W_OK) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))
        attr |= faReadOnly;
    return attr;
}

} // namespace

bool WildcardMatch(const std::string& mask, const std::string& name)
{
    if (Match(mask, name))
        return true;
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0)
        return Match(mask.substr(0, mask.size() - 2), name);
    return false;
}

std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& mask, int attrMask)
{
    std::vector<FoundFile> found;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (!WildcardMatch(mask, name))
            continue;
        const std::optional<int> attr = Attributes(Joined(folder, name), name);
        if (!attr || (*attr & kSkippable & ~attrMask) != 0)
            continue;
        found.push_back({std::move(name), *attr});
    }
    ::closedir(dir);
    return found;
}

std::optional<int> FileAttributes(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    return Attributes(path, name);
}
