// The hand-off endpoint: a Unix domain socket in a private folder.
//
// A sender writes 'P', the length of what follows as four bytes (most significant first) and
// the paths with a NUL between each two (an older sender's one path has none), then waits for the byte 'D', which the listener sends once its handler has run; 'F' asks for
// the front and is a sender's last message. Every message is bounded, so a peer cannot make the
// listener hold more than one message's worth of bytes; the listener serves one message per turn
// of the event loop and drops a sender that stays silent past its idle limit.
#include "core/HandOff.h"
#include "core/StreamUrl.h"
#include "core/Turns.h"
#include "platform/LinuxHandOff.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char PathMessage = 'P';
constexpr char ForegroundMessage = 'F';
constexpr char DoneReply = 'D';
constexpr size_t HeaderSize = 5;
// A start that finds the lock held waits this long for the other start to finish its check.
constexpr auto LockWait = std::chrono::seconds(10);

bool SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// The address of a socket file; nullopt for a path too long for one.
std::optional<sockaddr_un> AddressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool SameUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

}  // namespace

struct LinuxHandOff::Connection {
    int fd = -1;                // -1 once dropped; a queued step finds it so and does nothing
    std::string buffer;         // the one message being read, never more
    bool busy = false;
    bool stepQueued = false;    // the next message waits for the next turn of the event loop
    bool peerClosed = false;
    QSocketNotifier* readable = nullptr;
    QTimer* idle = nullptr;
};

namespace {

// The length a path message declares; its header must be complete.
uint32_t DeclaredSize(const std::string& buffer)
{
    uint32_t size = 0;
    for (size_t i = 1; i < HeaderSize; ++i)
        size = (size << 8) | uint8_t(buffer[i]);
    return size;
}

// True when the buffer begins a message that can never be served.
bool Malformed(const std::string& buffer)
{
    if (buffer.empty() || buffer[0] == ForegroundMessage)
        return false;
    return buffer[0] != PathMessage ||
           (buffer.size() >= HeaderSize && DeclaredSize(buffer) > HandOffMessageLimit);
}

// The bytes still missing from the message that begins the buffer; 0 when it is complete or
// malformed.
size_t Missing(const std::string& buffer)
{
    if (buffer.empty())
        return 1;
    if (buffer[0] == ForegroundMessage || Malformed(buffer))
        return 0;
    if (buffer.size() < HeaderSize)
        return HeaderSize - buffer.size();
    return HeaderSize + DeclaredSize(buffer) - buffer.size();
}

// Deleted from the event loop: the object may be the one whose signal is running.
void DeleteLater(QObject* object)
{
    if (!object)
        return;
    object->disconnect();
    object->deleteLater();
}

}  // namespace

std::string HandOffFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime && runtime[0] == '/' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
        return std::string(runtime) + "/quinlet";
    return "/tmp/quinlet-" + std::to_string(::geteuid());
}

LinuxHandOff::LinuxHandOff(std::string folder, std::chrono::milliseconds replyWait,
                           std::chrono::milliseconds idleLimit)
    : folder_(folder.empty() ? HandOffFolder() : std::move(folder)), replyWait_(replyWait),
      idleLimit_(idleLimit)
{
}

LinuxHandOff::~LinuxHandOff()
{
    Release();
}

// The folder must be ours alone: a folder someone else made (or opened up) at the same name
// could hold a fake endpoint, so it is refused rather than used.
bool LinuxHandOff::PrepareFolder()
{
    trouble_.clear();
    if (::mkdir(folder_.c_str(), 0700) == 0)
        ::chmod(folder_.c_str(), 0700);  // the umask may have taken more than group and others
    else if (errno != EEXIST)
        return false;
    struct stat info {};
    const std::string what = "The hand-off folder " + folder_;
    if (::lstat(folder_.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        trouble_ = what + " is not a folder; later starts cannot hand over to this one.";
    } else if (info.st_uid != ::geteuid()) {
        std::string owner = "uid " + std::to_string(info.st_uid);
        passwd entry{};
        passwd* found = nullptr;
        std::string names(4096, '\0');
        if (::getpwuid_r(info.st_uid, &entry, names.data(), names.size(), &found) == 0 && found)
            owner = std::string(found->pw_name) + " (" + owner + ")";
        trouble_ = what + " belongs to " + owner +
                   ", not to this user; later starts cannot hand over to this one.";
    } else if ((info.st_mode & 0777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 0777));
        trouble_ = what + " has mode " + mode +
                   ", not 0700; later starts cannot hand over to this one.";
    }
    return trouble_.empty();
}

bool LinuxHandOff::TakeLock()
{
    if (lockFd_ >= 0)
        return true;
    const std::string path = EndpointPath() + ".lock";
    lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    while (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
            DropLock();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void LinuxHandOff::DropLock()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);  // closing the only descriptor ends the lock
    lockFd_ = -1;
}

