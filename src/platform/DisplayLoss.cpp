// The display's loss, reported in the program's words whatever notices it.
#include "platform/DisplayLoss.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

// After Qt's headers: Xlib's macros (None, Bool, Status) would clash with them.
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include "platform/Log.h"

namespace platform {

namespace {

// The toolkit's platform once it has one; before, the one the environment will make it choose.
bool onWayland() {
    if (qGuiApp) return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return std::string(platform).rfind("wayland", 0) == 0;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(display && *display) && wayland && *wayland;
}

int onIOError(Display*) {
    reportDisplayLoss();
}

std::string displayLossLine() {
    std::string where;
    if (onWayland()) {
        const char* socket = std::getenv("WAYLAND_DISPLAY");
        where = std::string("Wayland display ") + (socket && *socket ? socket : "wayland-0");
    } else {
        const char* display = std::getenv("DISPLAY");
        where = std::string("X11 display ") + (display ? display : "");
    }
    return "the display connection was lost (" + where + ")";
}

// The display server's listening sockets, made ready before the guard is on: the crash handler
// may only connect and write. An X11 server listens on an abstract socket and a path.
struct Listener {
    sockaddr_un address{};
    socklen_t length = 0;
};
Listener gListeners[3];
int gListenerCount = 0;
char gLossLine[512];
size_t gLossLineLength = 0;
struct sigaction gPreviousSegv, gPreviousBus;

void addListener(const std::string& path, bool abstract) {
    Listener& l = gListeners[gListenerCount];
    if (path.size() + 1 >= sizeof l.address.sun_path) return;
    l.address.sun_family = AF_UNIX;
    size_t offset = abstract ? 1 : 0;
    std::memcpy(l.address.sun_path + offset, path.data(), path.size());
    l.length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    ++gListenerCount;
}

// Before the toolkit has chosen its platform, the servers of both kinds that the environment
// names are candidates; a crash is the display's loss only when none of them listens.
void findListeners() {
    gListenerCount = 0;
    bool chosen = qGuiApp != nullptr;
    if (!chosen || onWayland()) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string name = wayland && *wayland ? wayland : "wayland-0";
        if (name[0] == '/')
            addListener(name, false);
        else if (runtime && (chosen || (wayland && *wayland)))
            addListener(std::string(runtime) + "/" + name, false);
        if (chosen) return;
    }
    // ":N", ":N.S" or "unix:N": the local server N; a display on another host is not probed.
    const char* display = std::getenv("DISPLAY");
    if (!display) return;
    const char* colon = std::strrchr(display, ':');
    if (!colon || (colon != display && std::strncmp(display, "unix:", 5) != 0)) return;
    std::string number(colon + 1, std::strcspn(colon + 1, "."));
    if (number.empty()) return;
    addListener("/tmp/.X11-unix/X" + number, true);
    addListener("/tmp/.X11-unix/X" + number, false);
}

// Whether some listening socket of the server still takes a connection.
bool serverListens() {
    for (int i = 0; i < gListenerCount; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return true;  // cannot tell: the crash keeps its default action
        int r = connect(fd, reinterpret_cast<const sockaddr*>(&gListeners[i].address),
                        gListeners[i].length);
        close(fd);
        if (r == 0) return true;
    }
    return false;
}

}  // namespace

bool displayServerGone() {
    findListeners();
    return gListenerCount > 0 && !serverListens();
}

namespace {

void onStartUpCrash(int signal) {
    if (gListenerCount > 0 && !serverListens()) {
        claimFatalReport();
        ssize_t ignored = write(STDERR_FILENO, gLossLine, gLossLineLength);
        (void)ignored;
        _exit(1);
    }
    // The crash is not the display's: the faulting instruction runs again with the default
    // action in place.
    sigaction(signal, signal == SIGSEGV ? &gPreviousSegv : &gPreviousBus, nullptr);
}

}  // namespace

void guardStartUpAgainstDisplayLoss(bool on) {
    static bool guarding = false;
    if (!on) {
        if (guarding) {
            sigaction(SIGSEGV, &gPreviousSegv, nullptr);
            sigaction(SIGBUS, &gPreviousBus, nullptr);
        }
        guarding = false;
        return;
    }
    // Called again once the toolkit has chosen its platform: the servers and the line follow.
    sigset_t crashes, previous;
    sigemptyset(&crashes);
    sigaddset(&crashes, SIGSEGV);
    sigaddset(&crashes, SIGBUS);
    pthread_sigmask(SIG_BLOCK, &crashes, &previous);
    findListeners();
    std::string line = programName() + ": " + displayLossLine() + "\n";
    gLossLineLength = std::min(line.size(), sizeof gLossLine);
    std::memcpy(gLossLine, line.data(), gLossLineLength);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (guarding) return;
    guarding = true;
    struct sigaction action {};
    action.sa_handler = onStartUpCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGSEGV, &action, &gPreviousSegv);
    sigaction(SIGBUS, &action, &gPreviousBus);
}

void watchDisplayLoss() {
    XSetIOErrorHandler(onIOError);
}

bool isDisplayLossMessage(const QString& message) {
    // Qt's X11 platform says "The X11 connection broke (error 1). Did the X11 server die?" when
    // its event reader finds the connection gone, and "The X11 connection broke: I/O error
    // (code 1)" from the Xlib handler it installs; its Wayland platform "The Wayland connection
    // broke. Did the Wayland compositor die?" or "The Wayland connection experienced a fatal
    // error: ...", and then calls _exit itself.
    return message.startsWith(QLatin1String("The X11 connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

void reportDisplayLoss() {
    reportFatalFailure(displayLossLine());
    std::_Exit(1);  // not reached: a fatal failure ends the process
}

namespace {
QNativeInterface::QX11Application* x11() {
    return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}
}  // namespace

void checkDisplayConnection() {
    xcb_connection_t* connection = x11() ? x11()->connection() : nullptr;
    if (!connection) return;
    // A connection learns that the server has gone only when it next reads or writes: one
    // round trip makes it find out now.
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    std::free(reply);
    if (!reply || xcb_connection_has_error(connection)) reportDisplayLoss();
}

}  // namespace platform
