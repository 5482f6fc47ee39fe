// The compositors and the X server, started by spawnProcess and stopped by their process ids;
// tools (grim, weston-screenshooter, swaymsg, ImageMagick's convert) run with the compositor's
// environment.
#include "e2e/Compositor.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace e2e {

namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd,
            SpawnOptions options = {}) {
    options.output = outFd;
    return spawnProcess(argv, env, options);
}

}  // namespace

Compositor::Compositor(Kind kind, bool xwayland) : kind_(kind) {
    char dir[] = "/tmp/orbitra-wayland-XXXXXX";
    if (!mkdtemp(dir)) {
        error_ = "cannot make a runtime directory";
        return;
    }
    runtime_ = dir;
    std::vector<std::string> argv;
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY", "DISPLAY"};
    SpawnOptions user;
    if (kind == Kind::Sway) {
        // sway refuses to run as root: it runs as nobody, in a runtime directory of nobody's.
        passwd* nobody = getpwnam("nobody");
        if (!nobody || chown(dir, nobody->pw_uid, nobody->pw_gid) != 0) {
            error_ = "cannot hand the runtime directory to nobody";
            return;
        }
        std::string config = runtime_ + ".conf";
        std::ofstream settings(config);
        settings << "output HEADLESS-1 resolution 1280x1024 bg #336699 solid_color\n"
                    "default_border none\nfocus_follows_mouse no\n";
        if (xwayland) {
            // Its Xwayland runs as nobody and lets in only nobody's clients: a client of sway's
            // own lets this process's user in too (which starts Xwayland), then says the display.
            passwd* me = getpwuid(getuid());
            settings << "xwayland enable\nexec sh -c 'xhost +si:localuser:"
                     << (me ? me->pw_name : "root") << " >" << runtime_
                     << "/xhost 2>&1 && echo \"$DISPLAY\" > " << runtime_ << "/xdisplay.new && mv "
                     << runtime_ << "/xdisplay.new " << runtime_ << "/xdisplay'\n";
        }
        settings.close();
        chmod(config.c_str(), 0644);
        argv = {"sway", "-c", config};
        user.uid = nobody->pw_uid;
        user.gid = nobody->pw_gid;
        env.insert(env.end(),
                   {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"});
    } else if (kind == Kind::WestonOnX11) {
        chmod(dir, 0700);
        const char* display = std::getenv("DISPLAY");
        env.push_back(std::string("DISPLAY=") + (display ? display : ""));
        argv = {"weston",       "--backend=x11-backend.so",
                "--use-pixman", "--socket=wayland-0",
                "--width=1024", "--height=768",
                "--idle-time=0"};
    } else {
        chmod(dir, 0700);
        argv = {"weston",        "--backend=headless-backend.so",
                "--use-pixman",  "--socket=wayland-0",
                "--width=1024",  "--height=768",
                "--idle-time=0", "--debug"};  // --debug lets weston-screenshooter in
    }
    // Weston's log names its Xwayland's display.
    if (xwayland && kind != Kind::Sway)
        argv.insert(argv.end(), {"--xwayland", "--log=" + runtime_ + "/log"});
    pid_ = spawn(argv, environmentWith(env), -1, user);
    if (pid_ < 0) {
        error_ = "cannot start " + argv[0];
        return;
    }
    // The tools that tell whether the compositor is ready (weston-screenshooter) are its clients.
    clientRuntime_ = runtime_;
    if (!waitForSocket(10000)) {
        error_ = "the compositor was not ready within the time";
        return;
    }
    if (kind == Kind::Sway) {
        // The clients' runtime directory is their own, as a session's is (Qt warns of one that
        // another user owns); the socket is there too, as a link to sway's.
        char mine[] = "/tmp/orbitra-wayland-client-XXXXXX";
        if (!mkdtemp(mine) ||
            symlink(socketPath().c_str(), (std::string(mine) + "/" + socket_).c_str()) != 0) {
            error_ = "cannot make the clients' runtime directory";
            return;
        }
        clientRuntime_ = mine;
        // A keyboard on the seat from before the first client to the end. Without it each of
        // type()'s keyboards is the seat's only one: the seat gains the keyboard as wtype starts
        // and loses it as wtype ends, the client makes a new wl_keyboard and takes the focus
        // again each time (an open menu closes), and under load a key on such a new keyboard
        // now and then reached the client and was never taken.
        keyboard_ = start({"wtype", "-s", "3600000"});  // a keyboard that only waits
        if (keyboard_ < 0 || !waitFor([&] {
                std::string seats;
                return swaymsg({"-t", "get_seats"}, &seats) &&
                       seats.find("\"type\": \"keyboard\"") != std::string::npos;
            })) {
            error_ = "no keyboard on the seat";
            return;
        }
    }
    if (xwayland) {
        std::smatch m;
        std::string said;
        std::regex named(kind == Kind::Sway ? "^(:[0-9]+)\n" : "listening on display (:[0-9]+)");
        // A generous guard: Xwayland compiles its keymap as it starts, slow on a busy machine.
        waitFor(
            [&] {
                said = contentsOf(runtime_ + (kind == Kind::Sway ? "/xdisplay" : "/log"));
                return std::regex_search(said, m, named);
            },
            60000);
        if (m.size() > 1)
            xwaylandDisplay_ = m[1];
        else
            error_ = "no Xwayland display named: " + said + contentsOf(runtime_ + "/xhost");
    }
}

int connectToSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

Compositor::~Compositor() {
    stopProcess(&keyboard_, SIGTERM);
    stopProcess(&pid_, SIGTERM);
    if (!clientRuntime_.empty() && clientRuntime_ != runtime_) run({"rm", "-rf", clientRuntime_});
    if (!runtime_.empty()) {
        run({"rm", "-rf", runtime_});
        unlink((runtime_ + ".conf").c_str());
    }
}

const char* nameOf(Compositor::Kind kind) {
    switch (kind) {
        case Compositor::Kind::Sway:
            return "sway";
        case Compositor::Kind::Weston:
            return "weston";
        case Compositor::Kind::WestonOnX11:
            return "weston_on_x11";
    }
    return "?";
}

void PrintTo(Compositor::Kind kind, std::ostream* os) {
    *os << nameOf(kind);
}

void Compositor::killNow() {
    stopProcess(&pid_, SIGKILL);
}

bool Compositor::waitForSocket(int timeout) {
    for (int waited = 0; waited < timeout; waited += 50) {
        if (DIR* d = opendir(runtime_.c_str())) {
            bool ready = false;
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
                    socket_ = name;
                if (name.rfind("sway-ipc", 0) == 0) ready = true;
            }
            closedir(d);
            if (!socket_.empty() && (kind_ != Kind::Sway || ready)) return waitUntilReady();
        }
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        sleepMilliseconds(50);
    }
    return false;
}

bool Compositor::waitUntilReady() {
    if (kind_ == Kind::Sway) {
        // sway takes commands once it has its output.
        return waitFor([&] {
            std::string outputs;
            return swaymsg({"-t", "get_outputs"}, &outputs) &&
                   outputs.find("HEADLESS-1") != std::string::npos;
        });
    }
    // Weston's desktop shell is a client of its own, up a moment after the socket: ready once
    // its background shows (nothing is drawn on the output before).
    return waitFor([&] {
        Screenshot shot;
        return screenshot(&shot) && shot.width > 0 &&
               !black(shot.at(shot.width / 2, shot.height / 2));
    });
}

std::vector<std::string> Compositor::clientEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + clientRuntime_, "WAYLAND_DISPLAY=" + socket_,
            "QT_QPA_PLATFORM=wayland", "DISPLAY"};
}

