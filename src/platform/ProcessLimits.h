// The process's own limits, checked before the toolkit starts: a limit the toolkit would run
// into halfway (a descriptor it cannot get) ends in a hang or an abort, not in a failure it
// reports. Seen only by the platform's own sources.
#pragma once

namespace platform {

// The descriptor limit the program needs when only standard input, output and error are open at
// start: what it and the toolkit hold at most (the display connection, the event loop's wake-up
// pipes, the timers, the signal pipe, the OpenGL driver, fontconfig), with a margin.
constexpr int kFileDescriptorsNeeded = 32;

// Raises the soft limit of open descriptors to the hard limit; when what the limit leaves is
// still too few, one line says so ("too few file descriptors (limit L, needs at least N)") and
// the process ends with status 1. Descriptors inherited open count against the limit too.
void ensureFileDescriptors();

}  // namespace platform
