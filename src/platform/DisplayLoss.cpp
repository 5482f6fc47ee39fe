// The display's loss, reported in the program's words whatever notices it, and asked of the
// toolkit's own connection.
#include "platform/DisplayLoss.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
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
#include <thread>

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-core.h>

// After Qt's headers: Xlib's macros (None, Bool, Status) would clash with them.
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include "platform/Log.h"
#include "platform/WindowSystemQuirks.h"

namespace platform {

namespace {

// How the environment named each kind of display when the process started.
std::string gX11Display, gWaylandDisplay;

// The toolkit's platform once it has one; before, the one the environment will make it choose.
bool onWayland() {
    if (qGuiApp) return isWaylandPlatform(QGuiApplication::platformName().toStdString());
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return isWaylandPlatform(platform);
    const char* display = std::getenv("DISPLAY");
    return !(display && *display) && !gWaylandDisplay.empty();
}

int onIOError(Display*) {
    reportDisplayLoss();
}

std::string displayLossLine() {
    std::string where =
        onWayland() ? "Wayland display " + gWaylandDisplay : "X11 display " + gX11Display;
    return "the display connection was lost (" + where + ")";
}

// Whether the server closed its end of the connection's socket (a poll that does not wait).
bool hungUp(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP));
}

}  // namespace

void watchDisplayLoss() {
    static bool noted = false;
    if (!noted) {
        noted = true;
        const char* display = std::getenv("DISPLAY");
        gX11Display = display ? display : "";
        // libwayland takes a socket handed over in WAYLAND_SOCKET before WAYLAND_DISPLAY.
        const char* handed = std::getenv("WAYLAND_SOCKET");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        gWaylandDisplay = handed && *handed     ? "from WAYLAND_SOCKET"
                          : wayland && *wayland ? wayland
                                                : "wayland-0";
    }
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

bool displayConnectionBroken() {
    // Before the toolkit's platform exists (and while it is being made) there is no connection
    // to ask: its native interface is null then.
    if (!qGuiApp) return false;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) return false;
    if (onWayland()) {
        auto* display =
            static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
        return display &&
               (wl_display_get_error(display) != 0 || hungUp(wl_display_get_fd(display)));
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection &&
           (xcb_connection_has_error(connection) || hungUp(xcb_get_file_descriptor(connection)));
}

void checkDisplayConnection() {
    if (displayConnectionBroken()) reportDisplayLoss();
}

namespace {

// What the crash handler reads, all of it made before any thread exists: the addresses the
// display servers the environment names listen on, the descriptor handed over in
// WAYLAND_SOCKET, and the line for each kind of display.
struct ServerAddress {
    char name[sizeof(sockaddr_un::sun_path)];
    size_t length = 0;
    bool abstract = false;
    bool x11 = false;
};
ServerAddress gServers[3];
int gServerCount = 0;
int gHandedSocket = -1;
struct Line {
    char text[512];
    size_t length = 0;
};
Line gX11Line, gWaylandLine;

void addServer(const std::string& name, bool abstract, bool x11) {
    if (gServerCount == 3 || name.empty() || name.size() >= sizeof gServers[0].name) return;
    ServerAddress& a = gServers[gServerCount++];
    std::memcpy(a.name, name.data(), name.size());
    a.length = name.size();
    a.abstract = abstract;
    a.x11 = x11;
}

void setLine(Line* line, const std::string& where) {
    std::string text = programName() + ": the display connection was lost (" + where + ")\n";
    line->length = std::min(text.size(), sizeof line->text);
    std::memcpy(line->text, text.data(), line->length);
}

// Whether the descriptor is a socket connected to one of the display servers (its peer's
// address is the server's), and which kind. Async-signal-safe.
bool connectedToServer(int fd, bool* x11) {
    sockaddr_un peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sun_family != AF_UNIX)
        return false;
    if (fd == gHandedSocket) {
        *x11 = false;
        return true;
    }
    size_t bytes =
        length > offsetof(sockaddr_un, sun_path)
            ? std::min(size_t(length) - offsetof(sockaddr_un, sun_path), sizeof peer.sun_path)
            : 0;
    if (bytes == 0) return false;
    bool abstract = peer.sun_path[0] == '\0';
    const char* name = peer.sun_path + (abstract ? 1 : 0);
    size_t n = abstract ? bytes - 1 : strnlen(peer.sun_path, bytes);
    while (abstract && n > 0 && name[n - 1] == '\0')
        --n;
    for (int i = 0; i < gServerCount; ++i)
        if (gServers[i].abstract == abstract && gServers[i].length == n &&
            std::memcmp(gServers[i].name, name, n) == 0) {
            *x11 = gServers[i].x11;
            return true;
        }
    return false;
}

// Whether some connection of the process to a display server has been closed by the server,
// and which kind of server; the descriptors are listed from /proc with nothing allocated.
bool displayHungUp(bool* x11) {
    int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    alignas(dirent64) char buffer[2048];
    bool found = false;
    ssize_t n;
    while (!found && (n = getdents64(dir, buffer, sizeof buffer)) > 0)
        for (ssize_t at = 0; at < n && !found;) {
            auto* entry = reinterpret_cast<dirent64*>(buffer + at);
            at += entry->d_reclen;
            int fd = 0;
            const char* c = entry->d_name;
            if (*c < '0' || *c > '9') continue;
            for (; *c >= '0' && *c <= '9'; ++c)
                fd = fd * 10 + (*c - '0');
            found = fd != dir && connectedToServer(fd, x11) && hungUp(fd);
        }
    close(dir);
    return found;
}

// The line and status 1, from a signal handler or a thread while others run on: only what was
// made before any thread existed is read, and nothing is allocated.
[[noreturn]] void endWithLossLine(bool x11) {
    claimFatalReport();
    const Line& line = x11 ? gX11Line : gWaylandLine;
    ssize_t ignored = write(STDERR_FILENO, line.text, line.length);
    (void)ignored;
    _exit(1);
}

void onCrash(int signal, siginfo_t* info, void*) {
    bool x11 = false;
    // si_code above 0: the kernel's, for a fault of this thread; 0 or below, sent by kill(),
    // tgkill() or sigqueue().
    if (info->si_code > 0 && displayHungUp(&x11)) endWithLossLine(x11);
    // The default action, as without the handler: a fault runs its instruction again and ends
    // the process with a core; a sent signal is raised again, delivered once this returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (info->si_code <= 0) raise(signal);
}

}  // namespace

