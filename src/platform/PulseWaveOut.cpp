/*
 * Keeps the default sink's volume as one word, left in the low 16 bits and right in the high ones,
 * over a loop thread and connection of its own. The first use starts both; once the context is
 * ready, the sink's changes are subscribed to and its volume is asked for, and the answers update
 * the atomic word. SetVolume sends the channels' volumes under the loop's lock and counts them
 * until they are confirmed. A lost connection arms a timer that connects anew, while the last word
 * stays readable.
 */
#include "core/WaveOut.h"
#include "platform/PulseWaveOut.h"
#include "core/Log.h"

#include <QObject>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>

#include <algorithm>
#include <atomic>

namespace {

// Rounds to the nearest step: with a norm of 65536, 49152 becomes 49153. The 64-bit product holds
// for whatever norm is given.
uint32_t ToServer(uint32_t channel, uint32_t norm)
{
    return uint32_t((uint64_t(channel) * norm + 32767) / 65535);
}

// The inverse of ToServer: 49153 of 65536 comes back as 49152. Louder than the norm reads as
// 65535, and a norm of 0 gives 0 instead of a division by it.
uint32_t ToChannel(uint32_t volume, uint32_t norm)
{
    if (norm == 0)
        return 0;
    return uint32_t(std::min<uint64_t>(65535, (uint64_t(volume) * 65535 + norm / 2) / norm));
}

} // namespace

// The low half of the word is the left side. Server volumes of 40000 left and 20000 right give a
// lone channel 30000, and a centre channel beside a pair 40000.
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

// With a norm of 65536, 65536 on the left and 32768 on the right give 0x8000FFFF. Other speakers
// count only when there is no left or right one; a lone side fills both halves.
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

std::vector<Speaker> Speakers(const pa_channel_map& map)
{
    std::vector<Speaker> speakers;
    for (unsigned i = 0; i < map.channels; ++i)
        speakers.push_back(map.map[i] == PA_CHANNEL_POSITION_FRONT_LEFT    ? Speaker::Left
                           : map.map[i] == PA_CHANNEL_POSITION_FRONT_RIGHT ? Speaker::Right
                                                                           : Speaker::Other);
    return speakers;
}

// The loop thread owns the connection; the GUI thread reads the cached word without a lock
// and takes the loop's lock only to send a new volume.
class PulseWaveOut final : public WaveOut {
public:
    PulseWaveOut() = default;
    ~PulseWaveOut() override;
    PulseWaveOut(const PulseWaveOut&) = delete;
    PulseWaveOut& operator=(const PulseWaveOut&) = delete;

    uint32_t GetVolume() override
    {
        Start();
        return word_.load(std::memory_order_relaxed);
    }
    int SetVolume(uint32_t word) override;

    // Between two attempts to reach a server that is gone.
    static constexpr pa_usec_t kRetryUsec = 1000000;

private:
    void Start();
    // Keeps the new word and tells the GUI thread when it differs.
    void Store(uint32_t word);
    void Connect();
    void ScheduleRetry();
    void Disconnect();
    void QuerySink();
    static void OnState(pa_context* context, void* self);
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                        void* self);
    static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void OnSetDone(pa_context* context, int success, void* self);
    static void OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                        void* self);

    // GUI thread only.
    bool started_ = false;
    std::unique_ptr<QObject> gui_;  // posted change notices die with it
    pa_threaded_mainloop* loop_ = nullptr;

    std::atomic<uint32_t> word_{0};

    // Under the loop's lock.
    pa_mainloop_api* api_ = nullptr;
    pa_context* context_ = nullptr;
    // Set while a new attempt is waiting, which keeps a second timer from being armed.
    pa_time_event* retry_ = nullptr;
    bool ready_ = false;
    bool haveSink_ = false;
    uint32_t sinkIndex_ = PA_INVALID_INDEX;
    pa_channel_map map_{};
    // Set when the server answers that it cannot change the volume; cleared when another sink
    // becomes the default.
    bool noVolumeControl_ = false;
    bool querying_ = false;
    bool queryAgain_ = false;
    int pendingSets_ = 0;  // sent volumes the server has not confirmed yet
};

