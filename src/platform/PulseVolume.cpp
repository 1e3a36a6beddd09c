/*
 * Shows and sets the volume of the default sink as one word, the left channel in its low 16 bits
 * and the right in its high ones. The first read or write of the volume starts the watch on the
 * shared connection; a ready context is subscribed to and asked for the sink. Its answers pass
 * through VolumeWord into an atomic word, and a change is posted to the GUI thread. SetVolume goes
 * the other way through ChannelVolumes, and while sent volumes are unconfirmed the sink's answers
 * do not touch the word.
 */
#include "platform/PulseVolume.h"

#include "core/Log.h"
#include "core/Turns.h"
#include "platform/PulseConnection.h"

#include <QObject>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/volume.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Scales 0..65535 to 0..norm, rounded to the nearest. With a norm of 65536, 32768 becomes 32769
// and 65535 becomes 65536; the 64-bit product cannot overflow.
uint32_t ToServer(uint32_t channel, uint32_t norm)
{
    return uint32_t((uint64_t(channel) * norm + 32767) / 65535);
}

// Undoes ToServer: with a norm of 65536, 32769 comes back as 32768. A volume above the norm, such
// as 98304, is held at 65535.
uint32_t ToChannel(uint32_t volume, uint32_t norm)
{
    if (norm == 0)
        return 0;
    return uint32_t(std::min<uint64_t>(65535, (uint64_t(volume) * 65535 + norm / 2) / norm));
}

} // namespace

// A single channel gets the rounded mean, so sides of 100 and 201 on the server's scale give 151.
// Otherwise speakers that are neither left nor right follow the louder side.
std::vector<uint32_t> ChannelVolumes(uint32_t word, const std::vector<Speaker>& channels,
                                     uint32_t norm)
{
    const uint32_t left = ToServer(word & 0xFFFF, norm);
    const uint32_t right = ToServer(word >> 16, norm);
    if (channels.size() == 1)
        return {(left + right + 1) / 2};
    std::vector<uint32_t> volumes;
    volumes.reserve(channels.size());
    for (Speaker speaker : channels)
        volumes.push_back(speaker == Speaker::Left    ? left
                          : speaker == Speaker::Right ? right
                                                      : std::max(left, right));
    return volumes;
}

// Takes the loudest channel of each side. A missing side copies the other, and with neither side,
// or with one channel, both take the loudest of all; empty lists give 0.
uint32_t VolumeWord(const std::vector<uint32_t>& volumes, const std::vector<Speaker>& channels,
                    uint32_t norm)
{
    bool haveLeft = false, haveRight = false;
    uint32_t left = 0, right = 0, loudest = 0;
    for (size_t i = 0; i < volumes.size() && i < channels.size(); ++i) {
        loudest = std::max(loudest, volumes[i]);
        if (channels[i] == Speaker::Left) {
            left = std::max(left, volumes[i]);
            haveLeft = true;
        } else if (channels[i] == Speaker::Right) {
            right = std::max(right, volumes[i]);
            haveRight = true;
        }
    }
    if (channels.size() == 1 || (!haveLeft && !haveRight))
        left = right = loudest;
    else if (!haveLeft)
        left = right;
    else if (!haveRight)
        right = left;
    return ToChannel(left, norm) | (ToChannel(right, norm) << 16);
}

namespace {

// Only the front pair counts as left and right; a rear left channel is Other.
std::vector<Speaker> Speakers(const pa_channel_map& map)
{
    std::vector<Speaker> speakers;
    for (unsigned i = 0; i < map.channels; ++i)
        speakers.push_back(map.map[i] == PA_CHANNEL_POSITION_FRONT_LEFT    ? Speaker::Left
                           : map.map[i] == PA_CHANNEL_POSITION_FRONT_RIGHT ? Speaker::Right
                                                                           : Speaker::Other);
    return speakers;
}

// The volume of the default sink on the process's shared connection. The loop thread
// keeps the word current; the GUI thread reads it without a lock and takes the loop's lock
// only to send a new volume.
class PulseVolume final : public WaveOut {
public:
    PulseVolume() = default;
    ~PulseVolume() override;
    PulseVolume(const PulseVolume&) = delete;
    PulseVolume& operator=(const PulseVolume&) = delete;

