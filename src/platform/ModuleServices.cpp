#include "platform/ModuleServices.h"

#include "core/Turns.h"

#include "platform/GstModule.h"
#include "platform/PulseModule.h"
#include "platform/TagModule.h"
#include "platform/DecodeModule.h"
#include "core/Log.h"

#include <utility>


// Before the module has come the answer is a forecast from the file's facts; Start and Prepare ask
// the real stream again.
bool ModuleStream::Takes(const StreamFile& file) const
{
    return real_ ? real_->Takes(file) : source_.takesBefore(file);
}

void ModuleStream::Make()
{
    // Set before the outcome is known, so that a failed make is remembered and Available answers
    // Never instead of trying again.
    tried_ = true;
    real_ = source_.make();
    if (!real_)
        return;
    // Each callback looks up the outer one when it fires, not now, so a handler the caller sets or
    // replaces after the module has come is still reached.
    real_->onEnded = [this] {
        if (onEnded)
            onEnded();
    };
    real_->onFailed = [this](const StreamFailure& failure) {
        if (onFailed)
            onFailed(failure);
    };
    real_->onAdvanced = [this] {
        if (onAdvanced)
            onAdvanced();
    };
    real_->onTags = [this](const MediaTags& tags) {
        if (onTags)
            onTags(tags);
    };
}

MediaStream::Availability ModuleStream::Available()
{
    if (real_)
        return Availability::Ready;
    if (tried_)
        return Availability::Never;
    if (!source_.loaded())
        return Availability::Coming;
    Make();
    return real_ ? Availability::Ready : Availability::Never;
}

void ModuleStream::WhenAvailable(std::function<void()> whenReady)
{
    // The newest callback replaces an older one: two requests before the load ends cause one load
    // and one call, to the second.
    whenReady_ = std::move(whenReady);
    if (asked_)
        return;
    asked_ = true;
    // Asked from the event loop: a request made while the window is being built does not
    // load beside the start.
    Later(&context_, [this] {
        source_.whenLoaded(&context_, [this] {
            // Cleared before the callback runs, and the callback is moved out first, so that it
            // may call WhenAvailable again. It is called whether or not the stream could be made;
            // the caller has to ask Available for the outcome.
            asked_ = false;
            Available();
            if (auto ready = std::exchange(whenReady_, nullptr))
                ready();
        });
    });
}

bool ModuleStream::Start(const StreamFile& file, int64_t positionMs, bool paused)
{
    // Whatever it said before it came, the stream itself decides what it takes.
    return Available() == Availability::Ready && real_->Takes(file) && real_->Start(file, positionMs, paused);
}

void ModuleStream::Prepare(const StreamFile& file, int64_t positionMs)
{
    if (Available() == Availability::Ready && real_->Takes(file))
        real_->Prepare(file, positionMs);
}

void ModuleStream::Unprepare()
{
    if (real_)
        real_->Unprepare();
}

void ModuleStream::Pause()
{
    if (real_)
        real_->Pause();
}

void ModuleStream::Resume()
{
    if (real_)
        real_->Resume();
}

int64_t ModuleStream::Position() const
{
    return real_ ? real_->Position() : 0;
}

void ModuleStream::Stop()
{
    if (real_)
        real_->Stop();
}

bool ModuleStream::Queue(const StreamFile& next)
{
    return real_ && real_->Queue(next);
}

bool ModuleStream::Gapless() const
{
    return real_ && real_->Gapless();
}

void ModuleStream::DropQueued()
{
    if (real_)
        real_->DropQueued();
}

FileCheck* ModuleFileCheck::Real()
{
    if (!tried_ && source_.loaded()) {
        tried_ = true;
        real_ = source_.make();
    }
    return real_.get();
}

void ModuleFileCheck::Check(const std::string& path, std::function<void(const Result& result)> done)
{
    // The number marks this request as the newest. If A is asked for and then B before the module
    // comes, A's number 1 no longer matches 2, and A is dropped without its callback being called.
    const unsigned generation = ++generation_;
    if (tried_ || source_.loaded()) {
        if (FileCheck* real = Real())
            real->Check(path, std::move(done));
        else
            done({false, 0, "the media module cannot be loaded"});
        return;
    }
    Later(&context_, [this, generation, path, done = std::move(done)] {
        if (generation != generation_)
            return;
        // Compared again on arrival, since a newer check or a Cancel may have come during the
        // load; the repeated Check then takes a number of its own.
        source_.whenLoaded(&context_, [this, generation, path, done] {
            if (generation == generation_)
                Check(path, done);
        });
    });
}

void ModuleFileCheck::Cancel()
{
    // Moving the number on also drops a check that still waits for the module, which no real
    // checker knows of yet.
    ++generation_;
    if (real_)
        real_->Cancel();
}

