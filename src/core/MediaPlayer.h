#pragma once
#include "core/MediaStream.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

enum TMPDeviceTypes {
    dtAutoSelect, dtAVIVideo, dtCDAudio, dtDAT, dtDigitalVideo, dtMMMovie, dtOther,
    dtOverlay, dtScanner, dtSequencer, dtVCR, dtVideodisc, dtWaveAudio
};

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

// Bit numbers of the enabled set.
enum TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack };
using TButtonSet = unsigned;
constexpr TButtonSet Bit(TMPBtnType b) { return 1u << b; }

// The device verbs the player is written against, and the one transport under them: it
// keeps everything about the open file (its header facts and length, the position, the state
// asked for, a seek while stopped or paused, the wait for a stream that is still loading or
// for a sound output that went away, the end, the entry that follows). The streams below it
// only stream. Errors are raised as EQuinletError, as the device would report them.
class MediaPlayer {
public:
    explicit MediaPlayer(MediaOutputs outputs);
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    std::string FileName;
    // The caption the sound server's list and a video window show; empty for the file's name.
    std::string Title;
    TMPDeviceTypes DeviceType = dtAutoSelect;
    TButtonSet EnabledButtons = 0;

    // Closes first if open; any failure raises an error and leaves the device closed.
    void Open();
    // The same without waiting for the file: done runs once the outcome is known (at once,
    // or later from the event loop) with an empty text, or with the error Open would raise.
    // A named device type fails at once by raising, as in Open. A Close or another open
    // before done runs drops it.
    void OpenAsync(std::function<void(const std::string& error)> done);
    void Close();
    void Play();
    // Stops playing and keeps the position.
    void Stop();
    void PauseOnly();
    int32_t Position() const;
    // Moves the position, within the file; a playing or paused device stands stopped there.
    void SetPosition(int32_t ms);
    int32_t Length() const;
    int32_t Start() const;
    TMPModes Mode() const;
    void SetTimeFormatMilliseconds();
    bool IsOpen() const { return open_; }
    // Runs from the event loop when a playing file has ended by itself.
    void SetOnEnded(std::function<void()> onEnded);
    // Runs from the event loop when a playing file cannot go on: its sound output stayed
    // away past kOutputWaitMs, or no way of playing could start it. The device is closed.
    void SetOnFailed(std::function<void()> onFailed);
    // Runs from the event loop when the sound output of a playing file went away, and when
    // the file plays again once it is back.
    void SetOnOutputChanged(std::function<void()> onOutputChanged);
    // A playing file whose output went away: nothing is heard and the clock stands.
    bool OutputLost() const { return waiting_ == Waiting::Output; }
    // The entry after the open one, as the list's moves would reach it, with its caption:
    // where the way that plays the open file can, it follows without a gap. Empty for none.
    void SetNextFile(const std::string& path, const std::string& title = {});
    const std::string& NextFile() const { return next_.path; }
    // Runs from the event loop when the next file is heard in place of the open one, which it
    // now is (FileName, Title, Length and Position are the new file's).
    void SetOnAdvanced(std::function<void()> onAdvanced);
    // Runs from the event loop when the open stream (a radio) names what it sends now.
    void SetOnStreamTags(std::function<void(const MediaTags& tags)> onTags);
    // The ReplayGain that the files opened from now on play with.
    void SetGain(StreamFile::Gain gain) { gain_ = gain; }

    // A stream whose output went away is started again this often, until it plays or the wait
    // ends.
    static constexpr int kOutputRetryMs = 1000;
    static constexpr int kOutputWaitMs = 20000;
    void SetOutputWait(int retryMs, int waitMs);

private:
    enum class Target { Stopped, Playing, Paused };
    enum class Waiting { None, Stream, Output };

    void RequireOpen() const;
    void RequireAutoSelect() const;
    std::string FailureText(std::string why) const;
    // Opens from the headers, or a stream URL with its length unknown; false when the headers
    // do not settle the file.
    bool OpenFromFacts(std::string& error);
    // Asks the stream that will play the open file to ready it at position_, so that Play
    // only lets it go; from the event loop, so that a run of seeks readies the last one.
    void PrepareLater();
    void Prepare();
    void DropPrepared();
    // Starts the open file at position_ in the first way that takes it and can start now.
    void StartStream();
    void DropStream();
    void StreamEnded(MediaStream* stream);
    void StreamFailed(MediaStream* stream, const StreamFailure& failure);
    void RetryOutput();
    // Hands the next file to the stream that plays, once its length is known.
    void QueueNext();
    void StreamAdvanced(MediaStream* stream);
    void Fail();

    MediaOutputs outputs_;
    QObject context_;  // deferred work dies with the transport
    QTimer retry_;
    bool open_ = false;
    bool pending_ = false;  // an asynchronous open waits for the check
    unsigned opening_ = 0;  // counts opens, so that a dropped one's answer is ignored
    unsigned starting_ = 0; // counts starts, so that a stream that came late is not started twice

    StreamFile file_;
    Target target_ = Target::Stopped;
    mutable int64_t position_ = 0;  // while no stream plays, and the last one heard
    MediaStream* stream_ = nullptr;
    MediaStream* prepared_ = nullptr;  // the way that holds the open file readied
    std::string preparedPath_;
    // What the check found of the readied file: an open of it again needs no second check.
    std::optional<FileCheck::Result> checked_;
    bool preparing_ = false;           // a Prepare waits for its turn
    Waiting waiting_ = Waiting::None;
    MediaStream* lostStream_ = nullptr;  // the way that played when the output went away
    int64_t outputLostMs_ = 0;  // how long the output has been away
    int outputWaitMs_ = kOutputWaitMs;
    StreamFile::Gain gain_ = StreamFile::Gain::Track;
    StreamFile next_;           // the file that follows
    bool nextQueued_ = false;   // the stream plays it after the open one
    unsigned queueing_ = 0;     // so that a dropped check of the next file is ignored

    std::function<void()> onEnded_;
    std::function<void()> onFailed_;
    std::function<void()> onOutputChanged_;
    std::function<void()> onAdvanced_;
    std::function<void(const MediaTags&)> onStreamTags_;
};
