#pragma once
#include <functional>

class QObject;

// Two ways to run something later on the GUI thread, and nothing else:
// - Later: from any thread, the next time context's thread runs its event loop; for an
//   outcome of a worker or of a call that must return first. Dropped with the context.
// - InTurn: for the start's deferred work only, one step a turn of the loop, in order.
void Later(QObject* context, std::function<void()> step);

// Runs step from the event loop after the steps queued before it, each in a turn of the loop
// of its own, so that the window paints and answers between them. A step whose context is
// gone by then is dropped. For the start's deferred work, on the GUI thread only.
void InTurn(QObject* context, std::function<void()> step);
// Runs every step still waiting, now and in their order: for a command that needs what they
// make, such as a window the start has not made yet.
void FinishTurns();
// Whether steps are still waiting for their turn.
bool TurnsPending();
