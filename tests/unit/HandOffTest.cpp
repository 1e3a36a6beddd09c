// The hand-off endpoint on real sockets in a private temporary folder.
#include "core/HandOff.h"

#include "support/CoreApplication.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"
#include "platform/LinuxHandOff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class HandOffTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The listener's sockets run on the event loop.
        EnsureCoreApplication();
    }

    // Runs the event loop until the condition holds or 10 s are up.
    static bool RunUntil(const std::function<bool()>& condition)
    {
        return ::RunUntil(condition, 10000);
    }

    // Runs work on another thread, as a second process would, while this one serves.
    template <class F>
    static auto Beside(F work)
    {
        auto result = std::async(std::launch::async, std::move(work));
        EXPECT_TRUE(RunUntil([&] { return result.wait_for(0ms) == std::future_status::ready; }))
            << "the other side did not finish";
        return result.get();
    }

    // Starts listening and records what arrives.
    bool Listen(LinuxHandOff& handOff)
    {
        return handOff.Listen(
            [this](const std::vector<std::string>& paths) {
                messages.push_back(paths);
                received.insert(received.end(), paths.begin(), paths.end());
                handled = true;
            },
            [this] { ++foregroundRequests; });
    }

    std::string Folder() const { return dir.File("quinlet"); }

    TempDir dir;
    std::vector<std::string> received;             // every path, in order
    std::vector<std::vector<std::string>> messages;  // the paths of each message
    std::atomic<bool> handled = false;
    int foregroundRequests = 0;
};

// The second side's view: found, the path handed over and whether it was handled before the
// answer came.
struct SecondStart {
    bool found = false;
    bool sent = false;
    bool handledBeforeAnswer = false;
};

SecondStart HandOver(const std::string& folder, const std::string& path,
                     const std::atomic<bool>& handled)
{
    LinuxHandOff second(folder);
    SecondStart start;
    start.found = second.FindRunningInstance();
    if (start.found) {
        start.sent = second.SendPaths({path});
        start.handledBeforeAnswer = handled;
        second.RequestForeground();
    }
    return start;
}

// A socket file with nobody behind it, as a killed instance leaves it.
void LeaveStaleSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// A listener of our own at the path that never accepts; -1 when it cannot listen.
int ListenerThatNeverAccepts(const std::string& path, int backlog)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A raw client: connects, writes bytes and returns the answer's first byte, or nothing when the
// peer closes (nullopt when it did not even connect).
std::optional<std::string> Exchange(const std::string& path, const std::string& bytes)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) {
        ::close(fd);
        return std::string("send failed");
    }
    std::string reply;
    pollfd watch{fd, POLLIN, 0};
    char c = 0;
    if (::poll(&watch, 1, 5000) == 1 && ::recv(fd, &c, 1, 0) == 1)
        reply += c;
    ::close(fd);
    return reply;
}

std::string PathMessage(const std::string& path)
{
    const auto n = uint32_t(path.size());
    return std::string{'P', char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + path;
}

TEST_F(HandOffTest, APathIsHandledBeforeTheSecondStartGetsItsAnswer)
{
    struct Case {
        const char* name;
        std::string path;
        std::string arrives;
    };
    const std::string longPath = "/" + std::string(100000, 'x');
    const Case cases[] = {
        {"plain", "/music/list.qnl", "/music/list.qnl"},
        {"blanks and bytes that are not UTF-8", "/m\xe9sica/my list.qnl", "/m\xe9sica/my list.qnl"},
        {"longer than the limit is cut", longPath, longPath.substr(0, HandOffPathLimit)},
        // The running instance has a working folder of its own.
        {"relative", "lists/my.qnl", std::filesystem::current_path().string() + "/lists/my.qnl"},
        {"empty", "", ""},
    };
    LinuxHandOff first(Folder());
    ASSERT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(Listen(first));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        handled = false;
        const int foregroundBefore = foregroundRequests;
        const SecondStart start = Beside([&] { return HandOver(Folder(), c.path, handled); });
        EXPECT_TRUE(start.found);
        EXPECT_TRUE(start.sent);
        EXPECT_TRUE(start.handledBeforeAnswer);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].size(), c.arrives.size());
        EXPECT_EQ(received[0], c.arrives);
        EXPECT_TRUE(RunUntil([&] { return foregroundRequests == foregroundBefore + 1; }));
    }
}

