// What the process settles first, at the top of main, before any thread exists and before
// anything can take long: the standard descriptors and their limit, the termination signals'
// handlers, the crash guard at the display's loss, and the variables of the environment that
// the libraries it loads are to read.
#pragma once

#include <string>

namespace platform {

// Standard input, output or error closed when the process started are opened on /dev/null, so
// that nothing opened later (the display's connection) takes their numbers and receives what is
// written to them. Then the program's name for its messages, the descriptor limit
// (ProcessLimits.h), the handlers of TerminationSignals.h, the lines of DisplayLoss.h and its
// crash guard (a workaround of the table, decided before the toolkit starts), the decorations
// question (ServerDecorations.h) and the rasteriser's thread count (RendererThreads.h). The
// arguments are the command line's, for the platform chosen there. Once per process; later
// calls do nothing.
void startProcess(const std::string& name, int argc, char** argv);

// The platform that -platform NAME (or --platform NAME) or QT_QPA_PLATFORM names: "" for a
// -platform without a name (Qt says what is wrong with it), null when none is named.
const char* chosenPlatform(int argc, char** argv);

}  // namespace platform
