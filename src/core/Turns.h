#pragma once
#include <functional>

class QObject;

// Runs step from the event loop after the steps queued before it, each in a turn of the loop
// of its own, so that the window paints and answers between them. A step whose context is
// gone by then is dropped. For the start's deferred work, on the GUI thread only.
void InTurn(QObject* context, std::function<void()> step);
// Runs every step still waiting, now and in their order: for a command that needs what they
// make, such as a window the start has not made yet.
void FinishTurns();
// Whether steps are still waiting for their turn.
bool TurnsPending();
