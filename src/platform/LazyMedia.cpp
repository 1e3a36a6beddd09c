/*
 * Answers playback calls from one of two states: while held_ is set, from the held fields, and
 * otherwise from active_, which points into real_ or pcm_. An open first drops the old file, then
 * tries Hold; HandOver later turns a held file into an active one, either directly or from a
 * module's callback. held_ and active_ are not set together, and generation_ lets a waiting
 * callback see that its file has been replaced or closed. The volume and length classes at the end
 * put off making their real object in the same way, but try it just once.
 */
#include "platform/LazyMedia.h"

#include "platform/MediaModule.h"
#include "platform/SoundModule.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace {

// Runs step from the event loop, once the call that asks has returned: a module asked for
// while the window is being built does not load beside the start. Not a turn of the start's
// own: its steps keep their order.
void Later(QObject* context, std::function<void()> step)
{
    // Qt discards the queued call if context is destroyed first. Callers pass their own context_
    // member, so a step that captured this does not run on a destroyed object.
    QMetaObject::invokeMethod(context, std::move(step), Qt::QueuedConnection);
}

} // namespace

LazyMediaBackend::LazyMediaBackend(MediaHeaders::FactsOfPath headerFacts, MediaModuleSource media,
                                   SoundModuleSource sound)
    : headerFacts_(std::move(headerFacts)), media_(std::move(media)), sound_(std::move(sound))
{
}

LazyMediaBackend::~LazyMediaBackend() = default;

// The backends open a held file from the facts the hold read, not from the file again.
MediaHeaders::FactsOfPath LazyMediaBackend::FactsForBackends()
{
    return [this](const std::string& path) -> std::optional<MediaHeaders::Facts> {
        // HandOver clears held_ before it opens the file, so the test is on heldFacts_, which
        // stays set until Drop.
        if (heldFacts_ && path == heldPath_)
            return heldFacts_;
        return headerFacts_ ? headerFacts_(path) : std::nullopt;
    };
}

void LazyMediaBackend::Forward(MediaBackend& backend)
{
    // Brings a new backend up to date with a title set before it existed; setTitle reaches it
    // directly from then on.
    backend.setTitle(title_);
    // onEnded is looked up when playback ends, so a handler assigned after the backend was made is
    // still called.
    backend.onEnded = [this] {
        if (onEnded)
            onEnded();
    };
}

MediaBackend* LazyMediaBackend::Real()
{
    if (real_)
        return real_.get();
    // A failed load is not remembered here: real_ stays empty and the next call asks the module
    // source again.
    const MediaModule* module = media_.now();
    if (!module)
        return nullptr;
    real_ = module->makeMediaBackend(FactsForBackends());
    Forward(*real_);
    return real_.get();
}

PcmBackend* LazyMediaBackend::Pcm()
{
    if (pcm_)
        return pcm_.get();
    const SoundModule* module = sound_.now();
    if (!module || !module->makePcmBackend)
        return nullptr;
    pcm_ = module->makePcmBackend(FactsForBackends());
    Forward(*pcm_);
    // No sound server after all: the wave goes to GStreamer, from where it stands.
    pcm_->onUnreachable = [this] {
        // The report may concern a wave that has since been closed or replaced; then there is
        // nothing to move.
        if (active_ != pcm_.get())
            return;
        // Read before close(), while the player still has the file. A wave that stood at 4200 ms
        // is held again at 4200, and play() makes GStreamer's backend seek there. heldPath_ and
        // heldFacts_ are still those of this file.
        const int64_t at = pcm_->position();
        pcm_->close();
        active_ = nullptr;
        held_ = true;
        heldPcm_ = false;
        heldPosition_ = at;
        heldAction_ = State::Stopped;
        play();
    };
    return pcm_.get();
}

