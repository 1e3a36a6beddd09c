#include "platform/LinuxPlatform.h"

#include "core/Drives.h"
#include "platform/CoverArt.h"
#include "platform/FileHeadTail.h"
#include "platform/ModuleServices.h"
#include "core/MediaStream.h"
#include "platform/HeaderFacts.h"
#include "core/LengthCache.h"
#include "core/LengthProber.h"
#include "core/HotKeys.h"
#include "core/Registry.h"
#include "core/Log.h"
#include "platform/LinuxDrives.h"
#include "platform/MprisService.h"
#include "platform/PortalHotKeys.h"
#include "platform/X11HotKeys.h"

#include <QGuiApplication>

#include <cstdlib>
#include <malloc.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// A session with no way to system-wide keys: every key is refused and the window says so.
class NoHotKeys final : public HotKeys {
public:
    bool Register(int, int, int) override { return false; }
    void Unregister(int) override {}
    bool Available() const override { return false; }
};

bool WaylandSession()
{
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type && std::string(type) == "wayland")
        return true;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display && *display && QGuiApplication::platformName() != QLatin1String("xcb");
}

// In a Wayland session X11 grabs see only the keys typed into X11 windows, so the portal
// is the one way there.
std::unique_ptr<HotKeys> MakeHotKeys()
{
    if (!WaylandSession())
        return std::make_unique<X11HotKeys>();
    if (PortalHotKeys::Offered())
        return std::make_unique<PortalHotKeys>();
    qCWarning(lcHotKeys) << "a Wayland session without the portal's global shortcuts";
    return std::make_unique<NoHotKeys>();
}

} // namespace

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

LinuxPlatform::LinuxPlatform(GstSinks sinks)
    : sinks_(std::move(sinks)),
      userStore_(std::make_unique<Registry>(UserStorePath())),
      machineStore_(std::make_unique<Registry>("/etc/quinlet/quinlet.reg", true)),
      drives_(std::make_unique<LinuxDrives>()),
      hotKeys_(MakeHotKeys()),
      mediaSession_(std::make_unique<MprisService>())
{
}

LinuxPlatform::~LinuxPlatform() = default;

Platform LinuxPlatform::Services()
{
    Platform platform;
    // Plain PCM waves go straight to the sound server; every other file, and a wave the
    // server does not take, to GStreamer.
    platform.makeMedia = [sinks = sinks_] {
        MediaOutputs outputs;
        outputs.headerFacts = HeaderFacts;
        outputs.check = MakeGstCheckStandIn(TheGstModule());
        outputs.streams.push_back(MakeWaveStreamStandIn(ThePulseModule()));
        outputs.streams.push_back(MakeGstStreamStandIn(TheGstModule(), sinks));
        return outputs;
    };
    platform.makeLengthProber = [] {
        auto prober = std::make_unique<LengthProber>(ReadHeadTail, std::make_shared<LazyLengthProbe>());
        prober->setTagReader(std::make_shared<LazyTagReader>());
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
    platform.mediaSession = mediaSession_.get();
    platform.coverArt = [reader = std::make_shared<LazyTagReader>()](const std::string& path) {
        return CoverArtUrl(path, *reader, DefaultArtFolder());
    };
    // The measuring threads free what they read in arenas of their own, which glibc keeps.
    platform.releaseFreedMemory = [] { malloc_trim(0); };
    return platform;
}
