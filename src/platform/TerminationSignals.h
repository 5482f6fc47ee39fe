// SIGINT, SIGTERM and SIGHUP (the terminal closed, the session ended) end the program as closing
// its window does.
#pragma once

namespace platform {

// From now on the three signals terminate the shared application from its event loop.
void watchTerminationSignals();

}  // namespace platform