TEST_F(HandOffTest, SeveralPathsGoInOneMessageInTheirOrder)
{
    LinuxHandOff first(Folder());
    ASSERT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(Listen(first));
    const std::string here = std::filesystem::current_path().string();
    // Each path as long as a path may be: the message limit leaves the last ones out whole.
    const size_t fit = HandOffMessageLimit / (HandOffPathLimit + 1);
    std::vector<std::string> many;
    for (size_t i = 0; i <= fit + 1; ++i)
        many.push_back("/" + std::to_string(i % 10) + std::string(HandOffPathLimit, 'x'));
    std::vector<std::string> arrives;
    for (size_t i = 0; i < fit; ++i)
        arrives.push_back(many[i].substr(0, HandOffPathLimit));
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> arrives;
    };
    const Case cases[] = {
        {"two media files", {"/m/b.mp3", "/m/a.mp3"}, {"/m/b.mp3", "/m/a.mp3"}},
        {"relative ones and a stream",
         {"a.mp3", "http://127.0.0.1:8000/live.mp3", "/m/b.ogg"},
         {here + "/a.mp3", "http://127.0.0.1:8000/live.mp3", "/m/b.ogg"}},
        {"a NUL inside a path ends it", {std::string("/m/a.mp3\0junk", 13), "/m/b.mp3"},
         {"/m/a.mp3", "/m/b.mp3"}},
        {"past the message limit", many, arrives},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const bool sent = Beside([&] {
            LinuxHandOff second(Folder());
            const bool ok = second.FindRunningInstance() && second.SendPaths(c.paths);
            second.RequestForeground();
            return ok;
        });
        EXPECT_TRUE(sent);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].size(), c.arrives.size());
        EXPECT_TRUE(messages[0] == c.arrives);
    }
}

