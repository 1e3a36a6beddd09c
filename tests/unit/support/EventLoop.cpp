/*
 * Polls the condition between rounds of events, looking at it before the clock, so one that
 * already holds succeeds even with a zero timeout.
 */
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>


bool RunUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Keeps an idle wait from spinning.
        QThread::msleep(2);
    }
    return true;
}