namespace {

// The stand-ins wait for a module's arrival, not for the module itself.
template <typename Module>
std::function<void(QObject*, std::function<void()>)> WhenLoaded(const ModuleSource<Module>& module)
{
    return [whenLoaded = module.whenLoaded](QObject* context, std::function<void()> done) {
        whenLoaded(context, [done = std::move(done)](const Module*) { done(); });
    };
}

}  // namespace

std::unique_ptr<MediaStream> MakeWaveStreamStandIn(PulseModuleSource module, DecodeModuleSource decoders)
{
    OpenDecoder decode = [now = decoders.now](const std::string& path,
                                              MediaHeaders::AudioCodec codec) -> std::unique_ptr<PcmDecoder> {
        const DecodeModule* module = now ? now() : nullptr;
        if (!module)
            return nullptr;
        std::string why;
        std::unique_ptr<PcmDecoder> decoder = module->open(path, codec, why);
        if (!decoder)
            qCWarning(lcMedia) << "a file is not decoded:" << path.c_str() << why.c_str();
        return decoder;
    };
    ModuleStream::Source source;
    source.loaded = module.loaded;
    source.make = [now = module.now, decode = std::move(decode)]() -> std::unique_ptr<MediaStream> {
        const PulseModule* sound = now();
        return sound && sound->makeWaveStream ? sound->makeWaveStream(decode) : nullptr;
    };
    source.whenLoaded = WhenLoaded(module);
    // Plain PCM waves, of those the ones the sound server takes once it is asked, and coded
    // music.
    source.takesBefore = [](const StreamFile& file) { return file.facts && (file.facts->pcmWave() || file.facts->coded); };
    return std::make_unique<ModuleStream>(std::move(source));
}

std::unique_ptr<MediaStream> MakeGstStreamStandIn(GstModuleSource module, GstSinks sinks)
{
    ModuleStream::Source source;
    source.loaded = module.loaded;
    source.make = [now = module.now, sinks = std::move(sinks)]() -> std::unique_ptr<MediaStream> {
        const GstModule* media = now();
        return media && media->makeStream ? media->makeStream(sinks) : nullptr;
    };
    source.whenLoaded = WhenLoaded(module);
    source.takesBefore = [](const StreamFile&) { return true; };
    return std::make_unique<ModuleStream>(std::move(source));
}

std::unique_ptr<FileCheck> MakeGstCheckStandIn(GstModuleSource module)
{
    ModuleFileCheck::Source source;
    source.loaded = module.loaded;
    source.make = [now = module.now]() -> std::unique_ptr<FileCheck> {
        const GstModule* media = now();
        return media && media->makeFileCheck ? media->makeFileCheck() : nullptr;
    };
    source.whenLoaded = WhenLoaded(module);
    return std::make_unique<ModuleFileCheck>(std::move(source));
}

WaveOut* LazyWaveOut::Real()
{
    if (!tried_) {
        tried_ = true;
        if (const PulseModule* module = module_.now()) {
            real_ = module->makeVolume();
            real_->onChanged = [this] {
                if (onChanged)
                    onChanged();
            };
        }
    }
    return real_.get();
}

uint32_t LazyWaveOut::GetVolume()
{
    if (!tried_ && !module_.loaded()) {
        if (!asked_) {
            // Not cleared again, so a display that polls the volume asks for the load once.
            asked_ = true;
            Later(&context_, [this] {
                module_.whenLoaded(&context_, [this](const PulseModule*) {
                    if (WaveOut* real = Real()) {
                        real->GetVolume();
                        // Tells the caller to read again, since its earlier reading got 0 for want
                        // of a module.
                        if (onChanged)
                            onChanged();
                    }
                });
            });
        }
        return 0;
    }
    WaveOut* real = Real();
    return real ? real->GetVolume() : 0;
}

int LazyWaveOut::SetVolume(uint32_t word)
{
    // Unlike GetVolume this does not test loaded() first, so a volume set early is applied rather
    // than lost; kNoDriver means that no volume control could be made.
    WaveOut* real = Real();
    return real ? real->SetVolume(word) : kNoDriver;
}

std::optional<int64_t> LazyLengthProbe::probe(const std::string& path)
{
    // Workers that arrive together wait here until the first has finished loading, so real_ is
    // settled when they read it. A failed load is not repeated.
    std::call_once(once_, [this] {
        if (const GstModule* module = module_.now())
            real_ = module->makeLengthProbe();
    });
    return real_ ? real_->probe(path) : std::nullopt;
}

TagReader* LazyTagReader::Real()
{
    // read and picture share this flag, so whichever comes first loads the module for both.
    std::call_once(once_, [this] {
        if (const TagModule* module = module_.now())
            real_ = module->makeTagReader();
    });
    return real_.get();
}

std::optional<TagReader::Read> LazyTagReader::read(const std::string& path)
{
    TagReader* real = Real();
    return real ? real->read(path) : std::nullopt;
}

std::optional<EmbeddedPicture> LazyTagReader::picture(const std::string& path)
{
    TagReader* real = Real();
    return real ? real->picture(path) : std::nullopt;
}