TEST_F(HandOffTest, TheEndpointLivesInAPrivateFolderAndGoesWithRelease)
{
    LinuxHandOff first(Folder());
    ASSERT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(Listen(first));
    struct stat info {};
    ASSERT_EQ(::stat(Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(first.EndpointPath()));

    first.Release();
    EXPECT_FALSE(std::filesystem::exists(first.EndpointPath()));
    EXPECT_FALSE(Beside([&] { return LinuxHandOff(Folder()).FindRunningInstance(); }));
}

TEST_F(HandOffTest, AFileLeftByAKilledInstanceIsNoInstanceAndIsReplaced)
{
    LinuxHandOff probe(Folder());
    ASSERT_FALSE(probe.FindRunningInstance());  // makes the folder
    probe.Release();
    LeaveStaleSocket(probe.EndpointPath());
    ASSERT_TRUE(std::filesystem::is_socket(probe.EndpointPath()));

    LinuxHandOff first(Folder());
    EXPECT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(Listen(first));
    const SecondStart start = Beside([&] { return HandOver(Folder(), "/a.qnl", handled); });
    EXPECT_TRUE(start.found);
    EXPECT_TRUE(start.sent);
    EXPECT_EQ(received, std::vector<std::string>{"/a.qnl"});
}

TEST_F(HandOffTest, OfTwoFirstStartsAtOnceOnlyOneListens)
{
    LinuxHandOff first(Folder());
    ASSERT_FALSE(first.FindRunningInstance());  // holds the right to listen
    std::atomic<bool> done = false;
    auto other = std::async(std::launch::async, [&] {
        const bool found = LinuxHandOff(Folder()).FindRunningInstance();
        done = true;
        return found;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(done) << "the other start checked while the first was between check and listen";
    ASSERT_TRUE(Listen(first));
    ASSERT_TRUE(RunUntil([&] { return bool(done); }));
    EXPECT_TRUE(other.get()) << "the other start did not find the one that listens";
}

TEST_F(HandOffTest, AFolderThatIsNotTheUsersAloneIsRefused)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> make;
        std::string says;
        bool rootOnly = false;
    };
    const std::string elsewhere = dir.File("elsewhere");
    const Case cases[] = {
        {"open to others", [](const std::string& f) { ::mkdir(f.c_str(), 0755); ::chmod(f.c_str(), 0755); },
         "mode 0755"},
        {"a link to a private folder",
         [&](const std::string& f) {
             ::mkdir(elsewhere.c_str(), 0700);
             ::symlink(elsewhere.c_str(), f.c_str());
         },
         "not a folder"},
        {"a file", [](const std::string& f) { std::ofstream(f) << "x"; }, "not a folder"},
        {"owned by another user",
         [](const std::string& f) {
             ::mkdir(f.c_str(), 0700);
             ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
         },
         "uid 65534",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && ::geteuid() != 0)
            continue;
        const std::string folder = dir.File(std::string("case-") + c.name);
        c.make(folder);
        LinuxHandOff handOff(folder);
        EXPECT_FALSE(handOff.FindRunningInstance());
        EXPECT_FALSE(Listen(handOff));
        EXPECT_FALSE(std::filesystem::exists(handOff.EndpointPath()));
        // What is wrong, for the user: the folder and what makes it unfit.
        EXPECT_NE(handOff.Trouble().find(folder), std::string::npos) << handOff.Trouble();
        EXPECT_NE(handOff.Trouble().find(c.says), std::string::npos) << handOff.Trouble();
    }
    // A folder of the user's own has no trouble.
    LinuxHandOff fine(Folder());
    EXPECT_FALSE(fine.FindRunningInstance());
    EXPECT_TRUE(Listen(fine));
    EXPECT_EQ(fine.Trouble(), "");
}

TEST_F(HandOffTest, MalformedOrOversizedMessagesAreCutOffUnhandled)
{
    LinuxHandOff first(Folder());
    ASSERT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(Listen(first));
    const uint32_t tooLong = HandOffMessageLimit + 1;
    const std::string oversized{'P', char(tooLong >> 24), char(tooLong >> 16), char(tooLong >> 8),
                                char(tooLong)};
    // The declared size alone refuses the message: the listener reads no more of it.
    for (const std::string& bytes : {std::string("Xjunk"), oversized + std::string(4096, 'a')}) {
        const auto reply = Beside([&] { return Exchange(first.EndpointPath(), bytes); });
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(*reply, "");  // closed without an answer
    }
    EXPECT_TRUE(received.empty());
    // The endpoint still serves well-formed messages.
    EXPECT_EQ(Beside([&] { return Exchange(first.EndpointPath(), PathMessage("/ok.qnl")); }), "D");
    EXPECT_EQ(received, std::vector<std::string>{"/ok.qnl"});
}

// A raw client connected to the endpoint; -1 when it cannot connect.
int ConnectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the peer closes or 5 s pass; the bytes, and whether it closed.
std::pair<std::string, bool> ReadUntilClosed(int fd)
{
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, 50) != 1)
            continue;
        char chunk[256];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return {bytes, true};
        bytes.append(chunk, size_t(n));
    }
    return {bytes, false};
}

