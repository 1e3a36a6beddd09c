#pragma once
#include "core/MediaControls.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

// The player on the session bus as an MPRIS2 media player, for the desktop's media controls,
// headset buttons and command-line tools.
class MprisService final : public QObject, public MediaSession {
    Q_OBJECT

public:
    static constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";

    explicit MprisService(QDBusConnection bus = QDBusConnection::sessionBus());
    ~MprisService() override;

    bool Publish(MediaControls* controls) override;
    void Withdraw() override;
    void StateChanged() override;
    void Seeked(int64_t positionMs) override;

    // The bus name it owns; empty while unpublished.
    QString ServiceName() const { return serviceName_; }
    MediaControls* Controls() const { return controls_; }
    // The properties of the player interface that D-Bus shows for a state.
    static QVariantMap Metadata(const MediaState& state);
    static QString TrackId(const MediaState& state);
    static QString PlaybackStatus(const MediaState& state);

private:
    void SendChanges();

    QDBusConnection bus_;
    QString serviceName_;
    MediaControls* controls_ = nullptr;
    MediaState last_;
    bool pending_ = false;
};
