#pragma once
#include "core/Drives.h"

#include <string>
#include <utility>
#include <vector>

// Drives for editor tests: one fixed drive whose mount point is a test folder.
class FolderDrives : public Drives {
public:
    explicit FolderDrives(std::string folder) : folder_(std::move(folder)) {}

    std::vector<DriveInfo> List() const override
    {
        return {DriveInfo{folder_, DriveKind::Fixed, "[test]", "drive-harddisk"}};
    }

private:
    std::string folder_;
};