void LazyMediaBackend::Drop()
{
    // The backends themselves are kept for the next file; just the file is closed. Clearing
    // active_ matters to HandOver, which takes a null active_ to mean that no player has accepted
    // the file yet.
    held_ = false;
    heldFacts_.reset();
    heldAction_ = State::Stopped;
    handingOver_ = false;
    if (active_)
        active_->close();
    active_ = nullptr;
}

bool LazyMediaBackend::Hold(const std::string& path)
{
    // With an error code the check returns false for a missing path instead of throwing, so such a
    // path goes on to the real backend.
    std::error_code missing;
    const std::optional<MediaHeaders::Facts> facts =
        headerFacts_ && std::filesystem::is_regular_file(path, missing) ? headerFacts_(path) : std::nullopt;
    if (!facts)
        return false;
    held_ = true;
    heldPath_ = path;
    heldFacts_ = facts;
    heldPosition_ = 0;
    // A sink named by the environment (the tests' fakesink) is GStreamer's.
    const char* sink = std::getenv("QUINLET_AUDIO_SINK");
    // A variable that is set but empty counts as not set.
    heldPcm_ = facts->pcmWave() && !(sink && *sink);
    // GStreamer will play it: it loads now, so that Play finds it ready.
    if (!heldPcm_ && !real_ && !media_.loaded())
        Later(&context_, [this] { media_.whenLoaded(&context_, [](const MediaModule*) {}); });
    return true;
}

MediaBackend* LazyMediaBackend::HandOver()
{
    // A file already handed over needs nothing more, so play() and pause() can call this each
    // time.
    if (!held_)
        return active_;
    held_ = false;
    if (heldPcm_) {
        PcmBackend* pcm = Pcm();
        // If the sound module is absent, its server unreachable or the open refused, active_ stays
        // null and the next block gives the wave to GStreamer's backend.
        if (pcm && pcm->reachable() && pcm->open(heldPath_))
            active_ = pcm;
    }
    if (!active_) {
        MediaBackend* real = Real();
        if (!real)
            return nullptr;
        real->open(heldPath_);  // a failed open leaves it closed, with its reason
        active_ = real;
    }
    // A freshly opened file already stands at 0, so that position needs no seek.
    if (heldPosition_ > 0)
        active_->seek(heldPosition_);
    return active_;
}

bool LazyMediaBackend::ModuleReady() const
{
    return heldPcm_ ? pcm_ || sound_.loaded() : real_ || media_.loaded();
}

void LazyMediaBackend::HandOverLater(State action)
{
    // Set before the early return, so Play followed by Pause during one load leaves a single
    // callback, which pauses.
    heldAction_ = action;
    if (handingOver_)
        return;
    handingOver_ = true;
    const unsigned generation = generation_;
    auto handOver = [this, generation] {
        if (generation != generation_ || !held_)
            return;
        handingOver_ = false;
        const State asked = std::exchange(heldAction_, State::Stopped);
        // stop() or seek() came during the wait. The file stays held at its position and no
        // backend is made for it.
        if (asked == State::Stopped)
            return;
        if (MediaBackend* backend = HandOver())
            asked == State::Playing ? backend->play() : backend->pause();
    };
    if (heldPcm_)
        sound_.whenLoaded(&context_, [handOver](const SoundModule*) { handOver(); });
    else
        media_.whenLoaded(&context_, [handOver](const MediaModule*) { handOver(); });
}

bool LazyMediaBackend::open(const std::string& path)
{
    ++generation_;
    Drop();
    if (Hold(path))
        return true;
    MediaBackend* real = Real();
    active_ = real;
    return real && real->open(path);
}

void LazyMediaBackend::openAsync(const std::string& path, std::function<void(bool opened)> done)
{
    // The new number makes callbacks of earlier opens stale. An open overtaken while it waits for
    // the module ends silently: its done is not called.
    const unsigned generation = ++generation_;
    Drop();
    if (Hold(path)) {
        done(true);
        return;
    }
    if (real_ || media_.loaded()) {
        OpenInModule(path, std::move(done));
        return;
    }
    Later(&context_, [this, generation, path, done = std::move(done)] {
        // Checked here and again after the load, since another open or a close() can come during
        // either wait.
        if (generation != generation_)
            return;
        media_.whenLoaded(&context_, [this, generation, path, done](const MediaModule*) {
            if (generation == generation_)
                OpenInModule(path, done);
        });
    });
}

