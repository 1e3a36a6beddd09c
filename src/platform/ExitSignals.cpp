/*
 * Carries a signal into the Qt event loop: the handler writes a byte to one end of a socket pair,
 * and a notifier on the other end runs the callback.
 */
#include "platform/ExitSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    // A handler may only use async-signal-safe calls such as write.
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void InstallExitSignals(std::function<void()> onSignal)
{
    // Only the first successful installation counts; later callbacks are ignored.
    if (signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal] {
        // Several waiting bytes are taken at once, so signals in quick succession may give one
        // call.
        char buffer[16];
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], buffer, sizeof buffer);
        onSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}
