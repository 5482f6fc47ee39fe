// Process entry: answers --help and --version as GNU programs do, without opening a display, and
// --diagnostics after opening one; every other argument goes unchanged to the application, which
// loads the window and menu description and runs until the window closes.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Application.h"
#include "platform/ProcessStart.h"
#include "shell/Controls.h"
#include "shell/MainDescription.h"

namespace {

const char* const kUsage =
    "Usage: orbitra [QT-OPTION]...\n"
    "An interactive OpenGL viewer: a colour cube to turn with a virtual trackball, pan, dolly,\n"
    "zoom and let spin, under a heads-up overlay of text labels.\n"
    "\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "  --diagnostics  show the versions, the display and the OpenGL driver, for a bug report,\n"
    "                 and exit\n"
    "\n"
    "Every other option is Qt's and passes through, for example -platform xcb or\n"
    "-platform wayland.\n"
    "\n"
    "Keyboard and mouse:\n";

const char* const kManual = "\nThe manual: man orbitra\n";

// What was written to standard output has reached it: otherwise one line says why, and the
// status is 1.
int outputWritten(int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "orbitra: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            std::fputs(controlsAsText().c_str(), stdout);
            std::fputs(kManual, stdout);
            return outputWritten(0);
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("orbitra %s\n", mainDescription().identity.version.c_str());
            return outputWritten(0);
        }
    }
    // Before anything else of the program's: --help and --version need none of it.
    platform::startProcess(mainDescription().identity.name, argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--diagnostics") == 0) {
            // Qt would take the option for one of its own and ignore it.
            for (int j = i; j < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return outputWritten(
                platform::Application::printDiagnostics(argc, argv, mainDescription()));
        }
    return platform::Application::main(argc, argv, mainDescription());
}
