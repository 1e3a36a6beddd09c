// Starts a command and reports, from the X server's side, when its top-level window maps and
// how long its event loop takes to answer _NET_WM_PING. Used by compare.py.
//
//   map_watch [--class NAME] [--window ID] [--timeout S] [--ping-ms N] [--ping-for S]
//             [--kill-after S] [--log FILE] -- COMMAND [ARG...]
//
// Lines on stdout, times in ms since the fork:
//   pid PID                  the command's process
//   map MS WINDOW            first MapNotify of a managed top-level of the command (its
//                            _NET_WM_PID, or WM_CLASS containing NAME)
//   map_timeout              none within --timeout
//   exit MS STATUS           the command ended by itself
//   stall MAX_MS SENT REPLIES  the longest ping reply delay (an unanswered ping counts with
//                            its age), once pinging ends
//   term_exit MS             after SIGTERM to this helper: time from passing SIGTERM on to
//                            the command until it ended (SIGKILL after --kill-after)
// Pinging starts at the map (or at once with --window) and lasts --ping-for seconds, in
// --window mode counted from the command's exit; 0 means until SIGTERM (in map mode, until
// SIGTERM or the exit).
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t terminateRequested = 0;

void onTerminate(int) { terminateRequested = 1; }

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    auto cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
{
    auto cookie = xcb_get_property(c, 0, w, name, type, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &free);
    if (!reply)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       size_t(xcb_get_property_value_length(reply.get())));
}

struct Options {
    std::string className;
    xcb_window_t window = 0;
    double timeout = 30;
    int pingMs = 0;
    double pingFor = 0;
    double killAfter = 15;
    std::string log;
    std::vector<char*> command;
};

bool parse(int argc, char** argv, Options& o)
{
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc)
            return false;
        const char* v = argv[++i];
        if (a == "--class")
            o.className = v;
        else if (a == "--window")
            o.window = xcb_window_t(strtoul(v, nullptr, 0));
        else if (a == "--timeout")
            o.timeout = atof(v);
        else if (a == "--ping-ms")
            o.pingMs = atoi(v);
        else if (a == "--ping-for")
            o.pingFor = atof(v);
        else if (a == "--kill-after")
            o.killAfter = atof(v);
        else if (a == "--log")
            o.log = v;
        else
            return false;
    }
    for (; i < argc; ++i)
        o.command.push_back(argv[i]);
    o.command.push_back(nullptr);
    return o.command.size() > 1;
}

class Pinger {
public:
    Pinger(xcb_connection_t* c, xcb_window_t root, xcb_atom_t protocols, xcb_atom_t ping)
        : c_(c), root_(root), protocols_(protocols), ping_(ping) {}

    void send(xcb_window_t target, double now)
    {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = target;
        e.type = protocols_;
        e.data.data32[0] = ping_;
        e.data.data32[1] = uint32_t(now) + 1;  // a timestamp; the reply carries it back
        e.data.data32[2] = target;
        e.data.data32[3] = ++sequence_;
        xcb_send_event(c_, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char*>(&e));
        xcb_flush(c_);
        pending_[sequence_] = now;
        ++sent_;
    }

    // True when the event was a reply to one of ours.
    bool reply(const xcb_client_message_event_t* e, double now)
    {
        if (e->type != protocols_ || e->data.data32[0] != ping_ || e->window != root_)
            return false;
        auto it = pending_.find(e->data.data32[3]);
        if (it == pending_.end())
            return false;
        worst_ = std::max(worst_, now - it->second);
        pending_.erase(it);
        ++replies_;
        return true;
    }

