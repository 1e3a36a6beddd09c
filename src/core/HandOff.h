#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The longest path handed over, in bytes; a longer one is cut to this length.
constexpr size_t HandOffPathLimit = 65535;
// The most bytes one hand-off carries: paths past it are left out whole.
constexpr size_t HandOffMessageLimit = 1024 * 1024;

// The meeting point of a second start and the running instance of the same user.
class HandOff {
public:
    virtual ~HandOff() = default;

    // True when an instance of this user runs and takes hand-offs. When none runs, this process
    // keeps the right to listen until Listen or Release, so two first starts at the same moment
    // cannot both listen.
    virtual bool FindRunningInstance() = 0;
    // Hands paths (a playlist, or media files) to the instance found in one message and waits,
    // within a bound, until it has handled them. False when the instance cannot be reached or
    // does not answer.
    virtual bool SendPaths(const std::vector<std::string>& paths) = 0;
    // Asks the instance found to bring its window to the front; failures are silent.
    virtual void RequestForeground() = 0;

    // Takes hand-offs from later starts: onPaths runs for each message (one path from an older
    // sender) before its sender is answered,
    // onForeground for each request to come to the front; both from the event loop.
    // False when the endpoint cannot be set up.
    virtual bool Listen(std::function<void(const std::vector<std::string>& paths)> onPaths,
                        std::function<void()> onForeground) = 0;
    // Stops listening and removes the endpoint; harmless when not listening.
    virtual void Release() = 0;
    // Why the endpoint cannot be used whatever other starts do (its folder is not the user's
    // alone), for the user to read; empty when nothing is known to be wrong.
    virtual std::string Trouble() const { return {}; }
};