    uint32_t GetVolume() override
    {
        Start();
        return word_.load(std::memory_order_relaxed);
    }
    int SetVolume(uint32_t word) override;

private:
    void Start();
    // Loop thread, or GUI thread under the lock.
    void ContextChanged();
    void Forget();
    void Keep(pa_operation* op);
    // Keeps the new word and tells the GUI thread when it differs.
    void Store(uint32_t word);
    void QuerySink();
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                        void* self);
    static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void OnSetDone(pa_context* context, int success, void* self);

    PulseConnection& pulse_ = PulseConnection::Shared();
    // GUI thread only.
    bool started_ = false;
    int watch_ = 0;
    std::unique_ptr<QObject> gui_;  // posted change notices die with it

    std::atomic<uint32_t> word_{0};

    // Under the loop's lock.
    pa_context* subscribed_ = nullptr;  // the ready context whose events come here
    std::vector<pa_operation*> ops_;    // sent, each with this as its callback's data
    bool haveSink_ = false;
    uint32_t sinkIndex_ = PA_INVALID_INDEX;
    pa_channel_map map_{};
    bool noVolumeControl_ = false;
    bool querying_ = false;
    bool queryAgain_ = false;
    int pendingSets_ = 0;  // sent volumes the server has not confirmed yet
};

// Unwatching comes first, so that no context change subscribes again after Forget(). Without
// Start() there is nothing to undo.
PulseVolume::~PulseVolume()
{
    if (!started_)
        return;
    pulse_.Unwatch(watch_);
    pulse_.Lock();
    Forget();
    pulse_.Unlock();
}

// gui_ must exist before the watch, since Store() posts through it.
void PulseVolume::Start()
{
    if (started_)
        return;
    started_ = true;
    gui_ = std::make_unique<QObject>();
    watch_ = pulse_.Watch([this] { ContextChanged(); });
    pulse_.Connect();
    pulse_.Lock();
    ContextChanged();  // a connection made before us is ready already
    pulse_.Unlock();
}

// A repeated notice for the context already subscribed changes nothing; a lost or new one first
// drops all that belonged to the old.
void PulseVolume::ContextChanged()
{
    pa_context* context = pulse_.Context();
    const bool ready = context && pa_context_get_state(context) == PA_CONTEXT_READY;
    if (ready && context == subscribed_)
        return;
    Forget();
    if (!ready)
        return;
    subscribed_ = context;
    pa_context_set_subscribe_callback(context, OnEvent, this);
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
    Keep(pa_context_subscribe(context, mask, nullptr, nullptr));
    QuerySink();
}

// Nothing sent on the context calls back into this any more.
void PulseVolume::Forget()
{
    // Cancelling keeps the callbacks from coming, though the server may still carry out the
    // request.
    for (pa_operation* op : ops_) {
        pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    ops_.clear();
    // An older context may be gone, so it is compared and not touched. word_ stays, and the last
    // known volume can still be read.
    if (subscribed_ && subscribed_ == pulse_.Context())
        pa_context_set_subscribe_callback(subscribed_, nullptr, nullptr);
    subscribed_ = nullptr;
    haveSink_ = false;
    querying_ = false;
    queryAgain_ = false;
    pendingSets_ = 0;
}

// Takes over the reference to the operation, and drops those of finished ones so that the list
// does not grow with each request.
void PulseVolume::Keep(pa_operation* op)
{
    if (!op)
        return;
    std::erase_if(ops_, [](pa_operation* kept) {
        if (pa_operation_get_state(kept) == PA_OPERATION_RUNNING)
            return false;
        pa_operation_unref(kept);
        return true;
    });
    ops_.push_back(op);
}

// An equal word posts nothing, so repeated sink events do not wake the GUI thread.
void PulseVolume::Store(uint32_t word)
{
    if (word_.exchange(word, std::memory_order_relaxed) == word)
        return;
    Later(gui_.get(), [this] {
        if (onChanged)
            onChanged();
    });
}

void PulseVolume::OnEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* self)
{
    auto* v = static_cast<PulseVolume*>(self);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    // A server event may name a new default sink; of the sinks only ours matters, or any
    // new one while there is none.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
        (facility == PA_SUBSCRIPTION_EVENT_SINK && (!v->haveSink_ || index == v->sinkIndex_)))
        v->QuerySink();
}