// The timer and the context go under the lock, so no callback runs meanwhile. The lock must be
// given back before the stop, which waits for the loop thread.
PulseWaveOut::~PulseWaveOut()
{
    if (!loop_)
        return;
    pa_threaded_mainloop_lock(loop_);
    if (retry_)
        api_->time_free(retry_);
    retry_ = nullptr;
    Disconnect();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

// started_ is set before the steps that can fail, so a loop that cannot be made or started is not
// tried again: GetVolume then stays at 0 and SetVolume returns kNoDriver.
void PulseWaveOut::Start()
{
    if (started_)
        return;
    started_ = true;
    gui_ = std::make_unique<QObject>();
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        return;
    api_ = pa_threaded_mainloop_get_api(loop_);
    pa_threaded_mainloop_set_name(loop_, "quinlet-volume");
    // The loop thread is not running yet, so this needs no lock.
    Connect();
    if (pa_threaded_mainloop_start(loop_) < 0) {
        Disconnect();
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

void PulseWaveOut::Store(uint32_t word)
{
    if (word_.exchange(word, std::memory_order_relaxed) == word)
        return;
    QMetaObject::invokeMethod(gui_.get(), [this] {
        if (onChanged)
            onChanged();
    }, Qt::QueuedConnection);
}

// Runs at the start and at each retry, and drops the former context first. A failure leads to
// another attempt a second later.
void PulseWaveOut::Connect()
{
    Disconnect();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quinlet");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "quinlet");
    context_ = pa_context_new_with_proplist(api_, "Quinlet", properties);
    pa_proplist_free(properties);
    if (!context_) {
        ScheduleRetry();
        return;
    }
    pa_context_set_state_callback(context_, OnState, this);
    pa_context_set_subscribe_callback(context_, OnEvent, this);
    // Never start a server of our own: the volume belongs to the desktop's.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        ScheduleRetry();
}

// The callbacks are taken away before disconnecting, since that ends the context and OnState would
// take it for a lost connection and arm a retry.
void PulseWaveOut::Disconnect()
{
    ready_ = false;
    haveSink_ = false;
    querying_ = false;
    queryAgain_ = false;
    pendingSets_ = 0;
    if (!context_)
        return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void PulseWaveOut::ScheduleRetry()
{
    ready_ = false;
    haveSink_ = false;
    // One failure can be reported by both Connect() and OnState; the timer already armed serves
    // for both.
    if (retry_)
        return;
    struct timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, kRetryUsec);
    retry_ = api_->time_new(api_, &when, OnRetry, this);
}

void PulseWaveOut::OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                           void* self)
{
    auto* w = static_cast<PulseWaveOut*>(self);
    api->time_free(event);
    // Cleared before connecting, so that a failure there can arm the next timer.
    w->retry_ = nullptr;
    w->Connect();
}

void PulseWaveOut::OnState(pa_context* context, void* self)
{
    auto* w = static_cast<PulseWaveOut*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        w->ready_ = true;
        const auto mask =
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr))
            pa_operation_unref(op);
        // Asked after subscribing, so a change between the two still comes as an event.
        w->QuerySink();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        qCWarning(lcSound) << "sound server connection lost:"
                           << pa_strerror(pa_context_errno(context));
        // The old context goes when the retry makes the next one.
        w->ready_ = false;
        w->haveSink_ = false;
        w->pendingSets_ = 0;
        w->querying_ = false;
        w->ScheduleRetry();
        break;
    default:
        break;
    }
}

void PulseWaveOut::OnEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                           void* self)
{
    auto* w = static_cast<PulseWaveOut*>(self);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    // A server event may name a new default sink; of the sinks only ours matters, or any
    // new one while there is none.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
        (facility == PA_SUBSCRIPTION_EVENT_SINK && (!w->haveSink_ || index == w->sinkIndex_)))
        w->QuerySink();
}

void PulseWaveOut::QuerySink()
{
    if (!ready_)
        return;
    // The running query may have read the sink before the change, so one more is noted; further
    // events add none.
    if (querying_) {
        queryAgain_ = true;
        return;
    }
    pa_operation* op =
        pa_context_get_sink_info_by_name(context_, "@DEFAULT_SINK@", OnSinkInfo, this);
    if (!op)
        return;
    querying_ = true;
    // Giving up the reference does not cancel the query; the answer still comes to OnSinkInfo.
    pa_operation_unref(op);
}

// The sink comes first with info set, then a closing call without it; querying_ lasts until that
// one, where a query noted meanwhile is sent.
void PulseWaveOut::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self)
{
    auto* w = static_cast<PulseWaveOut*>(self);
    if (info) {
        if (info->index != w->sinkIndex_)
            w->noVolumeControl_ = false;
        w->haveSink_ = true;
        w->sinkIndex_ = info->index;
        w->map_ = info->channel_map;
        // While our own changes travel, older states would pull the bars back.
        if (w->pendingSets_ == 0) {
            const std::vector<uint32_t> volumes(info->volume.values,
                                                info->volume.values + info->volume.channels);
            w->Store(VolumeWord(volumes, Speakers(info->channel_map), PA_VOLUME_NORM));
        }
        return;
    }
    if (eol < 0)  // no default sink
        w->haveSink_ = false;
    w->querying_ = false;
    if (w->queryAgain_) {
        w->queryAgain_ = false;
        w->QuerySink();
    }
}

// Failed or not, an answer lowers the count. At 0 a query fetches the real volume, which also
// corrects the word after a failed change.
void PulseWaveOut::OnSetDone(pa_context* context, int success, void* self)
{
    auto* w = static_cast<PulseWaveOut*>(self);
    if (!success) {
        const int error = pa_context_errno(context);
        if (error == PA_ERR_NOTSUPPORTED || error == PA_ERR_NOTIMPLEMENTED)
            w->noVolumeControl_ = true;
    }
    if (w->pendingSets_ > 0 && --w->pendingSets_ == 0)
        w->QuerySink();
}

// Gives kNoDriver without a loop or ready context, kBadDeviceId without a sink and kNotSupported
// without volume control. kNoError means the volume was sent, not that it is applied yet.
int PulseWaveOut::SetVolume(uint32_t word)
{
    Start();
    if (!loop_)
        return kNoDriver;
    pa_threaded_mainloop_lock(loop_);
    int result = kNoError;
    if (!ready_) {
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
        // The valid map checked above keeps the count within the fixed array of values.
        volume.channels = uint8_t(volumes.size());
        std::copy(volumes.begin(), volumes.end(), volume.values);
        pa_operation* op = pa_context_set_sink_volume_by_index(context_, sinkIndex_, &volume,
                                                               OnSetDone, this);
        if (!op) {
            result = kNoDriver;
        } else {
            pa_operation_unref(op);
            // From here until the answer, OnSinkInfo leaves the word alone. The word is stored
            // directly, so onChanged is not called for it.
            ++pendingSets_;
            // What the server will report, so the next tick already shows it.
            word_.store(VolumeWord(volumes, speakers, PA_VOLUME_NORM), std::memory_order_relaxed);
        }
    }
    pa_threaded_mainloop_unlock(loop_);
    return result;
}

} // namespace

std::unique_ptr<WaveOut> MakePulseWaveOut()
{
    return std::make_unique<PulseWaveOut>();
}
