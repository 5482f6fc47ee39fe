// The process's first steps, in order, on its only thread.
#include "platform/ProcessStart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/DisplayLoss.h"
#include "platform/FactsDetection.h"
#include "platform/Log.h"
#include "platform/ProcessLimits.h"
#include "platform/RendererThreads.h"
#include "platform/ServerDecorations.h"
#include "platform/TerminationSignals.h"
#include "platform/Workarounds.h"

namespace platform {

namespace {

void openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, as the ones below it are open.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace

const char* chosenPlatform(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return i + 1 < argc ? argv[i + 1] : "";
    const char* named = std::getenv("QT_QPA_PLATFORM");
    return named && *named ? named : nullptr;
}

void startProcess(const std::string& name, int argc, char** argv) {
    // Once: main does it first; a test that sets up the application alone, as that begins.
    static bool started = false;
    if (started) return;
    started = true;
    openClosedStandardDescriptors();
    setProgramName(name);
    // Before the process opens descriptors of its own, which would count as inherited.
    ensureFileDescriptors();
    installTerminationHandlers();
    prepareDisplayLossLines();
    // The workarounds' overrides and the facts known before the toolkit starts decide the crash
    // guard and the two that set the libraries' variables.
    readWorkaroundOverrides();
    detectProcessFacts();
    if (workaroundInForce(Workaround::DisplayLossCrashGuard)) guardAgainstDisplayLossCrashes();
    if (workaroundInForce(Workaround::ServerDecorations))
        preferServerDecorations(chosenPlatform(argc, argv));
    if (workaroundInForce(Workaround::RendererThreads)) reserveRendererThreads();
}

}  // namespace platform