std::vector<std::string> Compositor::xwaylandEnvironment() const {
    if (xwaylandDisplay_.empty()) return {};
    return {"XDG_RUNTIME_DIR=" + clientRuntime_, "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb",
            "DISPLAY=" + xwaylandDisplay_};
}

int Compositor::run(const std::vector<std::string>& argv, std::string* out) const {
    return runCommand(argv, out, clientEnvironment());
}

int runCommand(const std::vector<std::string>& argv, std::string* out,
               const std::vector<std::string>& environment) {
    int fds[2] = {-1, -1};
    if (out && pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = spawn(argv, environmentWith(environment), out ? fds[1] : -1);
    if (out) close(fds[1]);
    // A guard against a tool that hangs (a screenshot of a compositor that never draws): killed
    // with all it started after a minute.
    auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    auto left = [&] {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       end - std::chrono::steady_clock::now())
                       .count());
    };
    bool hung = false;
    if (out) {
        char buffer[65536];
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            int ready = poll(&p, 1, std::max(left(), 0));
            if (ready == 0) {
                hung = true;
                break;
            }
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            out->append(buffer, size_t(n));
        }
        close(fds[0]);
    }
    if (pid < 0) return -1;
    int status = 0;
    while (!hung && waitpid(pid, &status, WNOHANG) == 0) {
        if (left() <= 0)
            hung = true;
        else
            sleepMilliseconds(5);
    }
    if (hung) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The depth of 8 bits gives the PPM a maximum of 255, the only one screenshotFromPPM() takes.
