// Wildcard matching, and the search's forwards to the installed file system.
#include "core/FindFiles.h"

#include "core/FileSystem.h"

namespace {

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
    return Files().FindFiles(folder, mask, attrMask);
}

std::optional<int> FileAttributes(const std::string& path)
{
    return Files().FileAttributes(path);
}
