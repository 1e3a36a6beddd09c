/*
 * Feeds mountinfo text and a home folder to LinuxDrives and compares the drives that List()
 * returns, row by row and in order. FakeSystem builds the sysfs and by-label folders in a
 * temporary directory, and its root is handed over as the place to look devices up. The three
 * sources meet in the device: a mount line has its number and node, sysfs has a link for the
 * number, and a label link ends in the node's name. A change to one of them therefore needs the
 * matching change in the others. The last test takes the default constructor and runs on the real
 * machine, so it checks only general properties.
 */
#include "core/Drives.h"
#include "support/TempDir.h"
#include "platform/LinuxDrives.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A sysfs and /dev/disk/by-label of four block devices: sda (fixed, two labels' worth of
// partitions), sdb (a removable stick), sdc (no sysfs entry), sr0 (an optical drive).
class FakeSystem {
public:
    FakeSystem()
    {
        // The first argument is the major:minor field of a line in kMountInfo. No disk is made for
        // 8:33, so /media/usb there has no sysfs entry to consult and must still come out as
        // removable.
        Disk("8:1", "sda", "sda1", "0");
        Disk("8:17", "sdb", "sdb1", "1");
        Disk("11:0", "sr0", "", "1");
        Disk("8:49", "sdd", "sdd1", "0");
        // The doubled backslash puts the four characters \x20 into the link name, which is how
        // udev writes a space in a label. The expected caption is "[my disk]", so the name has to
        // be decoded as well as lower-cased.
        Label("My\\x20Disk", "sda1");
        Label("STICK", "sdb1");
        Label("DVD_VIDEO", "sr0");
        // These two bytes are a capital A with umlaut in UTF-8. The caption expected for sdd1
        // starts with \xc3\xa4, the small letter, so lower-casing must reach beyond ASCII.
        Label("\xc3\x84PFEL", "sdd1");
    }

    const std::string& Root() const { return dir.Path(); }

private:
    // The removable flag is written for the whole disk only, as sysfs has it: for sdb1 it lies one
    // folder above the partition. An empty partition means that the file system is on the disk
    // itself, as with sr0, and the link then ends at the disk's own folder.
    void Disk(const std::string& device, const std::string& disk, const std::string& partition,
              const std::string& removable)
    {
        const std::string diskFolder = "sys/devices/pci0/block/" + disk;
        dir.Write(diskFolder + "/removable", removable + "\n");
        const std::string node = partition.empty() ? diskFolder : diskFolder + "/" + partition;
        fs::create_directories(dir.File(node));
        fs::create_directories(dir.File("sys/dev/block"));
        // The target is relative to the folder that holds the link, sys/dev/block, so two steps up
        // lead to sys. For 8:1 the link leads to sys/devices/pci0/block/sda/sda1.
        fs::create_directory_symlink("../../devices/pci0/block/" + disk +
                                         (partition.empty() ? "" : "/" + partition),
                                     dir.File("sys/dev/block/" + device));
    }
    // From dev/disk/by-label the target ../../sda1 means dev/sda1, which is not created in the
    // temporary tree. The links dangle, so a label can be matched only by the link's text.
    void Label(const std::string& name, const std::string& device)
    {
        fs::create_directories(dir.File("dev/disk/by-label"));
        fs::create_symlink("../../" + device, dir.File("dev/disk/by-label/" + name));
    }

    TempDir dir;
};

// Fields are mount id, parent id, device, root inside the file system, mount point, options,
// optional fields, a lone "-", type, source and super options. Some lines carry "shared:N" and
// others do not, so what follows the "-" cannot be found by counting from the left. 8:1 occurs
// three times: /srv/again repeats the root and is dropped, while /srv/data shows the subfolder
// /data and stays. The \040 is the kernel's octal form of a space.
const char* const kMountInfo =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
    "24 28 0:6 / /dev rw,relatime - devtmpfs udev rw,mode=755\n"
    "25 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
    "26 23 0:29 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 28 8:17 / /mnt/stick rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
    "31 28 8:33 / /media/usb rw - vfat /dev/sdc1 rw\n"
    "32 28 11:0 / /mnt/cdrom ro - iso9660 /dev/sr0 ro\n"
    "33 28 0:50 / /net/home rw - nfs4 Server:/Export rw\n"
    "34 28 0:51 / /mnt/share rw - cifs //NAS/Music rw\n"
    "35 28 0:30 / /tmp rw - tmpfs tmpfs rw\n"
    "36 28 0:31 / /run rw - tmpfs tmpfs rw\n"
    "37 36 0:32 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "38 28 8:1 / /srv/again rw - ext4 /dev/sda1 rw\n"
    "39 28 8:1 /data /srv/data rw - ext4 /dev/sda1 rw\n"
    "40 28 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
    "41 22 0:40 / /proc/sys/fs/binfmt_misc rw - binfmt_misc binfmt_misc rw\n"
    "42 28 8:49 / /mnt/My\\040Files rw - ext4 /dev/sdd1 rw\n"
    "43 28 0:60 / /mnt/mem rw - ramfs ramfs rw\n"
    "44 28 0:61 / /mnt/host rw - fuse.sshfs me@Host:/Pub rw\n"
    // Only a prefix in common with /dev, /sys, /media and /run: drives like any other.
    "45 28 0:70 / /devdata rw - ext4 /dev/vdb rw\n"
    "46 28 0:71 / /sysroot rw - ext4 /dev/vdc rw\n"
    "47 28 0:72 / /media2 rw - ext4 /dev/vdd rw\n"
    "48 28 0:73 / /running rw - tmpfs tmpfs rw\n"
    "garbage line\n";