TEST_F(HandOffTest, AFloodOfForegroundRequestsRaisesOnceAndTheListenerGoesOn)
{
    LinuxHandOff first(Folder());
    ASSERT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(Listen(first));
    const auto closed = Beside([&] {
        const int fd = ConnectTo(first.EndpointPath());
        if (fd < 0)
            return false;
        const std::string flood(100000, 'F');
        ::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL);
        const bool gone = ReadUntilClosed(fd).second;
        ::close(fd);
        return gone;
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(RunUntil([&] { return foregroundRequests > 0; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(foregroundRequests, 1);
    EXPECT_EQ(Beside([&] { return Exchange(first.EndpointPath(), PathMessage("/ok.qnl")); }), "D");
}

TEST_F(HandOffTest, MessagesThatComeTogetherAreServedOnePerTurnOfTheEventLoop)
{
    LinuxHandOff first(Folder());
    ASSERT_FALSE(first.FindRunningInstance());
    int turns = 0;
    std::vector<int> turnAtPath;
    ASSERT_TRUE(first.Listen(
        [&](const std::vector<std::string>& paths) {
            received.insert(received.end(), paths.begin(), paths.end());
            turnAtPath.push_back(turns);
            QTimer::singleShot(0, [&] { ++turns; });
        },
        [] {}));
    const int count = 20;
    const auto replies = Beside([&] {
        const int fd = ConnectTo(first.EndpointPath());
        if (fd < 0)
            return std::string("no connection");
        std::string burst;
        for (int i = 0; i < count; ++i)
            burst += PathMessage("/list" + std::to_string(i) + ".qnl");
        ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL);
        std::string got;
        while (got.size() < size_t(count)) {
            pollfd watch{fd, POLLIN, 0};
            char c = 0;
            if (::poll(&watch, 1, 5000) != 1 || ::recv(fd, &c, 1, 0) != 1)
                break;
            got += c;
        }
        ::close(fd);
        return got;
    });
    EXPECT_EQ(replies, std::string(count, 'D'));
    ASSERT_EQ(received.size(), size_t(count));
    EXPECT_EQ(received.back(), "/list19.qnl");
    for (size_t i = 1; i < turnAtPath.size(); ++i)
        EXPECT_GT(turnAtPath[i], turnAtPath[i - 1]) << "message " << i;
}

TEST_F(HandOffTest, AConnectionThatFallsSilentIsDropped)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"nothing at all", ""},
        {"half a header", std::string("P\0", 2)},
        {"half a path", PathMessage("/cut.qnl").substr(0, 8)},
    };
    LinuxHandOff first(Folder(), 30s, 200ms);
    ASSERT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(Listen(first));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto closed = Beside([&] {
            const int fd = ConnectTo(first.EndpointPath());
            if (fd < 0)
                return false;
            ::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
            const auto [bytes, gone] = ReadUntilClosed(fd);
            ::close(fd);
            return gone && bytes.empty();
        });
        EXPECT_TRUE(closed);
    }
    EXPECT_TRUE(received.empty());
    // A sender that keeps talking is served as before.
    const SecondStart start = Beside([&] { return HandOver(Folder(), "/a.qnl", handled); });
    EXPECT_TRUE(start.sent);
    EXPECT_EQ(received, std::vector<std::string>{"/a.qnl"});
}

TEST_F(HandOffTest, ASenderThatLeavesBeforeItsAnswerDoesNotHurtTheListener)
{
    LinuxHandOff first(Folder());
    ASSERT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(Listen(first));
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", first.EndpointPath().c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string message = PathMessage("/left.qnl");
        ASSERT_EQ(::send(fd, message.data(), message.size(), 0), ssize_t(message.size()));
        ::close(fd);
    }
    ASSERT_TRUE(RunUntil([&] { return received.size() == 1; }));  // the answer meets a closed socket
    EXPECT_EQ(Beside([&] { return Exchange(first.EndpointPath(), PathMessage("/next.qnl")); }), "D");
    EXPECT_EQ(received, (std::vector<std::string>{"/left.qnl", "/next.qnl"}));
}

// The descriptors this process holds open.
size_t OpenDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST_F(HandOffTest, SendersThatCloseAtOnceAreLetGoAndLeaveNoDescriptorBehind)
{
    const struct {
        const char* name;
        std::string bytes;
        bool handled;
    } cases[] = {
        {"nothing at all", "", false},
        {"half a header", std::string("P\0", 2), false},
        {"half a path", PathMessage("/cut.qnl").substr(0, 8), false},
        {"a whole path", PathMessage("/whole.qnl"), true},
    };
    LinuxHandOff first(Folder());
    ASSERT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(Listen(first));
    const int senders = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        const size_t before = OpenDescriptors();
        const bool connected = Beside([&] {
            for (int i = 0; i < senders; ++i) {
                const int fd = ConnectTo(first.EndpointPath());
                if (fd < 0)
                    return false;
                ::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
                ::close(fd);
            }
            return true;
        });
        ASSERT_TRUE(connected);
        // Within the idle limit of 30 s: the listener notices each close by itself.
        EXPECT_TRUE(RunUntil([&] {
            return OpenDescriptors() <= before && received.size() == (c.handled ? senders : 0u);
        })) << OpenDescriptors() << " descriptors open, " << before << " before; "
            << received.size() << " paths handled";
        EXPECT_EQ(received.size(), c.handled ? size_t(senders) : 0u);
    }
    EXPECT_EQ(Beside([&] { return Exchange(first.EndpointPath(), PathMessage("/ok.qnl")); }), "D");
}

