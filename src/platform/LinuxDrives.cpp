/*
 * Turns the kernel's mount table into the list of drives a user sees. List takes the table as
 * text, ParseMountInfo splits it into Mount records, and Shown and two duplicate checks thin them
 * out. What remains gets its kind, caption and icon from the file system type, sysfs and the
 * by-label links. Nothing is kept between calls, and a file or link that cannot be read gives an
 * empty string, so a missing detail costs a drive its label or its removable mark rather than its
 * place in the list.
 */
#include "core/Drives.h"

#include "core/Files.h"
#include "core/Text.h"
#include "platform/LinuxDrives.h"

#include <QLocale>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One line of the table, its paths already decoded. List empties mountPoint to mark a mount hidden
// by a later one.
struct Mount {
    std::string device;      // "major:minor"
    std::string root;        // the part of the source file system seen at the mount point
    std::string mountPoint;
    std::string type;
    std::string source;
};

// mountinfo writes blanks, tabs, newlines and backslashes in paths as \ooo.
std::string DecodeOctal(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                                                  [](char c) { return c >= '0' && c <= '7'; })) {
                // In "My\040Disk" the digits 040 are 32, a blank, giving "My Disk". The index
                // moves on by three and the loop's own step passes the fourth character. An
                // incomplete escape is copied as it stands.
                out += char(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// udev writes unsafe characters in /dev/disk/by-label names as \xHH.
std::string DecodeHex(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there and be hexadecimal, or the backslash is plain text.
        // "USB\x20Key" becomes "USB Key".
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += char(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::vector<Mount> ParseMountInfo(const std::string& text)
{
    std::vector<Mount> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Splitting at blanks comes before decoding, so a path with an escaped blank stays one
        // word.
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        // id parent major:minor root mountpoint options [optional...] - type source options
        const auto dash = std::find(words.begin(), words.end(), "-");
        // The number of optional fields varies, so type and source are found from the dash. In "36
        // 35 8:1 / /data rw - ext4 /dev/sda1 rw" it is word 6, the lowest index accepted, with
        // ext4 and /dev/sda1 after it. Shorter lines are skipped.
        if (words.size() < 5 || dash == words.end() || words.end() - dash < 3 ||
            dash - words.begin() < 6)
            continue;
        Mount mount;
        mount.device = words[2];
        mount.root = DecodeOctal(words[3]);
        mount.mountPoint = DecodeOctal(words[4]);
        mount.type = dash[1];
        mount.source = DecodeOctal(dash[2]);
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

bool IsUnder(const std::string& path, const std::string& folder)
{
    // The slash test keeps whole folder names apart: "/media/usb" is under "/media",
    // "/mediaplayer" is not.
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

bool IsServiceFileSystem(const std::string& type)
{
    // Names are matched whole, so a FUSE service needs its full "fuse." name here. tmpfs is absent
    // because Shown judges it by its place.
    static const std::set<std::string> types = {
        "proc",       "sysfs",       "cgroup",     "cgroup2",      "devtmpfs",      "devpts",
        "mqueue",     "debugfs",     "tracefs",    "securityfs",   "pstore",        "bpf",
        "autofs",     "hugetlbfs",   "configfs",   "fusectl",      "binfmt_misc",   "nsfs",
        "efivarfs",   "rpc_pipefs",  "selinuxfs",  "fuse.portal",  "fuse.gvfsd-fuse",
        "nfsd"};
    return types.count(type) != 0;
}

bool IsNetwork(const std::string& type)
{
    // A type missing here is treated as local, and List then looks for a device and a label for
    // it.
    static const std::set<std::string> types = {"nfs",   "nfs4",       "cifs",      "smb3",
                                                 "smbfs", "sshfs",      "fuse.sshfs", "9p",
                                                 "davfs", "fuse.davfs", "ceph",      "glusterfs",
                                                 "fuse.glusterfs", "afs", "ncpfs"};
    return types.count(type) != 0;
}

bool Shown(const Mount& mount)
{
    if (IsServiceFileSystem(mount.type))
        return false;
    for (const char* system : {"/proc", "/sys", "/dev"})
        if (IsUnder(mount.mountPoint, system))
            return false;
    // Just memory file systems are hidden under /run: a stick mounted under /run/media must still
    // appear, and a tmpfs elsewhere is listed as a RAM drive.
    if ((mount.type == "tmpfs" || mount.type == "ramfs") && IsUnder(mount.mountPoint, "/run"))
        return false;
    if (mount.type == "squashfs" && IsUnder(mount.mountPoint, "/snap"))
        return false;
    // Bind mounts of single files (a container's /etc/hosts) are no drives.
    struct stat st {};
    // A mount point that cannot be examined stays in the list; it is left out just when it is
    // known not to be a folder.
    if (::stat(mount.mountPoint.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return false;
    return true;
}

std::string ReadTrimmed(const std::string& path)
{
    std::string text = ReadFileBytes(path).value_or("");
    // sysfs ends its values with a newline; without this "1\n" would not equal "1".
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "../../block/sda/sda1" gives "sda1"; a name without a slash is returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LinkTarget(const std::string& path)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    // readlink writes no closing NUL, so the string is built from the returned length. A path that
    // is no link gives "".
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::string LowerCase(const std::string& bytes)
{
    // Lowered as text rather than byte by byte, so letters outside ASCII change too.
    return Bytes(QLocale::system().toLower(DisplayText(bytes)));
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    // An unset, empty or relative HOME is passed over for the password database's entry.
    if (home && home[0] == '/')
        return home;
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

} // namespace

LinuxDrives::LinuxDrives() = default;

LinuxDrives::LinuxDrives(std::string mountInfo, std::string rootPrefix, std::string home)
    : live_(false), mountInfo_(std::move(mountInfo)), rootPrefix_(std::move(rootPrefix)),
      home_(std::move(home))
{
}

std::vector<DriveInfo> LinuxDrives::List() const
{
    const std::string mountInfo =
        live_ ? ReadFileBytes("/proc/self/mountinfo").value_or("") : mountInfo_;
    std::string home = live_ ? HomeFolder() : home_;
    // Mount points carry no trailing slash, and home is compared with them below: "/home/me/"
    // becomes "/home/me". A lone "/" is kept.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();

    const std::string sysBlock = rootPrefix_ + "/sys/dev/block/";
    const std::string byLabel = rootPrefix_ + "/dev/disk/by-label/";

    // The kernel name of a block device ("sda1"), from sysfs or else from the mount source.
    auto deviceName = [&](const Mount& mount) {
        // sysfs has a link for each block device under its "major:minor" number, and the link's
        // last part is the kernel name.
        const std::string target = LinkTarget(sysBlock + mount.device);
        if (!target.empty())
            return BaseName(target);
        // File systems such as btrfs report a device number that has no sysfs entry. Resolving
        // links turns a /dev/mapper name into one like "dm-0", the form that by-label links point
        // to.
        if (mount.source.rfind("/dev/", 0) == 0) {
            char resolved[PATH_MAX];
            if (::realpath(mount.source.c_str(), resolved))
                return BaseName(resolved);
            return BaseName(mount.source);
        }
        return std::string();
    };
    auto removable = [&](const Mount& mount) {
        const std::string entry = sysBlock + mount.device;
        // A partition has no removable file of its own; its disk has. The ".." is taken after the
        // link is followed, so it leads from the partition's folder to the disk's.
        if (ReadTrimmed(entry + "/removable") == "1" || ReadTrimmed(entry + "/../removable") == "1")
            return true;
        // USB hard disks commonly report 0 in sysfs, so the usual mount folders for plugged-in
        // media count as well.
        return IsUnder(mount.mountPoint, "/media") || IsUnder(mount.mountPoint, "/run/media");
    };
    auto label = [&](const Mount& mount) {
        const std::string name = deviceName(mount);
        // Must come before the search: an entry that is no link yields an empty target, which
        // would match an empty name.
        if (name.empty())
            return std::string();
        DIR* dir = ::opendir(byLabel.c_str());
        if (!dir)
            return std::string();
        std::string found;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string link = entry->d_name;
            if (link == "." || link == "..")
                continue;
            // Links are named after labels and point to devices, so the label is found by going
            // through them until one ends in this device's name.
            if (BaseName(LinkTarget(byLabel + link)) == name) {
                found = DecodeHex(link);
                break;
            }
        }
        ::closedir(dir);
        return found;
    };

    std::vector<Mount> mounts = ParseMountInfo(mountInfo);
    // A later mount on the same point hides the earlier one.
    for (size_t i = 0; i < mounts.size(); ++i)
        for (size_t j = i + 1; j < mounts.size(); ++j)
            if (mounts[j].mountPoint == mounts[i].mountPoint) {
                // Emptied rather than erased, so the indexes of both loops stay valid and mount
                // order is kept.
                mounts[i].mountPoint.clear();
                break;
            }

    std::vector<DriveInfo> drives;
    if (!home.empty()) {
        struct stat st {};
        // A given home is listed without looking at the disk; a live one must exist and be a
        // folder.
        if (!live_ || (::stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            drives.push_back({home, DriveKind::Fixed, "[home]", "user-home"});
    }
    std::set<std::pair<std::string, std::string>> seen;
    for (const Mount& mount : mounts) {
        // Tested before the pair goes into seen, so a skipped mount does not use it up and a
        // visible mount of the same source further on is still listed.
        if (mount.mountPoint.empty() || mount.mountPoint == home || !Shown(mount))
            continue;
        // The root is part of the key: two different folders of one device mounted separately are
        // two drives, while the same folder mounted twice is listed at its first place.
        if (!seen.insert({mount.device, mount.root}).second)
            continue;
        DriveInfo drive;
        drive.mountPoint = mount.mountPoint;
        // Settled before the removable test, because optical drives report themselves as removable
        // and would otherwise lose their own kind.
        const bool optical = mount.type == "iso9660" || mount.type == "udf";
        if (IsNetwork(mount.type)) {
            drive.kind = DriveKind::Network;
            // The source names the share, so "//Server/Music" is captioned "//server/music",
            // without brackets.
            drive.caption = LowerCase(mount.source);
            drive.iconName = "folder-remote";
        } else if (!optical && removable(mount)) {
            drive.kind = DriveKind::Removable;
            drive.iconName = "drive-removable-media";
        } else {
            if (optical) {
                drive.kind = DriveKind::Optical;
                drive.iconName = "media-optical";
            } else if (mount.type == "tmpfs" || mount.type == "ramfs") {
                drive.kind = DriveKind::Ram;
                drive.iconName = "drive-harddisk";
            } else {
                drive.kind = DriveKind::Fixed;
                drive.iconName = "drive-harddisk";
            }
            // Shared by optical, RAM and fixed drives: the label "DATA" gives "[data]", and no
            // label gives "[]".
            drive.caption = "[" + LowerCase(label(mount)) + "]";
        }
        drives.push_back(std::move(drive));
    }
    return drives;
}