int LinuxHandOff::Connect()
{
    foreignListener_ = false;
    stuckListener_ = false;
    const std::optional<sockaddr_un> address = AddressOf(EndpointPath());
    if (!address)
        return -1;

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Bounds the connect on a full backlog and every send.
    timeval limit{};
    limit.tv_sec = replyWait_.count() / 1000;
    limit.tv_usec = (replyWait_.count() % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int result;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    while (result != 0 && errno == EINTR);
    // A refused connect is a file left by an instance that ended without removing it; any
    // other failure (a full backlog past the bound) is an instance that is there but stuck.
    if (result != 0) {
        stuckListener_ = errno != ECONNREFUSED && errno != ENOENT;
        ::close(fd);
        return -1;
    }
    if (!SameUser(fd)) {
        foreignListener_ = true;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool LinuxHandOff::FindRunningInstance()
{
    if (peerFd_ >= 0)
        return true;
    if (!PrepareFolder())
        return false;
    // Without the lock (someone holds it for too long) the check still runs, only unguarded.
    TakeLock();
    peerFd_ = Connect();
    if (peerFd_ >= 0)
        DropLock();
    return peerFd_ >= 0;
}

namespace {

// The path as the receiver takes it: up to its first NUL, absolute unless it is a stream's URL
// (the receiver runs in another working folder), and within the limit.
std::string HandedPath(const std::string& path)
{
    std::string bytes = path.substr(0, path.find('\0'));
    if (!bytes.empty() && bytes.front() != '/' && !IsStreamUrl(bytes)) {
        std::string folder(4096, '\0');
        if (::getcwd(folder.data(), folder.size())) {
            folder.resize(std::strlen(folder.c_str()));
            bytes = folder + (folder.back() == '/' ? "" : "/") + bytes;
        }
    }
    bytes.resize(std::min(bytes.size(), HandOffPathLimit));
    return bytes;
}

// The paths of a message: NUL between each two, so an older sender's one path is a list of one.
std::vector<std::string> SplitPaths(const std::string& bytes)
{
    std::vector<std::string> paths;
    size_t start = 0;
    for (;;) {
        const size_t end = bytes.find('\0', start);
        paths.push_back(bytes.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return paths;
        start = end + 1;
    }
}

} // namespace

bool LinuxHandOff::SendPaths(const std::vector<std::string>& paths)
{
    if (peerFd_ < 0)
        return false;
    std::string bytes;
    for (const std::string& path : paths) {
        const std::string handed = HandedPath(path);
        const size_t grown = bytes.size() + (&path == &paths.front() ? 0 : 1) + handed.size();
        if (grown > HandOffMessageLimit)
            break;
        if (&path != &paths.front())
            bytes += '\0';
        bytes += handed;
    }
    const auto size = uint32_t(bytes.size());
    std::string message;
    message.reserve(HeaderSize + bytes.size());
    message += PathMessage;
    for (int shift = 24; shift >= 0; shift -= 8)
        message += char((size >> shift) & 0xff);
    message += bytes;
    if (!SendAll(peerFd_, message))
        return false;

    const auto deadline = std::chrono::steady_clock::now() + replyWait_;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watch{peerFd_, POLLIN, 0};
        const int ready = ::poll(&watch, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char reply = 0;
        const ssize_t n = ::recv(peerFd_, &reply, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n == 1 && reply == DoneReply;
    }
}

void LinuxHandOff::RequestForeground()
{
    if (peerFd_ < 0)
        return;
    SendAll(peerFd_, std::string(1, ForegroundMessage));
    ::close(peerFd_);
    peerFd_ = -1;
}

bool LinuxHandOff::Listen(std::function<void(const std::vector<std::string>& paths)> onPaths,
                          std::function<void()> onForeground)
{
    if (listenFd_ >= 0)
        return true;
    if (!PrepareFolder()) {
        DropLock();
        return false;
    }
    // Under the lock nobody else can start listening between this check and the listen.
    TakeLock();
    if (const int live = Connect(); live >= 0) {
        ::close(live);
        DropLock();
        return false;
    }
    if (foreignListener_ || stuckListener_) {
        DropLock();
        return false;
    }
    const std::string path = EndpointPath();
    const std::optional<sockaddr_un> address = AddressOf(path);
    if (!address) {
        DropLock();
        return false;
    }
    // Nobody answered at the path, so whatever is there was left by an instance that is gone.
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    struct stat file {};
    const bool listening = bound && ::listen(fd, SOMAXCONN) == 0 && ::stat(path.c_str(), &file) == 0;
    DropLock();
    if (!listening) {
        if (bound)
            ::unlink(path.c_str());
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    listenFd_ = fd;
    endpointDevice_ = file.st_dev;
    endpointInode_ = file.st_ino;
    listenNotifier_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read);
    QObject::connect(listenNotifier_, &QSocketNotifier::activated, listenNotifier_, [this] { Accept(); });
    if (!acceptRest_) {
        acceptRest_ = std::make_unique<QTimer>();
        acceptRest_->setSingleShot(true);
        acceptRest_->setInterval(100);
        QObject::connect(acceptRest_.get(), &QTimer::timeout, acceptRest_.get(), [this] {
            if (listenNotifier_)
                listenNotifier_->setEnabled(true);
        });
    }
    onPaths_ = std::move(onPaths);
    onForeground_ = std::move(onForeground);
    return true;
}

// Takes one connection a turn; the notifier comes again while more wait.
void LinuxHandOff::Accept()
{
    int fd;
    do
        fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Out of descriptors the connection stays pending and the notifier would come back at
        // once; it rests a while instead of spinning.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            listenNotifier_->setEnabled(false);
            acceptRest_->start();
        }
        return;
    }
    if (!SameUser(fd)) {
        ::close(fd);
        return;
    }
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    connection->readable = new QSocketNotifier(fd, QSocketNotifier::Read);
    connection->idle = new QTimer;
    connection->idle->setSingleShot(true);
    connection->idle->setInterval(idleLimit_);
    connections_[fd] = connection;
    const std::weak_ptr<Connection> weak = connection;
    QObject::connect(connection->idle, &QTimer::timeout, connection->idle, [this, weak] {
        if (const auto found = weak.lock())
            Drop(found);
    });
    QObject::connect(connection->readable, &QSocketNotifier::activated, connection->readable,
                     [this, weak] {
                         if (const auto found = weak.lock()) {
                             found->idle->start();
                             Serve(found);
                         }
                     });
    connection->idle->start();
    Serve(connection);  // bytes may have come with the connection
}

// Serves at most one message, then gives the event loop a turn before the next, so that a
// sender with many bytes cannot hold the window up.
void LinuxHandOff::Serve(const std::shared_ptr<Connection>& connection)
{
    // A handler that runs a nested event loop must not be entered again for the same sender;
    // meanwhile the sender is neither read nor timed, and the outer call goes on afterwards.
    if (connection->fd < 0 || connection->busy)
        return;
    connection->busy = true;
    connection->readable->setEnabled(false);
    connection->idle->stop();
    std::string& buffer = connection->buffer;
    // Only the bytes of the message begun are taken; the rest stays in the kernel.
    for (size_t missing = Missing(buffer); missing > 0; missing = Missing(buffer)) {
        const size_t had = buffer.size();
        buffer.resize(had + missing);
        const ssize_t n = ::recv(connection->fd, buffer.data() + had, missing, 0);
        buffer.resize(had + size_t(std::max<ssize_t>(n, 0)));
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            connection->peerClosed = true;
        break;
    }
    bool handled = false;
    bool finished = false;
    if (Malformed(buffer)) {
        finished = true;
    } else if (!buffer.empty() && buffer[0] == ForegroundMessage) {
        // A sender's last word: whatever follows it is not read.
        finished = true;
        if (const auto onForeground = onForeground_)
            onForeground();
    } else if (!buffer.empty() && Missing(buffer) == 0) {
        const std::vector<std::string> paths = SplitPaths(buffer.substr(HeaderSize));
        buffer.clear();
        handled = true;
        // A copy: the handler may end this listener and start another.
        if (const auto onPaths = onPaths_)
            onPaths(paths);
        // A sender that has left still has its later messages read; one that lets its
        // answers pile up unread is let go, so they do not pile up here.
        if (connection->fd >= 0 &&
            ::send(connection->fd, &DoneReply, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1 &&
            (errno == EAGAIN || errno == EWOULDBLOCK))
            finished = true;
    }
    connection->busy = false;
    if (connection->fd < 0)
        return;  // released meanwhile
    if (finished || (!handled && connection->peerClosed)) {
        Drop(connection);
        return;
    }
    connection->idle->start();
    if (!handled) {
        connection->readable->setEnabled(true);
        return;
    }
    // The next message, if any, waits for the next turn.
    connection->stepQueued = true;
    const std::weak_ptr<Connection> weak = connection;
    Later(connection->readable, [this, weak] {
        const auto found = weak.lock();
        if (!found || found->fd < 0)
            return;
        found->stepQueued = false;
        found->readable->setEnabled(true);
        Serve(found);
    });
}

void LinuxHandOff::Drop(const std::shared_ptr<Connection>& connection)
{
    if (connection->fd < 0)
        return;
    connections_.erase(connection->fd);
    // Off before the close, so a later connection given the same number has no stale watcher.
    connection->readable->setEnabled(false);
    connection->idle->stop();
    DeleteLater(connection->readable);
    DeleteLater(connection->idle);
    connection->readable = nullptr;
    connection->idle = nullptr;
    ::close(connection->fd);
    connection->fd = -1;
}

void LinuxHandOff::Release()
{
    while (!connections_.empty()) {
        const std::shared_ptr<Connection> connection = connections_.begin()->second;
        Drop(connection);
    }
    if (acceptRest_)
        acceptRest_->stop();
    if (listenFd_ >= 0) {
        listenNotifier_->setEnabled(false);
        DeleteLater(listenNotifier_);
        listenNotifier_ = nullptr;
        ::close(listenFd_);
        listenFd_ = -1;
        // Only the file this instance made: another may have taken the name since.
        struct stat info {};
        const std::string path = EndpointPath();
        if (::lstat(path.c_str(), &info) == 0 && info.st_dev == endpointDevice_ &&
            info.st_ino == endpointInode_)
            ::unlink(path.c_str());
    }
    if (peerFd_ >= 0)
        ::close(peerFd_);
    peerFd_ = -1;
    DropLock();
}
