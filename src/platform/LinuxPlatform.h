#pragma once
#include "core/FileTypes.h"
#include "core/HandOff.h"
#include "core/MediaControls.h"
#include "core/Platform.h"
#include "core/TrayIcon.h"
#include "core/WaveOut.h"
#include "platform/LinuxHandOff.h"
#include "platform/ModuleServices.h"
#include "platform/QtTrayIcon.h"
#include "platform/XdgFileTypes.h"

#include <memory>
#include <string>

// The real services of a Linux desktop, owned for the program's run.
class LinuxPlatform {
public:
    // The sinks GStreamer plays into: the desktop's own unless a test names others.
    explicit LinuxPlatform(GstSinks sinks = {});
    ~LinuxPlatform();
    Platform Services();

private:
    GstSinks sinks_;
    std::unique_ptr<Registry> userStore_;
    std::unique_ptr<Registry> machineStore_;
    std::unique_ptr<Drives> drives_;
    std::unique_ptr<HandOff> handOff_ = std::make_unique<LinuxHandOff>();
    std::unique_ptr<TrayIcon> trayIcon_ = std::make_unique<QtTrayIcon>();
    std::unique_ptr<HotKeys> hotKeys_;
    std::unique_ptr<FileTypes> fileTypes_ = std::make_unique<XdgFileTypes>();
    std::unique_ptr<WaveOut> waveOut_ = std::make_unique<LazyWaveOut>();
    std::unique_ptr<MediaSession> mediaSession_;
};

// $XDG_CONFIG_HOME/quinlet/quinlet.reg, by default under ~/.config.
std::string UserStorePath();
