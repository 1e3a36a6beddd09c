#pragma once

// Makes the process's QCoreApplication if there is none yet; it lives until the process
// ends. Tests whose code runs on the event loop (sockets, bus watches, posted events) need it.
void EnsureCoreApplication();
