// SIGINT, SIGTERM and SIGHUP (the terminal closed, the session ended) end the program as closing
// its window does.
#pragma once

namespace platform {

// The handlers, in place at the start of the process, before anything can take long: from then
// on a signal is noted (written to a pipe) and ends the program quietly, with status 0, once its
// event loop runs. A SIGHUP ignored when the process started (nohup) stays ignored.
void installTerminationHandlers();

// The event loop from now on ends the shared application for each signal noted, also for one
// noted before it ran.
void watchTerminationSignals();

}  // namespace platform
