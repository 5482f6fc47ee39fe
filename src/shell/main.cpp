// Process entry: answers --help and --version as GNU programs do, without opening a display;
// every other argument goes unchanged to the application, which loads the window and menu
// description and runs until the window closes.
#include <cstdio>
#include <cstring>

#include "platform/Application.h"
#include "shell/MainDescription.h"

#ifndef ORBITRA_VERSION
#define ORBITRA_VERSION "unknown"
#endif

namespace {

const char* const kUsage =
    "Usage: orbitra [QT-OPTION]...\n"
    "An interactive OpenGL viewer: a colour cube to turn with a virtual trackball, pan, dolly,\n"
    "zoom and let spin, under a heads-up overlay of text labels.\n"
    "\n"
    "On a touchpad, a pinch narrows (fingers apart) or widens (together) the aperture,\n"
    "and two fingers turning turn the cube with them.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Every other option is Qt's and passes through, for example -platform xcb or\n"
    "-platform wayland.\n"
    "The manual: man orbitra\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("orbitra %s\n", ORBITRA_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return platform::Application::main(argc, argv, mainDescription());
}
