#pragma once
#include "core/Drives.h"

#include <string>

// The home folder first, as a fixed drive captioned "[home]", then the mounted file
// systems that hold user data, in mount order. Kernel and service file systems, snap
// images, tmpfs under /dev, /run, /sys and /proc, and repeated mounts of the same source
// are left out.
class LinuxDrives : public Drives {
public:
    // Reads /proc/self/mountinfo, /sys and /dev/disk/by-label afresh on every List.
    LinuxDrives();
    // For tests: a fixed mount table; sysfs and /dev/disk/by-label are looked up under
    // rootPrefix; home is the home folder ("" for none).
    LinuxDrives(std::string mountInfo, std::string rootPrefix, std::string home);

    std::vector<DriveInfo> List() const override;

private:
    bool live_ = true;
    std::string mountInfo_;
    std::string rootPrefix_;
    std::string home_;
};
