#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

// The longest path handed over, in bytes; a longer one is cut to this length.
constexpr size_t HandOffPathLimit = 65535;

// The meeting point of a second start and the running instance of the same user.
class HandOff {
public:
    virtual ~HandOff() = default;

    // True when an instance of this user runs and takes hand-offs. When none runs, this process
    // keeps the right to listen until Listen or Release, so two first starts at the same moment
    // cannot both listen.
    virtual bool FindRunningInstance() = 0;
    // Hands a path to the instance found and waits, within a bound, until it has handled it.
    // False when the instance cannot be reached or does not answer.
    virtual bool SendPath(const std::string& path) = 0;
    // Asks the instance found to bring its window to the front; failures are silent.
    virtual void RequestForeground() = 0;

    // Takes hand-offs from later starts: onPath runs for each path before its sender is answered,
    // onForeground for each request to come to the front; both from the event loop.
    // False when the endpoint cannot be set up.
    virtual bool Listen(std::function<void(const std::string& path)> onPath,
                        std::function<void()> onForeground) = 0;
    // Stops listening and removes the endpoint; harmless when not listening.
    virtual void Release() = 0;
    // Why the endpoint cannot be used whatever other starts do (its folder is not the user's
    // alone), for the user to read; empty when nothing is known to be wrong.
    virtual std::string Trouble() const { return {}; }
};

// A Unix domain socket named after the shared block, "QuinletParamFile", in a folder only the
// user can enter. Peers of another uid are refused on both sides.
class LinuxHandOff final : public HandOff {
public:
    // folder: where the endpoint lives; empty for HandOffFolder(). replyWait bounds a send;
    // idleLimit is how long a sender may stay silent before the listener drops it.
    explicit LinuxHandOff(std::string folder = {},
                          std::chrono::milliseconds replyWait = std::chrono::seconds(30),
                          std::chrono::milliseconds idleLimit = std::chrono::seconds(30));
    ~LinuxHandOff() override;
    LinuxHandOff(const LinuxHandOff&) = delete;
    LinuxHandOff& operator=(const LinuxHandOff&) = delete;

    bool FindRunningInstance() override;
    bool SendPath(const std::string& path) override;
    void RequestForeground() override;
    bool Listen(std::function<void(const std::string& path)> onPath,
                std::function<void()> onForeground) override;
    void Release() override;
    std::string Trouble() const override { return trouble_; }

    const std::string& Folder() const { return folder_; }
    std::string EndpointPath() const { return folder_ + "/QuinletParamFile"; }

private:
    struct Connection;
    bool PrepareFolder();
    bool TakeLock();
    void DropLock();
    // Connects to the endpoint; -1 when nobody listens there or the listener is not this user.
    int Connect();
    void Accept();
    void Serve(QLocalSocket* socket);
    void Drop(QLocalSocket* socket);

    std::string folder_;
    std::string trouble_;  // what is wrong with the folder, from the last PrepareFolder
    std::chrono::milliseconds replyWait_;
    std::chrono::milliseconds idleLimit_;
    int lockFd_ = -1;
    int peerFd_ = -1;             // the connection to the instance found
    bool foreignListener_ = false;  // a live endpoint of another user sits at the path
    bool stuckListener_ = false;    // a live endpoint sits at the path but took no connection
    std::unique_ptr<QLocalServer> server_;
    std::map<QLocalSocket*, std::shared_ptr<Connection>> connections_;
    std::function<void(const std::string&)> onPath_;
    std::function<void()> onForeground_;
};

// $XDG_RUNTIME_DIR/quinlet when the runtime folder is set, else /tmp/quinlet-<uid>.
std::string HandOffFolder();
