#pragma once
#include "core/HandOff.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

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
    bool SendPaths(const std::vector<std::string>& paths) override;
    void RequestForeground() override;
    bool Listen(std::function<void(const std::vector<std::string>& paths)> onPaths,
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
    void Serve(const std::shared_ptr<Connection>& connection);
    void Drop(const std::shared_ptr<Connection>& connection);

    std::string folder_;
    std::string trouble_;  // what is wrong with the folder, from the last PrepareFolder
    std::chrono::milliseconds replyWait_;
    std::chrono::milliseconds idleLimit_;
    int lockFd_ = -1;
    int peerFd_ = -1;             // the connection to the instance found
    bool foreignListener_ = false;  // a live endpoint of another user sits at the path
    bool stuckListener_ = false;    // a live endpoint sits at the path but took no connection
    int listenFd_ = -1;
    dev_t endpointDevice_ = 0;  // the socket file bound, so Release removes only that one
    ino_t endpointInode_ = 0;
    QSocketNotifier* listenNotifier_ = nullptr;
    std::unique_ptr<QTimer> acceptRest_;  // out of descriptors, accepting pauses a while
    std::map<int, std::shared_ptr<Connection>> connections_;  // by descriptor
    std::function<void(const std::vector<std::string>&)> onPaths_;
    std::function<void()> onForeground_;
};

// $XDG_RUNTIME_DIR/quinlet when the runtime folder is set, else /tmp/quinlet-<uid>.
std::string HandOffFolder();