TEST_F(HandOffTest, ManySendersAtOnceAreEachServedOnce)
{
    LinuxHandOff first(Folder());
    ASSERT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(Listen(first));
    const int senders = 32;
    const auto replies = Beside([&] {
        std::vector<std::future<std::optional<std::string>>> running;
        for (int i = 0; i < senders; ++i)
            running.push_back(std::async(std::launch::async, [&, i] {
                return Exchange(first.EndpointPath(), PathMessage("/list" + std::to_string(i) + ".qnl"));
            }));
        std::vector<std::optional<std::string>> got;
        for (auto& r : running)
            got.push_back(r.get());
        return got;
    });
    std::vector<std::string> expected;
    for (int i = 0; i < senders; ++i) {
        EXPECT_EQ(replies[size_t(i)], std::optional<std::string>("D")) << "sender " << i;
        expected.push_back("/list" + std::to_string(i) + ".qnl");
    }
    std::sort(expected.begin(), expected.end());
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, expected);
}

TEST_F(HandOffTest, ASenderThatNeverReadsItsAnswersIsLetGo)
{
    LinuxHandOff first(Folder());
    ASSERT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(Listen(first));
    const auto letGo = Beside([&] {
        const int fd = ConnectTo(first.EndpointPath());
        if (fd < 0)
            return false;
        // Far more answers than a socket holds; the sends stop once the listener has let go.
        const std::string message = PathMessage("/a.qnl");
        for (int i = 0; i < 100000; ++i) {
            if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != ssize_t(message.size()))
                break;
        }
        pollfd watch{fd, POLLRDHUP, 0};
        const bool hungUp = ::poll(&watch, 1, 5000) == 1 && (watch.revents & (POLLHUP | POLLRDHUP));
        ::close(fd);
        return hungUp;
    });
    EXPECT_TRUE(letGo);
    EXPECT_FALSE(received.empty());
    EXPECT_EQ(Beside([&] { return Exchange(first.EndpointPath(), PathMessage("/ok.qnl")); }), "D");
}

TEST_F(HandOffTest, AListenerReleasedByItsHandlerAnswersNoMoreAndCanListenAgain)
{
    LinuxHandOff first(Folder());
    ASSERT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(first.Listen(
        [&](const std::vector<std::string>& paths) {
            received.insert(received.end(), paths.begin(), paths.end());
            first.Release();
            // As a box shown by the handler does: the event loop runs before it returns.
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        },
        [] {}));
    // Two messages at once: the second must not be read from the released connection.
    EXPECT_EQ(Beside([&] {
                  return Exchange(first.EndpointPath(), PathMessage("/one.qnl") + PathMessage("/two.qnl"));
              }),
              "");
    EXPECT_EQ(received, std::vector<std::string>{"/one.qnl"});
    EXPECT_FALSE(std::filesystem::exists(first.EndpointPath()));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(received.size(), 1u);

    received.clear();
    ASSERT_TRUE(Listen(first));
    EXPECT_EQ(Beside([&] { return Exchange(first.EndpointPath(), PathMessage("/again.qnl")); }), "D");
    EXPECT_EQ(received, std::vector<std::string>{"/again.qnl"});
}