bool screenshotFromPNGFile(const std::string& path, Screenshot* shot) {
    std::string ppm;
    return runCommand({"convert", path, "-depth", "8", "ppm:-"}, &ppm) == 0 &&
           screenshotFromPPM(ppm, shot);
}

// The name of sway's command socket is not fixed, so it is looked up by its prefix on each call
// and given to swaymsg with -s.
bool Compositor::swaymsg(const std::vector<std::string>& arguments, std::string* out) const {
    if (kind_ != Kind::Sway) return false;
    std::string socket;
    if (DIR* d = opendir(runtime_.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strncmp(e->d_name, "sway-ipc", 8) == 0) socket = runtime_ + "/" + e->d_name;
        closedir(d);
    }
    if (socket.empty()) return false;
    std::vector<std::string> argv = {"swaymsg", "-s", socket};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv, out) == 0;
}

bool Compositor::swaymsg(const std::string& command) const {
    return swaymsg(std::vector<std::string>{command}, nullptr);
}

std::string Compositor::swayTree() const {
    std::string tree;
    return swaymsg({"-t", "get_tree"}, &tree) ? tree : std::string();
}

// The process is not recorded here: the caller has to stop it and wait for it.
pid_t Compositor::start(const std::vector<std::string>& argv) const {
    return spawn(argv, environmentWith(clientEnvironment()), -1);
}

bool Compositor::type(const std::vector<std::string>& arguments) const {
    // A new virtual keyboard each time, beside the one held on the seat: at its first key sway
    // makes it the seat's keyboard and sends the client its keymap before the key.
    std::vector<std::string> argv = {"wtype"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv) == 0;
}

bool Compositor::screenshot(Screenshot* shot, const std::string& output,
                            const std::string& region) const {
    if (kind_ == Kind::WestonOnX11) {
        // The output is a window on the X display.
        Desktop desktop;
        Window output = desktop.ok() ? desktop.waitForWindow(2000, 0, kOutputTitle) : 0;
        if (output) *shot = desktop.screenshot(output);
        return output && shot->width > 0;
    }
    std::string ppm;
    if (kind_ == Kind::Sway) {
        std::vector<std::string> argv = {"grim", "-t", "ppm"};
        if (!output.empty()) argv.insert(argv.end(), {"-o", output});
        if (!region.empty()) argv.insert(argv.end(), {"-g", region});
        argv.push_back("-");
        if (run(argv, &ppm) != 0) return false;
    } else {
        // weston-screenshooter writes a PNG into its working directory.
        std::string dir = runtime_ + "/shots";
        std::string script = "rm -rf '" + dir + "' && mkdir '" + dir + "' && cd '" + dir +
                             "' && setpriv --pdeathsig KILL weston-screenshooter >/dev/null 2>&1 &&"
                             " convert *.png ppm:-";
        if (run({"/bin/sh", "-c", script}, &ppm) != 0) return false;
    }
    return screenshotFromPPM(ppm, shot);
}

