#include "platform/LazyMedia.h"

#include "platform/MediaModule.h"

#include <algorithm>
#include <filesystem>

LazyMediaBackend::LazyMediaBackend(MediaHeaders::FactsOfPath headerFacts, MediaModuleSource module)
    : headerFacts_(std::move(headerFacts)), module_(std::move(module))
{
}

LazyMediaBackend::~LazyMediaBackend() = default;

MediaBackend* LazyMediaBackend::Real()
{
    if (real_)
        return real_.get();
    const MediaModule* module = module_.now();
    if (!module)
        return nullptr;
    real_ = module->makeMediaBackend(headerFacts_);
    real_->setTitle(title_);
    real_->onEnded = [this] {
        if (onEnded)
            onEnded();
    };
    return real_.get();
}

MediaBackend* LazyMediaBackend::HandOver()
{
    if (!held_)
        return real_.get();
    held_ = false;
    MediaBackend* real = Real();
    if (!real || !real->open(heldPath_))
        return real;
    if (heldPosition_ > 0)
        real->seek(heldPosition_);
    return real;
}

bool LazyMediaBackend::open(const std::string& path)
{
    ++generation_;
    held_ = false;
    MediaBackend* real = Real();
    return real && real->open(path);
}

void LazyMediaBackend::openAsync(const std::string& path, std::function<void(bool opened)> done)
{
    const unsigned generation = ++generation_;
    held_ = false;
    if (!real_ && !module_.loaded() && headerFacts_) {
        std::error_code missing;
        const std::optional<MediaHeaders::Facts> facts =
            std::filesystem::is_regular_file(path, missing) ? headerFacts_(path) : std::nullopt;
        if (facts) {
            held_ = true;
            heldPath_ = path;
            heldLength_ = facts->lengthMs;
            heldPosition_ = 0;
            done(true);
            return;
        }
    }
    if (real_ || module_.loaded()) {
        OpenInModule(path, std::move(done));
        return;
    }
    module_.whenLoaded(&context_, [this, generation, path, done = std::move(done)](const MediaModule*) {
        if (generation == generation_)
            OpenInModule(path, done);
    });
}

void LazyMediaBackend::OpenInModule(const std::string& path, std::function<void(bool opened)> done)
{
    if (MediaBackend* real = Real())
        real->openAsync(path, std::move(done));
    else
        done(false);
}

void LazyMediaBackend::close()
{
    ++generation_;
    held_ = false;
    if (real_)
        real_->close();
}

void LazyMediaBackend::play()
{
    if (MediaBackend* real = HandOver())
        real->play();
}

void LazyMediaBackend::pause()
{
    if (MediaBackend* real = HandOver())
        real->pause();
}

void LazyMediaBackend::stop()
{
    if (real_ && !held_)
        real_->stop();
}

void LazyMediaBackend::seek(int64_t ms)
{
    if (held_)
        heldPosition_ = heldLength_ > 0 ? std::clamp<int64_t>(ms, 0, heldLength_) : std::max<int64_t>(ms, 0);
    else if (real_)
        real_->seek(ms);
}

int64_t LazyMediaBackend::position() const
{
    if (held_)
        return heldPosition_;
    return real_ ? real_->position() : 0;
}

int64_t LazyMediaBackend::length() const
{
    if (held_)
        return heldLength_;
    return real_ ? real_->length() : 0;
}

MediaBackend::State LazyMediaBackend::state() const
{
    if (held_)
        return State::Stopped;
    return real_ ? real_->state() : State::Closed;
}

void LazyMediaBackend::setTitle(const std::string& title)
{
    title_ = title;
    if (real_)
        real_->setTitle(title);
}

std::string LazyMediaBackend::errorText() const
{
    return real_ && !held_ ? real_->errorText() : std::string();
}

WaveOut* LazyWaveOut::Real()
{
    if (!tried_) {
        tried_ = true;
        if (const MediaModule* module = module_.now()) {
            real_ = module->makeWaveOut();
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
            asked_ = true;
            module_.whenLoaded(&context_, [this](const MediaModule*) {
                if (WaveOut* real = Real()) {
                    real->GetVolume();
                    if (onChanged)
                        onChanged();
                }
            });
        }
        return 0;
    }
    WaveOut* real = Real();
    return real ? real->GetVolume() : 0;
}

int LazyWaveOut::SetVolume(uint32_t word)
{
    WaveOut* real = Real();
    return real ? real->SetVolume(word) : kNoDriver;
}

std::optional<int64_t> LazyLengthProbe::probe(const std::string& path)
{
    std::call_once(once_, [this] {
        if (const MediaModule* module = module_.now())
            real_ = module->makeLengthProbe();
    });
    return real_ ? real_->probe(path) : std::nullopt;
}
