#include "platform/PosixFileSystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSkippable = faHidden | faSysFile | faVolumeID | faDirectory;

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

std::vector<FoundFile> PosixFileSystem::FindFiles(const std::string& folder, const std::string& mask,
                                                  int attrMask)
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

std::optional<int> PosixFileSystem::FileAttributes(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    return Attributes(path, name);
}
