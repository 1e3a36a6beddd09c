#include "platform/LinuxPlatform.h"

#include "core/Drives.h"
#include "platform/GstMediaBackend.h"
#include "platform/FileHeadTail.h"
#include "platform/GstLengthProbe.h"
#include "platform/HeaderLength.h"
#include "core/LengthCache.h"
#include "core/LengthProber.h"
#include "core/HotKeys.h"
#include "core/Registry.h"
#include "platform/LinuxDrives.h"
#include "platform/X11HotKeys.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

std::string UserStorePath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : "/tmp";
        }
        folder = std::string(home) + "/.config";
    }
    return folder + "/quinlet/quinlet.reg";
}

LinuxPlatform::LinuxPlatform()
    : userStore_(std::make_unique<Registry>(UserStorePath())),
      machineStore_(std::make_unique<Registry>("/etc/quinlet/quinlet.reg", true)),
      drives_(std::make_unique<LinuxDrives>()),
      hotKeys_(std::make_unique<X11HotKeys>())
{
}

LinuxPlatform::~LinuxPlatform() = default;

Platform LinuxPlatform::Services()
{
    Platform platform;
    platform.makeMediaBackend = [] { return MakeGstMediaBackend(HeaderLength); };
    platform.makeLengthProber = [] {
        auto prober = std::make_unique<LengthProber>(ReadHeadTail, std::make_shared<GstLengthProbe>());
        auto cache = std::make_shared<LengthCache>();
        cache->Load();
        prober->setCache(std::move(cache));
        return prober;
    };
    platform.userStore = userStore_.get();
    platform.machineStore = machineStore_.get();
    platform.drives = drives_.get();
    platform.handOff = handOff_.get();
    platform.trayIcon = trayIcon_.get();
    platform.hotKeys = hotKeys_.get();
    platform.fileTypes = fileTypes_.get();
    platform.waveOut = waveOut_.get();
    return platform;
}