    void report(double now)
    {
        for (const auto& [seq, at] : pending_)
            worst_ = std::max(worst_, now - at);
        printf("stall %.1f %d %d\n", worst_, sent_, replies_);
        fflush(stdout);
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_atom_t protocols_, ping_;
    uint32_t sequence_ = 0;
    std::map<uint32_t, double> pending_;
    double worst_ = 0;
    int sent_ = 0, replies_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        fprintf(stderr, "usage: map_watch [--class NAME] [--window ID] [--timeout S] "
                        "[--ping-ms N] [--ping-for S] [--kill-after S] [--log FILE] -- CMD...\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "map_watch: cannot open the display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Subscribed before the fork, so no map of the command can be missed. Ping replies go to
    // the root window with StructureNotify (Qt) or SubstructureNotify (the hint's wording).
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    Pinger pinger(c, root, atom(c, "WM_PROTOCOLS"), atom(c, "_NET_WM_PING"));

    struct sigaction sa{};
    sa.sa_handler = onTerminate;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(xcb_get_file_descriptor(c));
        if (!o.log.empty()) {
            const int fd = open(o.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
        }
        execvp(o.command[0], o.command.data());
        perror("map_watch: exec");
        _exit(127);
    }
    printf("pid %d\n", int(child));
    fflush(stdout);

    xcb_window_t target = o.window;
    bool pinging = target && o.pingMs > 0;
    bool mapReported = target != 0, timeoutReported = false, exited = false;
    double pingUntil = -1;  // < 0: until SIGTERM or, in map mode, the exit
    double nextPing = 0;
    if (pinging && o.pingFor > 0 && !o.window)
        pingUntil = o.pingFor * 1000;

    const int fd = xcb_get_file_descriptor(c);
    while (!terminateRequested) {
        const double now = msSince(start);
        int status = 0;
        if (!exited && waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            printf("exit %.1f %d\n", now, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            fflush(stdout);
            if (pinging && o.window && o.pingFor > 0)
                pingUntil = now + o.pingFor * 1000;
        }
        if (pinging && pingUntil >= 0 && now >= pingUntil) {
            pinger.report(now);
            pinging = false;
        }
        const bool finished = exited && (!pinging || !o.window);
        if (finished) {
            if (pinging)
                pinger.report(now);
            return 0;
        }
        if (!mapReported && !timeoutReported && now > o.timeout * 1000) {
            printf("map_timeout\n");
            fflush(stdout);
            timeoutReported = true;
        }
        if (pinging && now >= nextPing) {
            pinger.send(target, now);
            nextPing = now + o.pingMs;
        }

        pollfd p{fd, POLLIN, 0};
        int wait = 10;
        if (pinging)
            wait = std::max(0, std::min(wait, int(nextPing - msSince(start))));
        poll(&p, 1, wait);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const double at = msSince(start);
            const int type = e->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY && !mapReported) {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (m->event == root && !m->override_redirect) {
                    bool ours;
                    if (!o.className.empty()) {
                        ours = property(c, m->window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)
                                   .find(o.className) != std::string::npos;
                    } else {
                        const std::string pid = property(c, m->window, pidAtom, XCB_ATOM_CARDINAL);
                        ours = pid.size() == 4 && *reinterpret_cast<const uint32_t*>(pid.data()) ==
                                                      uint32_t(child);
                    }
                    if (ours) {
                        printf("map %.1f 0x%x\n", at, m->window);
                        fflush(stdout);
                        mapReported = true;
                        target = m->window;
                        if (o.pingMs > 0) {
                            pinging = true;
                            nextPing = at;
                            pingUntil = o.pingFor > 0 ? at + o.pingFor * 1000 : -1;
                        }
                    }
                }
            } else if (type == XCB_CLIENT_MESSAGE) {
                pinger.reply(reinterpret_cast<xcb_client_message_event_t*>(e), at);
            }
            free(e);
        }
        if (xcb_connection_has_error(c)) {
            fprintf(stderr, "map_watch: lost the display\n");
            break;
        }
    }

    // Asked to end: the command gets SIGTERM, then SIGKILL if it lingers.
    if (pinging)
        pinger.report(msSince(start));
    if (!exited) {
        const auto asked = Clock::now();
        kill(child, SIGTERM);
        int status = 0;
        bool ended = false;
        while (msSince(asked) < o.killAfter * 1000) {
            if (waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            usleep(2000);
        }
        if (ended) {
            printf("term_exit %.1f\n", msSince(asked));
        } else {
            printf("term_timeout\n");
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        fflush(stdout);
    }
    xcb_disconnect(c);
    return 0;
}
