// The outside driver: posix_spawn for the program, Xlib and XTest for the window and the input.
#include "e2e/ProgramDriver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

void sleepMilliseconds(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Screenshot::Pixel Screenshot::at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

int Screenshot::differingPixels(const Screenshot& o, int tolerance) const {
    if (o.width != width || o.height != height) return width * height;
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(rgb[i + c]) - int(o.rgb[i + c])) > tolerance) {
                ++n;
                break;
            }
    return n;
}

double Screenshot::inkIn(int x, int y, int w, int h) const {
    int ink = 0, all = 0;
    for (int j = y; j < y + h && j < height; ++j)
        for (int i = x; i < x + w && i < width; ++i, ++all) {
            Pixel p = at(i, j);
            if (p.r + p.g + p.b > 60) ++ink;
        }
    return all ? double(ink) / all : 0.0;
}

void Screenshot::inkCentre(double* cx, double* cy, long* count) const {
    double sx = 0, sy = 0;
    long n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Pixel p = at(x, y);
            if (p.r + p.g + p.b > 30) sx += x, sy += y, ++n;
        }
    *cx = n ? sx / n : 0;
    *cy = n ? sy / n : 0;
    *count = n;
}

bool Screenshot::differenceBounds(const Screenshot& o, int* x0, int* y0, int* x1, int* y1,
                                  int leftOutX1, int leftOutY1, int tolerance) const {
    if (o.width != width || o.height != height) return false;
    *x0 = width, *y0 = height, *x1 = -1, *y1 = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x < leftOutX1 && y < leftOutY1) continue;
            Pixel a = at(x, y), b = o.at(x, y);
            if (std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance ||
                std::abs(a.b - b.b) > tolerance) {
                *x0 = std::min(*x0, x), *y0 = std::min(*y0, y), *x1 = std::max(*x1, x),
                *y1 = std::max(*y1, y);
            }
        }
    return *x1 >= 0;
}

bool Screenshot::savePPM(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    return bool(out);
}

std::vector<std::string> environmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& setting : settings) {
        std::string name = setting.substr(0, setting.find('='));
        for (auto it = env.begin(); it != env.end();)
            it = it->compare(0, name.size() + 1, name + "=") == 0 ? env.erase(it) : it + 1;
        if (setting.find('=') != std::string::npos) env.push_back(setting);
    }
    return env;
}

Program::Program(const std::vector<std::string>& environment,
                 const std::vector<std::string>& arguments, const std::string& binary) {
    char path[] = "/tmp/orbitra-e2e-XXXXXX";
    int fd = mkstemp(path);
    errorPath_ = path;
    std::vector<std::string> env = environmentWith(environment);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {binary};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    char outPath[] = "/tmp/orbitra-e2e-out-XXXXXX";
    int outFd = mkstemp(outPath);
    outputPath_ = outPath;
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    close(outFd);
}

Program::~Program() {
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    unlink(errorPath_.c_str());
    unlink(outputPath_.c_str());
}

bool Program::running() {
    if (pid_ <= 0 || status_ != -2) return false;
    int status = 0;
    struct rusage usage {};
    pid_t r = wait4(pid_, &status, WNOHANG, &usage);
    if (r == pid_) {
        peakKiB_ = usage.ru_maxrss;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int Program::waitForExit(int timeout) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (running()) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            status_ = -1;
            return -1;
        }
        sleepMilliseconds(10);
    }
    return status_;
}

std::map<pid_t, double> Program::cpuSecondsByThread() const {
    // The scheduler's own account of each thread's time on a CPU, in nanoseconds: exact, where
    // the tick-sampled times of /proc/PID/stat overcharge a program that wakes on a timer.
    std::map<pid_t, double> seconds;
    DIR* tasks = opendir(("/proc/" + std::to_string(pid_) + "/task").c_str());
    if (!tasks) return seconds;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + entry->d_name + "/schedstat");
        double ns = 0;
        if (in >> ns) seconds[pid_t(std::atol(entry->d_name))] = ns * 1e-9;
    }
    closedir(tasks);
    return seconds;
}

double Program::cpuSeconds() const {
    double total = 0.0;
    for (const auto& [thread, seconds] : cpuSecondsByThread())
        total += seconds;
    return total;
}

double Program::wakeUps() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size());
    return 0.0;
}

namespace {
std::string contentsOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

std::string Program::errorOutput() const {
    return contentsOf(errorPath_);
}

std::string Program::output() const {
    return contentsOf(outputPath_);
}

Desktop::Desktop() {
    display_ = XOpenDisplay(nullptr);
}
Desktop::~Desktop() {
    if (display_) XCloseDisplay(display_);
}

namespace {
bool titled(Display* d, Window w, const char* title) {
    char* name = nullptr;
    bool match = XFetchName(d, w, &name) && name && std::strcmp(name, title) == 0;
    if (name) XFree(name);
    return match;
}
}  // namespace

namespace {
pid_t pidOf(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
        pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}
}  // namespace

Window Desktop::waitForWindow(int timeout, pid_t pid) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (std::chrono::steady_clock::now() < end) {
        Window root = DefaultRootWindow(display_), parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display_, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes a;
                if (titled(display_, children[i], "Orbitra") &&
                    (pid == 0 || pidOf(display_, children[i]) == pid) &&
                    XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable)
                    found = children[i];
            }
            if (children) XFree(children);
        }
        if (found) return found;
        sleepMilliseconds(20);
    }
    return 0;
}

Window Desktop::viewWindow(Window topLevel) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window best = 0;
    long bestArea = 0;
    if (XQueryTree(display_, topLevel, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
                long(a.width) * a.height > bestArea) {
                bestArea = long(a.width) * a.height;
                best = children[i];
            }
        }
        if (children) XFree(children);
    }
    return best;
}

void Desktop::originOf(Window w, int* x, int* y, int* width, int* height) {
    XWindowAttributes a;
    XGetWindowAttributes(display_, w, &a);
    Window child;
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, x, y, &child);
    *width = a.width;
    *height = a.height;
}

void Desktop::sendDeleteWindow(Window topLevel) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = topLevel;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, topLevel, False, NoEventMask, &e);
    XFlush(display_);
}

void Desktop::moveTo(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XFlush(display_);
}

void Desktop::button(int b, bool press) {
    XTestFakeButtonEvent(display_, unsigned(b), press, CurrentTime);
    XFlush(display_);
}

void Desktop::key(const char* keysym, bool press) {
    KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
    XTestFakeKeyEvent(display_, code, press, CurrentTime);
    XFlush(display_);
}

void Desktop::tap(const char* keysym, const std::vector<const char*>& modifiers) {
    for (const char* m : modifiers)
        key(m, true);
    key(keysym, true);
    key(keysym, false);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        key(*it, false);
    sync();
}

void Desktop::sync() {
    XSync(display_, False);
}

Screenshot Desktop::screenshot(Window w) {
    Screenshot s;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, w, &a)) return s;
    XImage* image =
        XGetImage(display_, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return s;
    s.width = a.width;
    s.height = a.height;
    s.rgb.resize(size_t(a.width) * a.height * 3);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            size_t i = (size_t(y) * a.width + x) * 3;
            s.rgb[i] = (p >> 16) & 0xff;
            s.rgb[i + 1] = (p >> 8) & 0xff;
            s.rgb[i + 2] = p & 0xff;
        }
    XDestroyImage(image);
    return s;
}

}  // namespace e2e