TEST_F(HandOffTest, AnInstanceThatDoesNotAnswerFailsTheSendWithinItsBound)
{
    LinuxHandOff probe(Folder());
    ASSERT_FALSE(probe.FindRunningInstance());
    probe.Release();
    // A listener that takes connections and never reads them.
    const int fd = ListenerThatNeverAccepts(probe.EndpointPath(), 4);
    ASSERT_GE(fd, 0);

    LinuxHandOff second(Folder(), 300ms);
    ASSERT_TRUE(second.FindRunningInstance());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.SendPaths({"/a.qnl"}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ::close(fd);
}

TEST_F(HandOffTest, AStuckInstanceKeepsItsEndpoint)
{
    LinuxHandOff probe(Folder());
    ASSERT_FALSE(probe.FindRunningInstance());
    probe.Release();
    // A listener that accepts nothing, its backlog filled so that connects wait.
    const int fd = ListenerThatNeverAccepts(probe.EndpointPath(), 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", probe.EndpointPath().c_str());
    struct stat before{};
    ASSERT_EQ(::stat(probe.EndpointPath().c_str(), &before), 0);
    const ino_t inode = before.st_ino;
    std::vector<int> waiting;
    for (int i = 0; i < 16; ++i) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            break;
        }
        waiting.push_back(client);
    }
    ASSERT_LT(waiting.size(), 16u) << "the backlog never filled";

    LinuxHandOff second(Folder(), 300ms);
    EXPECT_FALSE(second.FindRunningInstance());
    EXPECT_FALSE(Listen(second)) << "took over the endpoint of a live instance";
    struct stat info{};
    EXPECT_EQ(::stat(probe.EndpointPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_ino, inode) << "the endpoint was replaced";
    for (const int client : waiting)
        ::close(client);
    ::close(fd);
}

TEST_F(HandOffTest, APeerOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t other = nobody ? nobody->pw_uid : 65534;
    LinuxHandOff first(Folder());
    ASSERT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(Listen(first));
    // Open the way to the socket, so only the check of the peer stands between.
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod(Folder().c_str(), 0711);
    ::chmod(first.EndpointPath().c_str(), 0777);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setuid(other) != 0)
            ::_exit(3);
        const auto reply = Exchange(first.EndpointPath(), PathMessage("/evil.qnl"));
        ::_exit(!reply ? 2 : *reply == "D" ? 1 : 0);
    }
    int status = -1;
    ASSERT_TRUE(RunUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: could not connect, 3: no setuid";
    EXPECT_TRUE(received.empty());
}

// A socket's address holds 107 bytes of path and its NUL: a longer endpoint is refused,
// the longest that fits serves.
TEST_F(HandOffTest, AnEndpointPathTooLongForASocketAddressIsRefused)
{
    const std::string name = "/QuinletParamFile";
    const size_t fits = sizeof(sockaddr_un::sun_path) - 1;
    for (const size_t length : {fits, fits + 1, fits + 2}) {
        SCOPED_TRACE(length);
        const size_t base = dir.Path().size() + 1;
        ASSERT_LT(base + name.size(), length);
        const std::string folder = dir.Path() + "/" + std::string(length - base - name.size(), 'r');
        LinuxHandOff first(folder);
        ASSERT_EQ(first.EndpointPath().size(), length);
        received.clear();
        if (length > fits) {
            EXPECT_FALSE(Listen(first));
            EXPECT_FALSE(LinuxHandOff(folder).FindRunningInstance());
            continue;
        }
        ASSERT_TRUE(Listen(first));
        EXPECT_EQ(Beside([&] { return Exchange(first.EndpointPath(), PathMessage("/fits.qnl")); }), "D");
        EXPECT_EQ(received, std::vector<std::string>{"/fits.qnl"});
    }
}

// A path ends at its first NUL, as the file system would read it.
// A NUL separates the paths of one message, so no received path holds one.
TEST_F(HandOffTest, NoReceivedPathHoldsANul)
{
    LinuxHandOff first(Folder());
    ASSERT_TRUE(Listen(first));
    const std::string withNul("/music/list.qnl\0/etc/passwd", 27);
    EXPECT_EQ(Beside([&] { return Exchange(first.EndpointPath(), PathMessage(withNul)); }), "D");
    EXPECT_EQ(received, (std::vector<std::string>{"/music/list.qnl", "/etc/passwd"}));
    for (const std::string& path : received)
        EXPECT_EQ(path.find('\0'), std::string::npos);
}

TEST(HandOffFolderTest, TheRuntimeFolderIsPreferredElseAFolderNamedWithTheUid)
{
    TempDir runtime;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
    const std::string uidFolder = "/tmp/quinlet-" + std::to_string(::geteuid());
    const struct {
        std::optional<std::string> value;
        std::string folder;
    } cases[] = {
        {runtime.Path(), runtime.Path() + "/quinlet"},
        {std::nullopt, uidFolder},
        {"relative/run", uidFolder},
        {runtime.File("missing"), uidFolder},
    };
    for (const auto& c : cases) {
        if (c.value)
            ::setenv("XDG_RUNTIME_DIR", c.value->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(HandOffFolder(), c.folder) << c.value.value_or("(unset)");
    }
    if (restore)
        ::setenv("XDG_RUNTIME_DIR", restore->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