// The table also fixes the captions: a label in brackets, "[]" where a fixed or RAM drive has
// none, the lower-cased source for a network drive, and nothing for a removable one, even though
// sdb1 has the label STICK.
TEST(LinuxDrives, ListsHomeThenRealFileSystemsInMountOrder)
{
    FakeSystem system;
    // The home folder is given with a trailing slash and expected back without it.
    const LinuxDrives drives(kMountInfo, system.Root(), "/home/me/");
    const struct {
        const char* mountPoint;
        DriveKind kind;
        const char* caption;
        const char* iconName;
    } expected[] = {
        {"/home/me", DriveKind::Fixed, "[home]", "user-home"},
        {"/", DriveKind::Fixed, "[my disk]", "drive-harddisk"},
        {"/mnt/stick", DriveKind::Removable, "", "drive-removable-media"},
        {"/media/usb", DriveKind::Removable, "", "drive-removable-media"},
        {"/mnt/cdrom", DriveKind::Optical, "[dvd_video]", "media-optical"},
        {"/net/home", DriveKind::Network, "server:/export", "folder-remote"},
        {"/mnt/share", DriveKind::Network, "//nas/music", "folder-remote"},
        {"/tmp", DriveKind::Ram, "[]", "drive-harddisk"},
        {"/srv/data", DriveKind::Fixed, "[my disk]", "drive-harddisk"},
        {"/mnt/My Files", DriveKind::Fixed, "[\xc3\xa4pfel]", "drive-harddisk"},
        {"/mnt/mem", DriveKind::Ram, "[]", "drive-harddisk"},
        {"/mnt/host", DriveKind::Network, "me@host:/pub", "folder-remote"},
        {"/devdata", DriveKind::Fixed, "[]", "drive-harddisk"},
        {"/sysroot", DriveKind::Fixed, "[]", "drive-harddisk"},
        {"/media2", DriveKind::Fixed, "[]", "drive-harddisk"},
        {"/running", DriveKind::Ram, "[]", "drive-harddisk"},
    };
    const std::vector<DriveInfo> listed = drives.List();
    // This has to be an ASSERT: the loop below indexes both lists with one counter, and a longer
    // result would read past the end of the table.
    ASSERT_EQ(listed.size(), std::size(expected));
    for (size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ(listed[i].mountPoint, expected[i].mountPoint);
        EXPECT_EQ(listed[i].kind, expected[i].kind);
        EXPECT_EQ(listed[i].caption, expected[i].caption);
        EXPECT_EQ(listed[i].iconName, expected[i].iconName);
    }
}

// The root of a container is an overlay with no block device behind it. It still counts as a fixed
// drive, with the empty caption "[]".
TEST(LinuxDrives, ContainerRootAndHomeOnAMountPoint)
{
    FakeSystem system;
    const char* mountInfo =
        "500 400 0:90 / / rw - overlay overlay rw,lowerdir=/a,upperdir=/b\n"
        "501 500 0:91 / /root rw - ext4 /dev/vdb rw\n"
        "502 500 0:92 / /mnt rw - ext4 /dev/vdc rw\n"
        "503 500 0:93 / /mnt rw - xfs /dev/vdd rw\n";
    const std::vector<DriveInfo> listed = LinuxDrives(mountInfo, system.Root(), "/root").List();
    // Four mount lines give three drives: /root is taken up by the home entry, and the two mounts
    // on /mnt become one.
    ASSERT_EQ(listed.size(), 3u);
    // The home folder is listed once, first, even where it is a mount point of its own.
    EXPECT_EQ(listed[0].mountPoint, "/root");
    EXPECT_EQ(listed[0].caption, "[home]");
    EXPECT_EQ(listed[1].mountPoint, "/");
    EXPECT_EQ(listed[1].kind, DriveKind::Fixed);
    EXPECT_EQ(listed[1].caption, "[]");
    // Of two mounts on one point only the later one is visible.
    EXPECT_EQ(listed[2].mountPoint, "/mnt");
    EXPECT_EQ(listed[2].kind, DriveKind::Fixed);
}

// An empty home path gives no home entry, so with no mounts either the list is empty and not one
// nameless row.
TEST(LinuxDrives, WithoutHomeOrMounts)
{
    FakeSystem system;
    EXPECT_TRUE(LinuxDrives("", system.Root(), "").List().empty());
}

TEST(LinuxDrives, RealSystemListsHomeFirst)
{
    const std::vector<DriveInfo> listed = LinuxDrives().List();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0].caption, "[home]");
    for (const DriveInfo& drive : listed) {
        // rfind with position 0 can match only at the start of the string, which makes it a prefix
        // test.
        EXPECT_FALSE(drive.mountPoint.rfind("/proc", 0) == 0) << drive.mountPoint;
        EXPECT_FALSE(drive.mountPoint.rfind("/sys", 0) == 0) << drive.mountPoint;
        EXPECT_TRUE(fs::is_directory(drive.mountPoint)) << drive.mountPoint;
    }
}

} // namespace
