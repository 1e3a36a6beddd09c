#pragma once
#include <functional>

// SIGTERM, SIGINT and SIGHUP call onSignal on the GUI thread, so a logout or a kill ends
// the program the same way as its Exit command.
void InstallExitSignals(std::function<void()> onSignal);
