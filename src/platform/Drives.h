#pragma once
#include <string>
#include <vector>

enum class DriveKind { Removable, Fixed, Optical, Network, Ram };

struct DriveInfo {
    std::string mountPoint;  // no trailing "/" except for "/" itself
    DriveKind kind = DriveKind::Fixed;
    // "[label]" lower-cased for fixed, optical and RAM drives ("[]" without a label), the
    // lower-cased mount source for network drives, empty for removable drives.
    std::string caption;
    std::string iconName;    // an icon-theme name
};

// The drives the directory tree shows under its root.
class Drives {
public:
    virtual ~Drives() = default;
    virtual std::vector<DriveInfo> List() const = 0;
};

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