// One query runs at a time: five events during a query lead to a single further one, which sees
// the latest state.
void PulseVolume::QuerySink()
{
    if (!subscribed_)
        return;
    if (querying_) {
        queryAgain_ = true;
        return;
    }
    pa_operation* op = pa_context_get_sink_info_by_name(subscribed_, "@DEFAULT_SINK@", OnSinkInfo, this);
    if (!op)
        return;
    querying_ = true;
    Keep(op);
}

// Called once with the sink and again to close the list, so querying_ is cleared only by the
// closing call. Another sink may have a volume control, so the earlier refusal is forgotten.
void PulseVolume::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self)
{
    auto* v = static_cast<PulseVolume*>(self);
    if (info) {
        if (info->index != v->sinkIndex_)
            v->noVolumeControl_ = false;
        v->haveSink_ = true;
        v->sinkIndex_ = info->index;
        v->map_ = info->channel_map;
        // While our own changes travel, older states would pull the bars back.
        if (v->pendingSets_ == 0) {
            const std::vector<uint32_t> volumes(info->volume.values,
                                                info->volume.values + info->volume.channels);
            v->Store(VolumeWord(volumes, Speakers(info->channel_map), PA_VOLUME_NORM));
        }
        return;
    }
    if (eol < 0)  // no default sink
        v->haveSink_ = false;
    v->querying_ = false;
    if (v->queryAgain_) {
        v->queryAgain_ = false;
        v->QuerySink();
    }
}

// A failed change counts as answered too. After three quick changes just the third answer brings
// the count to 0 and asks for the sink's real volume.
void PulseVolume::OnSetDone(pa_context* context, int success, void* self)
{
    auto* v = static_cast<PulseVolume*>(self);
    if (!success) {
        const int error = pa_context_errno(context);
        if (error == PA_ERR_NOTSUPPORTED || error == PA_ERR_NOTIMPLEMENTED)
            v->noVolumeControl_ = true;
    }
    if (v->pendingSets_ > 0 && --v->pendingSets_ == 0)
        v->QuerySink();
}

// Failures are told apart in order: no ready connection, no sink, no volume control.
int PulseVolume::SetVolume(uint32_t word)
{
    Start();
    pulse_.Lock();
    int result = kNoError;
    if (!subscribed_) {
        result = kNoDriver;
    } else if (!haveSink_) {
        result = kBadDeviceId;
    } else if (noVolumeControl_ || !pa_channel_map_valid(&map_)) {
        result = kNotSupported;
    } else {
        const std::vector<Speaker> speakers = Speakers(map_);
        const std::vector<uint32_t> volumes = ChannelVolumes(word, speakers, PA_VOLUME_NORM);
        pa_cvolume volume;
        pa_cvolume_init(&volume);
        volume.channels = uint8_t(volumes.size());
        std::copy(volumes.begin(), volumes.end(), volume.values);
        pa_operation* op =
            pa_context_set_sink_volume_by_index(subscribed_, sinkIndex_, &volume, OnSetDone, this);
        if (!op) {
            result = kNoDriver;
        } else {
            Keep(op);
            // Holds back OnSinkInfo until OnSetDone. The word is stored directly, without a
            // notice; on a one-channel sink both its halves become the mean.
            ++pendingSets_;
            // What the server will report, so the next tick already shows it.
            word_.store(VolumeWord(volumes, speakers, PA_VOLUME_NORM), std::memory_order_relaxed);
        }
    }
    pulse_.Unlock();
    return result;
}

} // namespace

std::unique_ptr<WaveOut> MakePulseVolume()
{
    return std::make_unique<PulseVolume>();
}
