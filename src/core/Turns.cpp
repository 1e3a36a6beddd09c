#include "core/Turns.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <utility>

namespace {

struct Step {
    QPointer<QObject> context;
    std::function<void()> run;
};

std::deque<Step>& Steps()
{
    static std::deque<Step> steps;
    return steps;
}

bool scheduled = false;

void RunOne();

// A call posted while posted calls are being delivered waits for the next turn of the loop.
void Schedule()
{
    if (scheduled || Steps().empty())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    scheduled = true;
    QTimer::singleShot(0, app, RunOne);
}

// Runs the first step whose context is still there; false when none was left.
bool RunNext()
{
    while (!Steps().empty()) {
        Step step = std::move(Steps().front());
        Steps().pop_front();
        if (step.context) {
            step.run();
            return true;
        }
    }
    return false;
}

void RunOne()
{
    scheduled = false;
    RunNext();
    Schedule();
}

} // namespace

void FinishTurns()
{
    while (RunNext()) {
    }
}

bool TurnsPending()
{
    return !Steps().empty();
}

void Later(QObject* context, std::function<void()> step)
{
    QMetaObject::invokeMethod(context, std::move(step), Qt::QueuedConnection);
}

void InTurn(QObject* context, std::function<void()> step)
{
    Steps().push_back({context, std::move(step)});
    Schedule();
}
