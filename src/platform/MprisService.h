#pragma once
#include "core/MediaControls.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The player on the session bus as an MPRIS2 media player, for the desktop's media controls,
// headset buttons and command-line tools.
class MprisService final : public QObject, public MediaSession {
    Q_OBJECT

public:
    static constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";

    // The bus is connected when the event loop first runs after Publish, and the name is
    // asked for without waiting, so the window does not wait for the bus.
    explicit MprisService(std::function<QDBusConnection()> bus = [] { return QDBusConnection::sessionBus(); });
    ~MprisService() override;

    bool Publish(MediaControls* controls) override;
    void Withdraw() override;
    void StateChanged() override;
    void Seeked(int64_t positionMs) override;

    // The bus name it owns; empty while unpublished or still asked for.
    QString ServiceName() const { return serviceName_; }
    MediaControls* Controls() const { return controls_; }
    // The properties of the player interface that D-Bus shows for a state.
    static QVariantMap Metadata(const MediaState& state);
    static QString TrackId(const MediaState& state);
    static QString PlaybackStatus(const MediaState& state);
    // LoopStatus: Playlist, Track or None; an unknown word gives nothing.
    static QString LoopStatus(RepeatMode mode);
    static std::optional<RepeatMode> RepeatOf(const QString& loopStatus);

private:
    void Register(unsigned generation);
    void RequestName(const QString& name, bool last, unsigned generation);
    void SendChanges();

    std::function<QDBusConnection()> connectBus_;
    std::optional<QDBusConnection> bus_;
    bool registered_ = false;  // the object is on the bus
    unsigned generation_ = 0;  // a Withdraw drops the answers to an earlier Publish
    QString serviceName_;
    MediaControls* controls_ = nullptr;
    MediaState last_;
    bool pending_ = false;
};
