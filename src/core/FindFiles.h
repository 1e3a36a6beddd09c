#pragma once
// The search goes to the file system that main installs (core/FileSystem.h); the matching
// of masks is core's own (FindFiles.cpp).
#include <optional>
#include <string>
#include <vector>

// Attribute bits of a directory search entry.
constexpr int faReadOnly = 1;
constexpr int faHidden = 2;
constexpr int faSysFile = 4;
constexpr int faVolumeID = 8;
constexpr int faDirectory = 16;
constexpr int faArchive = 32;
constexpr int faAnyFile = 63;

struct FoundFile {
    std::string name;
    int attr = 0;
};

// The entries of folder (a path ending with "/") whose names match mask, in the order the
// file system returns them. An entry is skipped when it has one of the attributes hidden,
// system, volume label or directory that attrMask lacks. Attributes: directory for folders,
// archive for regular files, hidden for names starting with "." (but not "." and ".."),
// read-only for a file or folder the user may not write; pipes, sockets and devices have
// neither archive nor read-only; system and volume label never occur. Symbolic links count
// as what they point to; dangling ones are left out. A folder that cannot be read gives no
// entries.
std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& mask, int attrMask);

// "*" matches any run of characters, "?" one character; ASCII letters match without regard
// to case, other bytes as they are. A mask ending in ".*" also matches the name without
// that extension, so "*.*" matches every name, with or without a dot.
bool WildcardMatch(const std::string& mask, const std::string& name);

// The attributes of one entry, as FindFiles gives them; nullopt when it does not exist.
std::optional<int> FileAttributes(const std::string& path);
