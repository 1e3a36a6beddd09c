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

