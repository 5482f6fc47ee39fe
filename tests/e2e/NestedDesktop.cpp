// mutter and KWin nested on an Xvfb of their own: the session (dbus-run-session and the
// compositor under it) is started in a process group of its own with posix_spawn and stopped by
// that group's id; the output's scale is read by a Wayland client of our own (wl_output); the
// compositor's paints of its window on the X screen are counted through XDamage.
#include "e2e/NestedDesktop.h"

#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

namespace e2e {

namespace {

// The session's shell line: writes the bus's address where the tests read it, then becomes
// the compositor.
std::string sessionScript(NestedDesktop::Kind kind, bool xwayland, const std::string& runtime,
                          const std::string& display) {
    std::string bus = "echo $$ > '" + runtime + "/pid'; echo \"$DBUS_SESSION_BUS_ADDRESS\" > '" +
                      runtime + "/bus.new' && mv '" + runtime + "/bus.new' '" + runtime + "/bus'; ";
    if (kind == NestedDesktop::Kind::KWin)
        // The wrapper owns the socket and starts kwin_wayland from PATH: the copy without the
        // file capability, which a container may not grant.
        return bus + "PATH='" + runtime +
               "/bin':\"$PATH\" exec kwin_wayland_wrapper --x11-display " + display +
               " --width 1920 --height 1200 --no-lockscreen --no-global-shortcuts "
               "--no-kactivities" +
               (xwayland ? " --xwayland" : "");
    std::string features = kind == NestedDesktop::Kind::MutterFractional
                               ? "\"['scale-monitor-framebuffer']\""
                               : "\"[]\"";
    return bus + "gsettings set org.gnome.mutter experimental-features " + features +
           " && exec mutter --wayland-display=wayland-0 --nested" + (xwayland ? "" : " --no-x11");
}

pid_t spawnSession(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> a = argv, e = env;
    std::vector<char*> args, envp;
    for (auto& s : a)
        args.push_back(s.data());
    args.push_back(nullptr);
    for (auto& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string statOf(pid_t pid) {
    return contentsOf("/proc/" + std::to_string(pid) + "/stat");
}

// The state and the parent in /proc/PID/stat, after the command's parenthesis.
bool stateAndParent(pid_t pid, char* state, pid_t* parent) {
    std::string stat = statOf(pid);
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(stat.substr(close + 1));
    return bool(rest >> *state >> *parent);
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const std::string& name : filesIn("/proc")) {
        pid_t pid = pid_t(std::atoi(name.c_str()));
        char state;
        pid_t up;
        if (pid > 0 && stateAndParent(pid, &state, &up) && up == parent) children.push_back(pid);
    }
    return children;
}

bool isZombie(pid_t pid) {
    char state = 0;
    pid_t parent;
    return stateAndParent(pid, &state, &parent) && state == 'Z';
}

// wl_output's events for the first output announced.
struct OutputListener {
    OutputState state;
    wl_output* output = nullptr;
    bool done = false;
};

void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {}
void outputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    auto* l = static_cast<OutputListener*>(data);
    l->state.pixelWidth = width;
    l->state.pixelHeight = height;
}
void outputDone(void* data, wl_output*) {
    static_cast<OutputListener*>(data)->done = true;
}
void outputScale(void* data, wl_output*, int32_t scale) {
    static_cast<OutputListener*>(data)->state.scale = scale;
}
const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone,
                                            outputScale,    nullptr,    nullptr};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* l = static_cast<OutputListener*>(data);
    if (l->output || std::strcmp(interface, "wl_output") != 0) return;
    l->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
    wl_output_add_listener(l->output, &kOutputListener, l);
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {global, globalRemove};

}  // namespace

