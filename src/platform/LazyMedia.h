#pragma once
#include "core/LengthProbe.h"
#include "core/MediaBackend.h"
#include "core/MediaHeaders.h"
#include "core/WaveOut.h"
#include "platform/MediaLoader.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Stand-ins that the program holds from its start and that reach into the media module only
// when first used, so that building them loads nothing.

// A file whose headers give its length opens without the module, as the real backend opens
// it without a pipeline; Play or Pause hands it to the module's backend. Any other file
// asks for the module, and the open answers once the module has come (from the event loop).
class LazyMediaBackend final : public MediaBackend {
public:
    explicit LazyMediaBackend(MediaHeaders::FactsOfPath headerFacts, MediaModuleSource module = TheMediaModule());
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
    // The module's backend, made on first need; nullptr when the module does not load.
    MediaBackend* Real();
    // An asynchronous open by the module's backend; fails at once without the module.
    void OpenInModule(const std::string& path, std::function<void(bool opened)> done);
    // The file held without the module goes to the module's backend, at its position.
    MediaBackend* HandOver();

    MediaHeaders::FactsOfPath headerFacts_;
    MediaModuleSource module_;
    std::unique_ptr<MediaBackend> real_;
    std::string title_;
    // A file opened from its headers while the module was not there yet.
    bool held_ = false;
    std::string heldPath_;
    int64_t heldLength_ = 0;
    int64_t heldPosition_ = 0;
    unsigned generation_ = 0;  // an open still waiting for the module is dropped when it moves
    QObject context_;
};

// The volume reads as silent until the module is there: a first reading asks for it without
// waiting, and onChanged follows once the sound server's volume is watched. Setting a volume
// waits for the module.
class LazyWaveOut final : public WaveOut {
public:
    explicit LazyWaveOut(MediaModuleSource module = TheMediaModule()) : module_(std::move(module)) {}
    uint32_t GetVolume() override;
    int SetVolume(uint32_t word) override;

private:
    WaveOut* Real();
    MediaModuleSource module_;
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
