#pragma once
#include "core/LengthProbe.h"
#include "core/MediaStream.h"
#include "core/TagReader.h"
#include "core/WaveOut.h"
#include "platform/MediaLoader.h"
#include "platform/GstModule.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Stand-ins that the program holds from its start for the services of the two modules; they
// reach into a module only when first used, so that building them loads nothing.

// A way of playing files that lives in a module: made once the module has come. Until then
// it takes the files the caller says it will take, and it is Coming; a request to get ready
// starts the module's load from the event loop, without waiting on the caller's thread.
class ModuleStream final : public MediaStream {
public:
    struct Source {
        std::function<bool()> loaded;
        std::function<std::unique_ptr<MediaStream>()> make;  // nullptr: the module does not load
        std::function<void(QObject* context, std::function<void()> done)> whenLoaded;
        std::function<bool(const StreamFile& file)> takesBefore;
    };
    explicit ModuleStream(Source source) : source_(std::move(source)) {}

    bool Takes(const StreamFile& file) const override;
    Availability Available() override;
    void WhenAvailable(std::function<void()> whenReady) override;
    bool Start(const StreamFile& file, int64_t positionMs, bool paused) override;
    void Prepare(const StreamFile& file, int64_t positionMs) override;
    void Unprepare() override;
    void Pause() override;
    void Resume() override;
    int64_t Position() const override;
    void Stop() override;
    bool Queue(const StreamFile& next) override;
    bool Gapless() const override;
    void DropQueued() override;

private:
    void Make();

    Source source_;
    std::unique_ptr<MediaStream> real_;
    bool tried_ = false;
    bool asked_ = false;
    std::function<void()> whenReady_;
    QObject context_;
};

// The check of a file that lives in a module: a check asked for before the module has come
// is made once it comes (from the event loop); without the module the file does not play.
class ModuleFileCheck final : public FileCheck {
public:
    struct Source {
        std::function<bool()> loaded;
        std::function<std::unique_ptr<FileCheck>()> make;  // nullptr: the module does not load
        std::function<void(QObject* context, std::function<void()> done)> whenLoaded;
    };
    explicit ModuleFileCheck(Source source) : source_(std::move(source)) {}

    void Check(const std::string& path, std::function<void(const Result& result)> done) override;
    void Cancel() override;

private:
    FileCheck* Real();

    Source source_;
    std::unique_ptr<FileCheck> real_;
    bool tried_ = false;
    unsigned generation_ = 0;  // a check that waits for the module is dropped when it moves
    QObject context_;
};

// The wave player of the sound module, GStreamer's stream and check, on the given modules.
// The wave player plays the coded music that the decoders' module opens.
std::unique_ptr<MediaStream> MakeWaveStreamStandIn(PulseModuleSource module,
                                                   DecodeModuleSource decoders = TheDecodeModule());
std::unique_ptr<MediaStream> MakeGstStreamStandIn(GstModuleSource module, GstSinks sinks);
std::unique_ptr<FileCheck> MakeGstCheckStandIn(GstModuleSource module);

// The volume reads as silent until the module is there: a first reading asks for it without
// waiting, and onChanged follows once the sound server's volume is watched. Setting a volume
// waits for the module.
class LazyWaveOut final : public WaveOut {
public:
    explicit LazyWaveOut(PulseModuleSource module = ThePulseModule()) : module_(std::move(module)) {}
    uint32_t GetVolume() override;
    int SetVolume(uint32_t word) override;

private:
    WaveOut* Real();
    PulseModuleSource module_;
    std::unique_ptr<WaveOut> real_;
    bool tried_ = false;
    bool asked_ = false;
    QObject context_;
};

// Lengths from the module's probe; the worker that needs it first waits for the load.
class LazyLengthProbe final : public LengthProbe {
public:
    explicit LazyLengthProbe(GstModuleSource module = TheGstModule()) : module_(std::move(module)) {}
    std::optional<int64_t> probe(const std::string& path) override;

private:
    GstModuleSource module_;
    std::once_flag once_;
    std::unique_ptr<LengthProbe> real_;
};

// Lengths and tags from the TagLib module; the worker that needs it first waits for the load.
// Without the module every file is one the reader does not know.
class LazyTagReader final : public TagReader {
public:
    explicit LazyTagReader(TagModuleSource module = TheTagModule()) : module_(std::move(module)) {}
    std::optional<Read> read(const std::string& path) override;
    std::optional<EmbeddedPicture> picture(const std::string& path) override;

private:
    TagReader* Real();
    TagModuleSource module_;
    std::once_flag once_;
    std::unique_ptr<TagReader> real_;
};