XServer::XServer(const std::string& screenSize) {
    // The server writes its display number to the pipe once it takes connections.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "cannot make a pipe";
        return;
    }
    std::vector<std::string> argv = {"Xvfb", "-displayfd",       "3",         "-screen",
                                     "0",    screenSize + "x24", "-nolisten", "tcp"};
    SpawnOptions options;
    options.fd3 = fds[1];
    pid_ = spawnProcess(argv, environmentWith({}), options);
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (pid_ <= 0 || number.empty())
        error_ = "the virtual X server did not start";
    else
        display_ = ":" + number;
}

XServer::~XServer() {
    stopProcess(&pid_, SIGTERM);
}

std::vector<std::string> XServer::clientEnvironment() const {
    return {"DISPLAY=" + display_, "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
}

void XServer::killNow() {
    stopProcess(&pid_, SIGKILL);
}

int cameraLabelHeight(const Screenshot& shot, const ViewBox& view, double scale) {
    int x = view.x0 + int(12 * scale);
    int y = view.y0 + int(5 * scale);
    while (y < view.y1 && black(shot.at(x, y)))
        ++y;
    int top = y;
    while (y < view.y1 && !black(shot.at(x, y)))
        ++y;
    return y - top;
}

// Allows for slight deviations from pure black: (6, 6, 6) still counts, (7, 0, 0) does not.
bool black(Screenshot::Pixel p) {
    return p.r <= 6 && p.g <= 6 && p.b <= 6;
}

// The box starts inside out, so the first row that counts sets all four sides. When no row does,
// it stays so and its size is negative: -1280 wide for a picture 1280 wide.
ViewBox findView(const Screenshot& shot) {
    ViewBox box{shot.width, shot.height, -1, -1};
    for (int y = 0; y < shot.height; ++y) {
        int bestStart = 0, bestLength = 0;
        for (int x = 0; x < shot.width;) {
            int start = x;
            while (x < shot.width && black(shot.at(x, y)))
                ++x;
            if (x - start > bestLength) bestStart = start, bestLength = x - start;
            // Steps over the pixel that ended the run, so the scan advances even where no pixel is
            // black.
            ++x;
        }
        // Only the longest run of a row counts. A row through the cube with 350 black pixels on
        // either side adds just the left run; the rows above and below the cube, black from edge
        // to edge, bring the box to its full width.
        if (bestLength < 300) continue;
        box.x0 = std::min(box.x0, bestStart), box.x1 = std::max(box.x1, bestStart + bestLength - 1);
        box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
    }
    return box;
}

// The timeout counts the pauses alone, not the time the screenshots take. On failure shot and box
// may hold the last attempt.
bool waitForView(const Compositor& c, Screenshot* shot, ViewBox* box, const std::string& output,
                 int timeoutMilliseconds) {
    for (int waited = 0; waited < timeoutMilliseconds; waited += 250) {
        if (c.screenshot(shot, output)) {
            *box = findView(*shot);
            // The cube in its middle: an output still black before the compositor has drawn
            // its background holds such runs too.
            int cx = (box->x0 + box->x1) / 2, cy = (box->y0 + box->y1) / 2;
            // The size is tested first, so the middle is looked at only in a box that findView()
            // really found.
            if (box->width() >= 600 && box->height() >= 440 &&
                shot->inkIn(cx - 10, cy - 10, 20, 20) > 0.5)
                return true;
        }
        sleepMilliseconds(250);
    }
    return false;
}

// Takes only 8-bit P6. A header with a comment in it does not parse as numbers and is refused.
bool screenshotFromPPM(const std::string& bytes, Screenshot* shot) {
    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    if (magic != "P6" || width <= 0 || height <= 0 || maximum != 255) return false;
    // Exactly one whitespace byte parts the header from the pixels, and a pixel may itself have
    // the value of a space, so no more is skipped. For "P6\n2 1\n255\n" the pixels start at byte
    // 11 and take 2 * 1 * 3 = 6 bytes.
    in.get();
    size_t size = size_t(width) * height * 3;
    size_t offset = size_t(in.tellg());
    if (bytes.size() < offset + size) return false;
    shot->width = width;
    shot->height = height;
    shot->rgb.assign(bytes.begin() + long(offset), bytes.begin() + long(offset + size));
    return true;
}

}  // namespace e2e