NestedDesktop::NestedDesktop(Kind kind, bool xwayland) : kind_(kind) {
    x_ = std::make_unique<XServer>("1920x1200");
    if (!x_->error().empty()) {
        error_ = x_->error();
        return;
    }
    screen_ = std::make_unique<Desktop>(x_->display().c_str());
    char dir[] = "/tmp/orbitra-desktop-XXXXXX";
    if (!mkdtemp(dir) || chmod(dir, 0700) != 0) {
        error_ = "cannot make a runtime directory";
        return;
    }
    runtime_ = dir;
    config_ = runtime_ + "/config";
    std::error_code failed;
    for (const char* sub : {"/config", "/cache", "/data", "/bin"})
        std::filesystem::create_directory(runtime_ + sub, failed);
    if (kind == Kind::KWin && !std::filesystem::copy_file("/usr/bin/kwin_wayland",
                                                          runtime_ + "/bin/kwin_wayland", failed)) {
        error_ = "cannot copy kwin_wayland: " + failed.message();
        return;
    }
    std::vector<std::string> env = environmentWith(
        {"DISPLAY=" + x_->display(), "XDG_RUNTIME_DIR=" + runtime_, "XDG_CONFIG_HOME=" + config_,
         "XDG_CACHE_HOME=" + runtime_ + "/cache", "XDG_DATA_HOME=" + runtime_ + "/data",
         "MUTTER_DEBUG_DUMMY_MODE_SPECS=1920x1200", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
         "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP"});
    session_ = spawnSession({"dbus-run-session", "--", "sh", "-c",
                             sessionScript(kind, xwayland, runtime_, x_->display())},
                            env, runtime_ + "/log");
    if (session_ < 0) {
        error_ = "cannot start dbus-run-session";
        return;
    }
    if (!waitUntilReady(30000)) {
        error_ =
            "the compositor did not show its output within 30 s: " + contentsOf(runtime_ + "/log");
        return;
    }
    if (xwayland) {
        // Both start their Xwayland in the session with its display and its authority file
        // on the command line.
        bool found = waitFor(
            [&] {
                for (const std::string& name : filesIn("/proc")) {
                    pid_t pid = pid_t(std::atoi(name.c_str()));
                    if (pid <= 0 || getpgid(pid) != session_) continue;
                    std::string line = contentsOf("/proc/" + name + "/cmdline");
                    std::vector<std::string> args;
                    for (size_t at = 0; at < line.size();) {
                        size_t end = line.find('\0', at);
                        if (end == std::string::npos) end = line.size();
                        args.push_back(line.substr(at, end - at));
                        at = end + 1;
                    }
                    if (args.empty() || args[0].find("Xwayland") == std::string::npos) continue;
                    for (size_t i = 1; i < args.size(); ++i) {
                        if (std::regex_match(args[i], std::regex(":[0-9]+")))
                            xwaylandDisplay_ = args[i];
                        if (args[i] == "-auth" && i + 1 < args.size())
                            xwaylandAuthority_ = args[i + 1];
                    }
                    return !xwaylandDisplay_.empty();
                }
                return false;
            },
            10000);
        if (!found) error_ = "no Xwayland in the session: " + contentsOf(runtime_ + "/log");
    }
}

NestedDesktop::~NestedDesktop() {
    if (session_ > 0) {
        kill(-session_, SIGTERM);
        int status;
        bool ended = waitFor([&] { return waitpid(session_, &status, WNOHANG) == session_; }, 5000);
        // What is left of the session (the compositor, its bus) goes with it.
        kill(-session_, SIGKILL);
        if (!ended) waitpid(session_, &status, 0);
    }
    if (!runtime_.empty()) runCommand({"rm", "-rf", runtime_});
}

void NestedDesktop::killNow() {
    // The shell became the compositor (mutter) or kwin_wayland_wrapper; the wrapper's
    // kwin_wayland goes first, so that the wrapper cannot start it again.
    pid_t compositor = pid_t(std::atoi(contentsOf(runtime_ + "/pid").c_str()));
    if (compositor <= 0 || session_ <= 0) return;
    for (pid_t child : childrenOf(compositor))
        kill(child, SIGKILL);
    kill(compositor, SIGKILL);
    waitFor([&] { return kill(compositor, 0) != 0 || isZombie(compositor); }, 5000);
}

bool NestedDesktop::waitUntilReady(int timeout) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (std::chrono::steady_clock::now() < end) {
        int status;
        if (waitpid(session_, &status, WNOHANG) == session_) {
            session_ = -1;
            return false;
        }
        bus_ = contentsOf(runtime_ + "/bus");
        while (!bus_.empty() && bus_.back() == '\n')
            bus_.pop_back();
        // The output is announced, its window is on the X screen, and mutter answers on D-Bus.
        if (!bus_.empty() && output().pixelWidth == width() && outputWindowShown() &&
            (!isMutter() ||
             runCommand({"gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig",
                         "--object-path", "/org/gnome/Mutter/DisplayConfig", "--method",
                         "org.gnome.Mutter.DisplayConfig.GetCurrentState"},
                        nullptr, clientEnvironment()) == 0))
            return true;
        sleepMilliseconds(100);
    }
    return false;
}

bool NestedDesktop::outputWindowShown() {
    Display* d = screen_->display();
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    bool shown = false;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        for (unsigned i = 0; i < count && !shown; ++i) {
            XWindowAttributes a;
            shown = XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                    a.width == width() && a.height == height();
            // No window manager gives it the keyboard: XTest's keys go to the focus.
            if (shown) {
                XSetInputFocus(d, children[i], RevertToPointerRoot, CurrentTime);
                if (!output_) {
                    int error;
                    output_ = children[i];
                    if (XDamageQueryExtension(d, &damageEvent_, &error))
                        XDamageCreate(d, output_, XDamageReportRawRectangles);
                }
                XSync(d, False);
            }
        }
    if (children) XFree(children);
    return shown;
}

