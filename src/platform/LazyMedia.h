#pragma once
#include "core/LengthProbe.h"
#include "core/MediaBackend.h"
#include "core/MediaHeaders.h"
#include "core/WaveOut.h"
#include "platform/MediaLoader.h"
#include "platform/PcmBackend.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Stand-ins that the program holds from its start and that reach into the media module only
// when first used, so that building them loads nothing.

// A file whose headers give its length opens without a module, as the real backends open it
// without a stream; Play or Pause hands it over at its position: a plain PCM wave to the
// sound module's player, anything else (or a wave the sound server does not take) to
// GStreamer's backend, which starts loading when such a file is opened; a Play that comes
// before the module does takes effect when it comes, without waiting on the caller's thread.
// Any other file asks for GStreamer, and the open answers once it has come (from the event
// loop).
class LazyMediaBackend final : public MediaBackend {
public:
    LazyMediaBackend(MediaHeaders::FactsOfPath headerFacts, MediaModuleSource media = TheMediaModule(),
                     SoundModuleSource sound = TheSoundModule());
    ~LazyMediaBackend() override;

    bool open(const std::string& path) override;
    void openAsync(const std::string& path, std::function<void(bool opened)> done) override;
    void close() override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(int64_t ms) override;
    int64_t position() const override;
    int64_t length() const override;
    State state() const override;
    void setTitle(const std::string& title) override;
    std::string errorText() const override;

private:
    // The modules' backends, made on first need; nullptr when their module does not load.
    MediaBackend* Real();
    PcmBackend* Pcm();
    MediaHeaders::FactsOfPath FactsForBackends();
    void Forward(MediaBackend& backend);
    // Lets the open file go, wherever it is.
    void Drop();
    // Keeps a file the headers measured; false for any other.
    bool Hold(const std::string& path);
    // An asynchronous open by GStreamer's backend; fails at once without the module.
    void OpenInModule(const std::string& path, std::function<void(bool opened)> done);
    // The held file goes to the backend that plays it, at its position.
    MediaBackend* HandOver();
    // Whether the module that plays the held file is there, so that a hand-over waits for
    // nothing.
    bool ModuleReady() const;
    // A Play or Pause of a held file whose module is still loading: the file is handed over
    // from the event loop once it has come, with the last of the calls made meanwhile.
    void HandOverLater(State action);

    MediaHeaders::FactsOfPath headerFacts_;
    MediaModuleSource media_;
    SoundModuleSource sound_;
    std::unique_ptr<MediaBackend> real_;
    std::unique_ptr<PcmBackend> pcm_;
    MediaBackend* active_ = nullptr;  // the backend that holds the open file
    std::string title_;
    // A file opened from its headers and not handed over yet.
    bool held_ = false;
    bool heldPcm_ = false;  // for the sound module's player
    std::string heldPath_;
    std::optional<MediaHeaders::Facts> heldFacts_;  // of heldPath_, once held
    int64_t heldPosition_ = 0;
    State heldAction_ = State::Stopped;  // asked for while the module loads
    bool handingOver_ = false;
    unsigned generation_ = 0;  // an open still waiting for the module is dropped when it moves
    QObject context_;
};

// The volume reads as silent until the module is there: a first reading asks for it without
// waiting, and onChanged follows once the sound server's volume is watched. Setting a volume
// waits for the module.
class LazyWaveOut final : public WaveOut {
public:
    explicit LazyWaveOut(SoundModuleSource module = TheSoundModule()) : module_(std::move(module)) {}
    uint32_t GetVolume() override;
    int SetVolume(uint32_t word) override;

private:
    WaveOut* Real();
    SoundModuleSource module_;
    std::unique_ptr<WaveOut> real_;
    bool tried_ = false;
    bool asked_ = false;
    QObject context_;
};

// Lengths from the module's probe; the worker that needs it first waits for the load.
class LazyLengthProbe final : public LengthProbe {
public:
    explicit LazyLengthProbe(MediaModuleSource module = TheMediaModule()) : module_(std::move(module)) {}
    std::optional<int64_t> probe(const std::string& path) override;

private:
    MediaModuleSource module_;
    std::once_flag once_;
    std::unique_ptr<LengthProbe> real_;
};