void prepareDisplayLossLines() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    watchDisplayLoss();
    setLine(&gX11Line, "X11 display " + gX11Display);
    setLine(&gWaylandLine, "Wayland display " + gWaylandDisplay);
}

void watchConnectionFromItsOwnThread() {
    static bool started = false;
    if (started || !qGuiApp) return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) return;
    bool x11 = !onWayland();
    int fd = -1;
    if (x11) {
        auto* app = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (xcb_connection_t* connection = app ? app->connection() : nullptr)
            fd = xcb_get_file_descriptor(connection);
    } else if (auto* display =
                   static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))) {
        fd = wl_display_get_fd(display);
    }
    if (fd < 0) return;
    started = true;
    // Asks for no input: the toolkit's reader alone takes what the server sends, and this
    // thread wakes only when the server's end has closed. The connection lives until the
    // process ends (the application is never destroyed), so its descriptor stays this one.
    std::thread([fd, x11] {
        for (;;) {
            pollfd p{fd, POLLRDHUP, 0};
            int n = poll(&p, 1, -1);
            if (n == 1 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP))) endWithLossLine(x11);
            if (n == 1 && (p.revents & POLLNVAL)) return;
        }
    }).detach();
}

void guardAgainstDisplayLossCrashes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    prepareDisplayLossLines();
    // ":N", ":N.S" or "unix:N": the local server N, on its abstract socket and its path.
    const char* display = std::getenv("DISPLAY");
    const char* colon = display ? std::strrchr(display, ':') : nullptr;
    if (colon && (colon == display || std::strncmp(display, "unix:", 5) == 0)) {
        std::string number(colon + 1, std::strcspn(colon + 1, "."));
        if (!number.empty()) {
            addServer("/tmp/.X11-unix/X" + number, true, true);
            addServer("/tmp/.X11-unix/X" + number, false, true);
        }
    }
    const char* handed = std::getenv("WAYLAND_SOCKET");
    if (handed && *handed) {
        char* end = nullptr;
        long fd = std::strtol(handed, &end, 10);
        if (*end == '\0' && fd >= 0 && fd < 65536) gHandedSocket = int(fd);
    } else {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string name = wayland && *wayland ? wayland : "wayland-0";
        if (name[0] == '/')
            addServer(name, false, false);
        else if (runtime && *runtime)
            addServer(std::string(runtime) + "/" + name, false, false);
    }
    struct sigaction action {};
    action.sa_sigaction = onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
}

}  // namespace platform