// NO_AT_BRIDGE: GTK's accessibility bridge (GTK runs inside Qt's GTK platform theme on GNOME)
// starts the session's AT-SPI bus, and Qt's own AT-SPI bridge then hands every key to the
// registry before the window: with the machine's inotify instances used up by others' leaked
// processes, the registry here took the keys without answering and they were lost. The tests'
// sessions run without that bridge.
std::vector<std::string> NestedDesktop::clientEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + runtime_,
            "NO_AT_BRIDGE=1",
            "WAYLAND_DISPLAY=" + socketName(),
            "QT_QPA_PLATFORM=wayland",
            "DBUS_SESSION_BUS_ADDRESS=" + bus_,
            std::string("XDG_CURRENT_DESKTOP=") + (isMutter() ? "GNOME" : "KDE"),
            "DISPLAY"};
}

std::vector<std::string> NestedDesktop::xwaylandEnvironment() const {
    if (xwaylandDisplay_.empty()) return {};
    return {"XDG_RUNTIME_DIR=" + runtime_,
            "NO_AT_BRIDGE=1",
            "WAYLAND_DISPLAY",
            "QT_QPA_PLATFORM=xcb",
            "DBUS_SESSION_BUS_ADDRESS=" + bus_,
            std::string("XDG_CURRENT_DESKTOP=") + (isMutter() ? "GNOME" : "KDE"),
            "DISPLAY=" + xwaylandDisplay_,
            xwaylandAuthority_.empty() ? "XAUTHORITY" : "XAUTHORITY=" + xwaylandAuthority_};
}

bool NestedDesktop::screenshot(Screenshot* shot, long* paints) {
    if (!screen_ || !screen_->ok()) return false;
    Display* d = screen_->display();
    *shot = screen_->screenshot(DefaultRootWindow(d));
    // An event's serial is that of the last request of ours the server had done when the paint
    // came: from the screenshot's own on, the paint came after it.
    unsigned long taken = LastKnownRequestProcessed(d);
    XSync(d, False);
    long before = -1;
    XEvent e;
    while (damageEvent_ && XCheckTypedEvent(d, damageEvent_ + XDamageNotify, &e)) {
        if (reinterpret_cast<XDamageNotifyEvent*>(&e)->more) continue;
        if (before < 0 && e.xany.serial >= taken) before = paints_;
        ++paints_;
    }
    if (paints) *paints = before < 0 ? paints_ : before;
    return shot->width > 0;
}

OutputState NestedDesktop::output() const {
    OutputListener l;
    std::string path = runtime_ + "/" + socketName();
    wl_display* display = wl_display_connect(path.c_str());
    if (!display) return {};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &l);
    wl_display_roundtrip(display);
    if (l.output) wl_display_roundtrip(display);
    if (l.output) wl_output_destroy(l.output);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return l.done ? l.state : OutputState{};
}

bool NestedDesktop::setScale(double scale) {
    std::vector<std::string> env = clientEnvironment();
    if (!isMutter()) {
        char value[32];
        std::snprintf(value, sizeof value, "%g", scale);
        env.push_back("KSCREEN_BACKEND_INPROCESS=1");
        if (runCommand({"kscreen-doctor", std::string("output.X11-0.scale.") + value}, nullptr,
                       env) != 0)
            return false;
    } else {
        std::vector<std::string> call = {"gdbus",
                                         "call",
                                         "--session",
                                         "--dest",
                                         "org.gnome.Mutter.DisplayConfig",
                                         "--object-path",
                                         "/org/gnome/Mutter/DisplayConfig",
                                         "--method"};
        std::string state;
        std::vector<std::string> get = call;
        get.push_back("org.gnome.Mutter.DisplayConfig.GetCurrentState");
        if (runCommand(get, &state, env) != 0) return false;
        std::smatch serial, scales;
        if (!std::regex_search(state, serial, std::regex("^\\(uint32 ([0-9]+)")) ||
            !std::regex_search(state, scales, std::regex("1200, 60\\.0, [0-9.]+, \\[([^\\]]*)\\]")))
            return false;
        // The mode's supported scale nearest the one asked for, as mutter gives it.
        std::string chosen;
        std::stringstream list(scales[1].str());
        std::string item;
        while (std::getline(list, item, ','))
            if (chosen.empty() ||
                std::abs(std::stod(item) - scale) < std::abs(std::stod(chosen) - scale))
                chosen = item;
        std::vector<std::string> apply = call;
        apply.insert(
            apply.end(),
            {"org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig", serial[1].str(), "1",
             "[(0, 0, " + chosen + ", 0, true, [('LVDS1', '1920x1200@60.000', @a{sv} {})])]",
             "@a{sv} {}"});
        if (runCommand(apply, nullptr, env) != 0) return false;
    }
    int want = int(std::ceil(scale - 1e-6));
    return waitFor([&] { return output().scale == want; }, 10000);
}

}  // namespace e2e
