// The compositors and the X server, started with posix_spawn and stopped by their process ids;
// tools (grim, weston-screenshooter, swaymsg, ImageMagick's convert) run with the compositor's
// environment.
#include "e2e/Compositor.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, int outFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devnull, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd >= 0 ? outFd : devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    auto args = pointers(argv);
    auto envp = pointers(env);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(devnull);
    return pid;
}

// Sends the signal to the process, waits for its end and forgets it.
void stop(pid_t* pid, int signal) {
    if (*pid <= 0) return;
    kill(*pid, signal);
    int status;
    waitpid(*pid, &status, 0);
    *pid = -1;
}

}  // namespace

Compositor::Compositor(Kind kind) : kind_(kind) {
    char dir[] = "/tmp/orbitra-wayland-XXXXXX";
    if (!mkdtemp(dir)) {
        error_ = "cannot make a runtime directory";
        return;
    }
    runtime_ = dir;
    std::vector<std::string> argv;
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY", "DISPLAY"};
    if (kind == Kind::Sway) {
        // sway refuses to run as root: it runs as nobody, in a runtime directory of nobody's.
        passwd* nobody = getpwnam("nobody");
        if (!nobody || chown(dir, nobody->pw_uid, nobody->pw_gid) != 0) {
            error_ = "cannot hand the runtime directory to nobody";
            return;
        }
        std::string config = runtime_ + ".conf";
        std::ofstream(config) << "output HEADLESS-1 resolution 1280x1024 bg #336699 solid_color\n"
                                 "default_border none\nfocus_follows_mouse no\n";
        chmod(config.c_str(), 0644);
        argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "sway", "-c",
                config};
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
    pid_ = spawn(argv, environmentWith(env), -1);
    if (pid_ < 0) {
        error_ = "cannot start " + argv[0];
        return;
    }
    if (!waitForSocket(10000)) error_ = "the compositor made no socket within 10 s";
}

Compositor::~Compositor() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
    if (!runtime_.empty()) {
        run({"rm", "-rf", runtime_});
        unlink((runtime_ + ".conf").c_str());
    }
}

void Compositor::killNow() {
    stop(&pid_, SIGKILL);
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
            // sway answers commands once its socket for them exists too; Weston has its
            // desktop shell up a moment after its socket.
            if (!socket_.empty() && (kind_ != Kind::Sway || ready)) {
                sleepMilliseconds(kind_ != Kind::Sway ? 800 : 200);
                return true;
            }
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

std::vector<std::string> Compositor::clientEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=" + socket_, "QT_QPA_PLATFORM=wayland",
            "DISPLAY"};
}

int Compositor::run(const std::vector<std::string>& argv, std::string* out) const {
    return runCommand(argv, out, clientEnvironment());
}

int runCommand(const std::vector<std::string>& argv, std::string* out,
               const std::vector<std::string>& environment) {
    int fds[2] = {-1, -1};
    if (out && pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = spawn(argv, environmentWith(environment), out ? fds[1] : -1);
    if (out) {
        close(fds[1]);
        char buffer[65536];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            out->append(buffer, size_t(n));
        close(fds[0]);
    }
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool screenshotFromPNGFile(const std::string& path, Screenshot* shot) {
    std::string ppm;
    return runCommand({"convert", path, "-depth", "8", "ppm:-"}, &ppm) == 0 &&
           screenshotFromPPM(ppm, shot);
}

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

pid_t Compositor::start(const std::vector<std::string>& argv) const {
    return spawn(argv, environmentWith(clientEnvironment()), -1);
}

bool Compositor::type(const std::vector<std::string>& arguments) const {
    // A new virtual keyboard each time: the pause lets the client take its keymap first.
    std::vector<std::string> argv = {"wtype", "-s", "400"};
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
                             "' && weston-screenshooter >/dev/null 2>&1 && convert *.png ppm:-";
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devnull, 0);
    posix_spawn_file_actions_adddup2(&actions, devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    auto args = pointers(argv);
    std::vector<std::string> env = environmentWith({});
    auto envp = pointers(env);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(devnull);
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
    stop(&pid_, SIGTERM);
}

std::vector<std::string> XServer::clientEnvironment() const {
    return {"DISPLAY=" + display_, "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
}

void XServer::killNow() {
    stop(&pid_, SIGKILL);
}

bool black(Screenshot::Pixel p) {
    return p.r <= 6 && p.g <= 6 && p.b <= 6;
}

ViewBox findView(const Screenshot& shot) {
    ViewBox box{shot.width, shot.height, -1, -1};
    for (int y = 0; y < shot.height; ++y) {
        int bestStart = 0, bestLength = 0;
        for (int x = 0; x < shot.width;) {
            int start = x;
            while (x < shot.width && black(shot.at(x, y)))
                ++x;
            if (x - start > bestLength) bestStart = start, bestLength = x - start;
            ++x;
        }
        if (bestLength < 300) continue;
        box.x0 = std::min(box.x0, bestStart), box.x1 = std::max(box.x1, bestStart + bestLength - 1);
        box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
    }
    return box;
}

bool waitForView(const Compositor& c, Screenshot* shot, ViewBox* box, const std::string& output,
                 int timeoutMilliseconds) {
    for (int waited = 0; waited < timeoutMilliseconds; waited += 250) {
        if (c.screenshot(shot, output)) {
            *box = findView(*shot);
            // The cube in its middle: an output still black before the compositor has drawn
            // its background holds such runs too.
            int cx = (box->x0 + box->x1) / 2, cy = (box->y0 + box->y1) / 2;
            if (box->width() >= 600 && box->height() >= 440 &&
                shot->inkIn(cx - 10, cy - 10, 20, 20) > 0.5)
                return true;
        }
        sleepMilliseconds(250);
    }
    return false;
}

bool screenshotFromPPM(const std::string& bytes, Screenshot* shot) {
    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    if (magic != "P6" || width <= 0 || height <= 0 || maximum != 255) return false;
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