void LazyMediaBackend::OpenInModule(const std::string& path, std::function<void(bool opened)> done)
{
    MediaBackend* real = Real();
    // Set before the answer comes, so that Drop can close an open still under way.
    active_ = real;
    if (real)
        real->openAsync(path, std::move(done));
    else
        done(false);
}

void LazyMediaBackend::close()
{
    ++generation_;
    Drop();
}

void LazyMediaBackend::play()
{
    if (held_ && !ModuleReady())
        HandOverLater(State::Playing);
    else if (MediaBackend* backend = HandOver())
        backend->play();
}

void LazyMediaBackend::pause()
{
    if (held_ && !ModuleReady())
        HandOverLater(State::Paused);
    else if (MediaBackend* backend = HandOver())
        backend->pause();
}

void LazyMediaBackend::stop()
{
    // Cancels a waiting Play or Pause but keeps the held file and its position.
    if (held_)
        heldAction_ = State::Stopped;
    else if (active_)
        active_->stop();
}

void LazyMediaBackend::seek(int64_t ms)
{
    if (held_) {
        const int64_t length = heldFacts_->lengthMs;
        // With a length of 5000, 7000 becomes 5000 and -20 becomes 0. A length of 0 gives no upper
        // bound, so just the lower one applies.
        heldPosition_ = length > 0 ? std::clamp<int64_t>(ms, 0, length) : std::max<int64_t>(ms, 0);
        heldAction_ = State::Stopped;  // as a seek leaves a playing stream
    } else if (active_) {
        active_->seek(ms);
    }
}

int64_t LazyMediaBackend::position() const
{
    if (held_)
        return heldPosition_;
    return active_ ? active_->position() : 0;
}

int64_t LazyMediaBackend::length() const
{
    // held_ implies that heldFacts_ is set, so it is read without a check.
    if (held_)
        return heldFacts_->lengthMs;
    return active_ ? active_->length() : 0;
}

MediaBackend::State LazyMediaBackend::state() const
{
    // Reads Playing or Paused as soon as that was asked for, even while the module is still
    // loading.
    if (held_)
        return heldAction_;
    return active_ ? active_->state() : State::Closed;
}

void LazyMediaBackend::setTitle(const std::string& title)
{
    title_ = title;
    if (real_)
        real_->setTitle(title);
    if (pcm_)
        pcm_->setTitle(title);
}

std::string LazyMediaBackend::errorText() const
{
    return active_ && !held_ ? active_->errorText() : std::string();
}

WaveOut* LazyWaveOut::Real()
{
    if (!tried_) {
        // Set before the attempt, so a module that fails to load is not asked again and SetVolume
        // keeps returning kNoDriver.
        tried_ = true;
        if (const SoundModule* module = module_.now()) {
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
        // Repeated readings during the load queue one request between them; each gets 0 until the
        // module is there.
        if (!asked_) {
            asked_ = true;
            Later(&context_, [this] {
                module_.whenLoaded(&context_, [this](const SoundModule*) {
                    if (WaveOut* real = Real()) {
                        real->GetVolume();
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
    WaveOut* real = Real();
    return real ? real->SetVolume(word) : kNoDriver;
}

std::optional<int64_t> LazyLengthProbe::probe(const std::string& path)
{
    // Several workers may probe at once: one makes the probe while the others wait, after which
    // real_ no longer changes and can be read without a lock. Without a module each probe gives
    // nullopt.
    std::call_once(once_, [this] {
        if (const MediaModule* module = module_.now())
            real_ = module->makeLengthProbe();
    });
    return real_ ? real_->probe(path) : std::nullopt;
}
