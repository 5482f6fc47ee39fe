// The outside driver: fork and exec for the program and the tests' other processes, Xlib and
// XTest for the window and the input.
#include "e2e/ProgramDriver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

// Starts programs as child processes, acts on their windows from outside as a user would, and
// reads back what they printed, drew and consumed. A Program puts its arguments, environment and
// two temporary output files through spawnProcess(), then is polled with running() or
// waitForExit(), whose reaping fixes the exit status. Desktop holds one X connection: a window is
// first found by title and process, then receives fake input and is captured as a Screenshot,
// whose pixel methods do the comparing. ProgramWindows joins the two: start() must succeed before
// its window ids and coordinates mean anything, and stop() closes the window and judges how the
// program ended.
extern char** environ;

namespace e2e {

void sleepMilliseconds(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The set gives the names in sorted order, without the folder in front. A folder that cannot be
// opened gives the same empty set as an empty one.
std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

PicturesFolder::PicturesFolder() {
    char dir[] = "/tmp/orbitra-pictures-XXXXXX";
    if (mkdtemp(dir)) root_ = dir;
    // This folder has to exist before use() runs: an ofstream creates the file user-dirs.dirs but
    // not the directory it lies in.
    mkdir(configHome().c_str(), 0700);
    use(root_ + "/Pictures");
}

PicturesFolder::~PicturesFolder() {
    // Empty when mkdtemp failed: then there is nothing of ours to remove, and rm must not be given
    // an empty path.
    if (root_.empty()) return;
    pid_t pid = spawnProcess({"rm", "-rf", root_}, environmentWith({}));
    if (pid > 0) waitpid(pid, nullptr, 0);
}

void PicturesFolder::use(const std::string& pictures) {
    pictures_ = pictures;
    // The temporary stream truncates the file and closes it at the end of the statement, so a
    // later use() replaces the earlier setting and a program started next reads the whole line.
    std::ofstream(configHome() + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures << "\"\n";
}

bool waitFor(const std::function<bool()>& condition, int guardMilliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMilliseconds);
    // The condition is tested before the clock, so it runs at least once even with a guard of 0,
    // and once more after a sleep that passed the deadline. The guard does not interrupt a
    // condition that is itself slow; such a call ends later than asked.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        sleepMilliseconds(50);
    }
    return true;
}

bool waitUntilShortcutsWork(const std::function<void()>& tapCtrlI,
                            const std::function<double()>& infoInk) {
    // A key is sent again only when the last one is surely lost: a slow machine takes seconds.
    bool hidden = false;
    for (int i = 0; i < 4 && !hidden; ++i) {
        tapCtrlI();
        hidden = waitFor([&] { return infoInk() < 0.05; }, 8000);
    }
    if (!hidden) return false;
    // Puts the labels back as they were. This tap is sent once: the first half has just shown that
    // keys arrive. The two limits, below 0.05 and above 0.9, leave a wide gap, so that a
    // half-drawn state counts as neither.
    tapCtrlI();
    return waitFor([&] { return infoInk() > 0.9; });
}

bool waitUntilShortcutsWork(Desktop& desktop, Window view, int h) {
    // Keys reach the application's shortcuts once it is active, that is once it has the input
    // focus (it takes it itself when its window is first exposed): keys sent before go astray.
    Display* d = desktop.display();
    // Climbs from the view through its parents until it meets the focused window. Reaching the
    // root ends the climb with false, so a focus on the root, on no window or on the pointer's
    // root does not count.
    auto focusedInView = [&] {
        Window focus = 0, root, parent, *children = nullptr;
        int revert;
        unsigned count;
        XGetInputFocus(d, &focus, &revert);
        // The focus is the view's window or one of its ancestors (the top-level window).
        for (Window w = view; w != 0 && w != DefaultRootWindow(d); w = parent) {
            if (w == focus) return true;
            if (!XQueryTree(d, w, &root, &parent, &children, &count)) return false;
            if (children) XFree(children);
        }
        return false;
    };
    if (!waitFor(focusedInView)) {
        // What had it instead, for the failure to say: none, the pointer's root or a window.
        Window focus = 0;
        int revert;
        XGetInputFocus(d, &focus, &revert);
        std::fprintf(stderr, "the keyboard focus never came to the view (0x%lx): it is 0x%lx\n",
                     view, focus);
        return false;
    }
    // The labels are looked for in a box 150 wide and 46 high near the view's lower left corner.
    // Its rows end 12 pixels above the bottom: with h = 800 it covers rows 742 to 787. A change to
    // the labels' place or size needs a change here.
    if (!waitUntilShortcutsWork(
            [&] { desktop.tap("i", {"Control_L"}); },
            [&] { return desktop.screenshot(view).inkIn(12, h - 58, 150, 46); })) {
        std::fprintf(
            stderr,
            "the view has the keyboard focus, but Ctrl+I did not hide and show the labels\n");
        return false;
    }
    return true;
}

Screenshot::Pixel Screenshot::at(int x, int y) const {
    // Rows follow each other without padding, three bytes a pixel: at width 100, pixel (5, 2)
    // starts at byte (2 * 100 + 5) * 3 = 615. The caller keeps x and y inside the picture; nothing
    // is checked here.
    size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

int Screenshot::differingPixels(const Screenshot& o, int tolerance) const {
    // Pictures of different sizes cannot be matched pixel by pixel, so they count as wholly
    // different.
    if (o.width != width || o.height != height) return width * height;
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(rgb[i + c]) - int(o.rgb[i + c])) > tolerance) {
                // One channel over the tolerance is enough, and the break keeps a pixel that
                // differs in two or three channels from being counted more than once.
                ++n;
                break;
            }
    return n;
}

int Screenshot::differingPixelsIn(const Screenshot& o, int x0, int y0, int w, int h,
                                  int tolerance) const {
    // The full area asked for, not clipped to the picture, unlike the count below, which leaves
    // out what lies outside.
    if (o.width != width || o.height != height) return w * h;
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y0 + h, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x0 + w, width); ++x) {
            Pixel a = at(x, y), b = o.at(x, y);
            if (std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance ||
                std::abs(a.b - b.b) > tolerance)
                ++n;
        }
    return n;
}

double Screenshot::inkIn(int x, int y, int w, int h) const {
    int ink = 0, all = 0;
    // The box is cut at the right and bottom edges, and the share is taken of the pixels really
    // visited; x and y must not be negative. A box wholly outside gives 0.0 instead of a division
    // by zero.
    for (int j = y; j < y + h && j < height; ++j)
        for (int i = x; i < x + w && i < width; ++i, ++all) {
            Pixel p = at(i, j);
            // Dark pixels are background: a sum of 60, such as (20, 20, 20), is not yet ink, while
            // (21, 20, 20) is.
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
            // Each bright pixel weighs the same, however bright, so the centre is that of the
            // shape and not of the light. The limit is lower than inkIn()'s, 30 instead of 60.
            // With no such pixel the centre is (0, 0), and only the count tells that apart from a
            // real one.
            if (p.r + p.g + p.b > 30) sx += x, sy += y, ++n;
        }
    *cx = n ? sx / n : 0;
    *cy = n ? sy / n : 0;
    *count = n;
}

bool Screenshot::differenceBounds(const Screenshot& o, int* x0, int* y0, int* x1, int* y1,
                                  int leftOutX1, int leftOutY1, int tolerance) const {
    // The four results are not written in this case, so a caller may read them only when the sizes
    // agree.
    if (o.width != width || o.height != height) return false;
    *x0 = width, *y0 = height, *x1 = -1, *y1 = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Leaves out the rectangle from the top left corner up to, but not including,
            // leftOutX1 and leftOutY1; with either at 0 nothing is left out.
            if (x < leftOutX1 && y < leftOutY1) continue;
            Pixel a = at(x, y), b = o.at(x, y);
            if (std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance ||
                std::abs(a.b - b.b) > tolerance) {
                *x0 = std::min(*x0, x), *y0 = std::min(*y0, y), *x1 = std::max(*x1, x),
                *y1 = std::max(*y1, y);
            }
        }
    // The bounds start inside out, so the first differing pixel sets all four, and an x1 still at
    // -1 means none was found. Both corners are inclusive: a single pixel at (7, 3) gives 7, 3, 7,
    // 3.
    return *x1 >= 0;
}

bool Screenshot::savePPM(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    return bool(out);
}

// "NAME=value" replaces a variable and a bare "NAME" removes it. It works on a copy, so the test
// runner's own environment stays as it is. Settings are applied in order: of two for the same
// name, the last one holds.
std::vector<std::string> environmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& setting : settings) {
        // Without an equals sign find() gives npos, and the whole setting is the name. The
        // comparison below includes the sign, so "DISPLAY" removes DISPLAY=:0 but leaves a
        // variable whose name merely begins with it.
        std::string name = setting.substr(0, setting.find('='));
        for (auto it = env.begin(); it != env.end();)
            it = it->compare(0, name.size() + 1, name + "=") == 0 ? env.erase(it) : it + 1;
        if (setting.find('=') != std::string::npos) env.push_back(setting);
    }
    return env;
}

namespace {
// The pointers lead into the given strings, which must therefore outlive the result and stay
// unchanged. The null at the end is what exec needs to find the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}
}  // namespace

pid_t spawnProcess(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const SpawnOptions& o) {
    // Everything the child needs is made before the fork: after it, in a process with the
    // toolkit's and the driver's threads, only async-signal-safe calls are safe.
    std::vector<std::string> argvStrings = arguments, envStrings = environment;
    std::vector<char*> argv = pointers(argvStrings), envp = pointers(envStrings);
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    // Taken before the fork so that the child can compare it with getppid(): a child whose parent
    // has ended is given another one.
    pid_t parent = getpid();
    pid_t pid = fork();
    // The parent's side, and also that of a failed fork, which returns -1. A program that cannot
    // be executed is not seen here: it shows later as exit status 127.
    if (pid != 0) {
        close(devnull);
        return pid;
    }
    // The child leads a process group of its own, numbered like its pid. stopProcess() and
    // ~Program() rely on that when they signal the negative pid to reach what the program started.
    setpgid(0, 0);
    // The index is the descriptor's number in the child. A standard one that was not given becomes
    // /dev/null; descriptor 3 is simply left out.
    int fds[] = {o.input, o.output, o.error, o.fd3};
    for (int target = 0; target < 4; ++target) {
        int fd = fds[target] >= 0 ? fds[target] : devnull;
        if (target == 3 && fds[target] < 0) continue;
        // dup2 onto itself would keep close-on-exec set.
        if (fd == target)
            fcntl(fd, F_SETFD, 0);
        else
            dup2(fd, target);
    }
    // Only the descriptors given, as a desktop starts a program: the test runner's own would
    // count against the program's limits.
    closefrom(o.fd3 >= 0 ? 4 : 3);
    // Closing comes after the redirections, so that the program really starts without the
    // descriptor, which is not the same as having /dev/null there.
    if (o.closeInput) close(0);
    if (o.closeOutput) close(1);
    if (o.closeError) close(2);
    // Groups go first and the user last: once the user is no longer root, the process may not
    // change its groups any more. An id of -1 means keep the present one.
    if (o.gid != gid_t(-1) && (setgroups(0, nullptr) != 0 || setgid(o.gid) != 0)) _exit(127);
    if (o.uid != uid_t(-1) && setuid(o.uid) != 0) _exit(127);
    // After the change of user, which clears it; the parent may have ended before it was set.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // The name is looked up in the PATH of the runner's environment, which the child still has
    // here; the environment passed in takes effect with the new program.
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

// Lets the process end by itself on the signal and only then kills what is left of its group. The
// wait has no limit, so the signal must be one that ends the process. The pid becomes -1, which
// makes a second call do nothing.
void stopProcess(pid_t* pid, int signal) {
    if (*pid <= 0) return;
    kill(*pid, signal);
    waitpid(*pid, nullptr, 0);
    kill(-*pid, SIGKILL);
    *pid = -1;
}

Program::Program(const std::vector<std::string>& environment,
                 const std::vector<std::string>& arguments, const std::string& binary,
                 const Descriptors& descriptors) {
    char path[] = "/tmp/orbitra-e2e-XXXXXX";
    int fd = mkstemp(path);
    errorPath_ = path;
    char outPath[] = "/tmp/orbitra-e2e-out-XXXXXX";
    int outFd = mkstemp(outPath);
    outputPath_ = outPath;
    std::vector<std::string> args = {binary};
    args.insert(args.end(), arguments.begin(), arguments.end());
    SpawnOptions options;
    options.output = outFd;
    options.error = fd;
    int outputTo = -1;
    // With a target given, standard output goes there and output() stays empty. The file is opened
    // without O_CREAT, so it has to exist already; when it cannot be opened, the -1 leads to
    // /dev/null.
    if (!descriptors.outputTo.empty()) {
        outputTo = open(descriptors.outputTo.c_str(), O_WRONLY | O_CLOEXEC);
        options.output = outputTo;
    }
    options.fd3 = descriptors.handOver;
    options.closeInput = descriptors.closeInput;
    options.closeOutput = descriptors.closeOutput;
    options.closeError = descriptors.closeError;
    pid_ = spawnProcess(args, environmentWith(environment), options);
    // The child has its own copies since the fork. The driver reads the files by path later and
    // needs no descriptor for that.
    if (outputTo >= 0) close(outputTo);
    close(fd);
    close(outFd);
}

Program::~Program() {
    // Besides asking, running() reaps a program that has ended, so the kill and the wait are left
    // for one that still runs.
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // What the program started (nothing, as it should be) goes with it.
    if (pid_ > 0) kill(-pid_, SIGKILL);
    unlink(errorPath_.c_str());
    unlink(outputPath_.c_str());
}

bool Program::running() {
    // A status of -2 stands for not reaped yet. After that the pid must not be waited for again,
    // as the system may give it to another process.
    if (pid_ <= 0 || status_ != -2) return false;
    int status = 0;
    struct rusage usage {};
    pid_t r = wait4(pid_, &status, WNOHANG, &usage);
    if (r == pid_) {
        // Linux reports the peak memory in KiB, and it comes with the reaping, so it is known only
        // once this call has seen the program end.
        peakKiB_ = usage.ru_maxrss;
        // A signal is told as a shell tells it: an exit with 3 gives 3, SIGKILL (9) gives 137 and
        // SIGSEGV (11) gives 139.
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
            // No real end gives -1, so the caller can tell a timeout from a failure. It also
            // replaces the -2, which keeps running() and the destructor from waiting for the
            // reaped process again.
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
        // A thread that ended after the folder was listed cannot be read and is left out. The
        // first number is the time on a CPU: 2500000 ns become 0.0025 s.
        if (in >> ns) seconds[pid_t(std::atol(entry->d_name))] = ns * 1e-9;
    }
    closedir(tasks);
    return seconds;
}

// Adds up the threads alive now. One that ends takes its time with it, so the total can fall
// between two calls.
double Program::cpuSeconds() const {
    double total = 0.0;
    for (const auto& [thread, seconds] : cpuSecondsByThread())
        total += seconds;
    return total;
}

// Counts how often the thread gave up the CPU of its own accord, as it does when it goes to sleep.
// This status file speaks for the main thread, not for the others.
double Program::wakeUps() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    // The key must stand at the start of the line: the line nonvoluntary_ctxt_switches contains it
    // too, but further in.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size());
    return 0.0;
}

// Reads to the end of the stream without asking for a size, which suits /proc, whose files report
// 0. A file that cannot be opened gives an empty string, like an empty one.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string savedPicturePath(const std::string& log) {
    const std::string said = "Picture saved to ";
    // Searches from the end, so the latest picture counts when several were saved. If the line has
    // no newline, the rest of the log is taken.
    size_t at = log.rfind(said);
    if (at == std::string::npos) return {};
    at += said.size();
    return log.substr(at, log.find('\n', at) - at);
}

std::string Program::errorOutput() const {
    return contentsOf(errorPath_);
}

std::string Program::output() const {
    return contentsOf(outputPath_);
}

Desktop::Desktop(const char* displayName) {
    display_ = XOpenDisplay(displayName);
}
Desktop::~Desktop() {
    if (display_) XCloseDisplay(display_);
}

namespace {
// By its WM_NAME or, where only that is set (Weston's output window), its _NET_WM_NAME.
bool titled(Display* d, Window w, const char* title) {
    char* name = nullptr;
    bool named = XFetchName(d, w, &name) && name;
    bool match = named && std::strcmp(name, title) == 0;
    if (name) XFree(name);
    // A WM_NAME that is set decides alone, even when it does not match; the other property is
    // asked for only without one.
    if (named) return match;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        match = std::string(reinterpret_cast<char*>(data), count) == title;
    if (data) XFree(data);
    return match;
}
}  // namespace

namespace {
// Gives 0 when the window does not state its process. Xlib hands out 32-bit properties as an array
// of long, whatever the size of long, hence the cast to unsigned long.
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

namespace {
// While it lives, X errors are ignored: a window listed a moment ago may be gone when asked
// about (a menu closing), and Xlib's own handler would end the test.
struct IgnoreXErrors {
    explicit IgnoreXErrors(Display* d) : display(d), old(XSetErrorHandler(ignore)) {}
    ~IgnoreXErrors() {
        // Errors come back later than the requests that caused them. The round trip brings in
        // those still on their way while the ignoring handler is in place; without it they would
        // reach the old one.
        XSync(display, False);
        XSetErrorHandler(old);
    }
    static int ignore(Display*, XErrorEvent*) { return 0; }
    Display* display;
    XErrorHandler old;
};

// The mapped window of the title (of the process pid when it is not 0) among the children of
// parent, or inside a window manager's frame one level down.
Window findTitled(Display* d, Window parent, const char* title, pid_t pid, int levels) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        // Not the program's menus (override-redirect, titled as it is) nor the tiny windows
        // Qt keeps of its own.
        if (titled(d, children[i], title) && (pid == 0 || pidOf(d, children[i]) == pid) &&
            XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
            !a.override_redirect && a.width > 3 && a.height > 3)
            found = children[i];
    }
    // One level down is searched only when this whole level had no match, so a direct child wins
    // over a window in a frame.
    for (unsigned i = 0; i < count && !found && levels > 1; ++i)
        found = findTitled(d, children[i], title, pid, levels - 1);
    if (children) XFree(children);
    return found;
}
}  // namespace

Window Desktop::waitForWindow(int timeout, pid_t pid, const std::string& title) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    // Unlike waitFor(), this does not look even once when the timeout is 0. A pid of 0 accepts the
    // window of any process, and the result 0 means that none came in time.
    while (std::chrono::steady_clock::now() < end) {
        IgnoreXErrors ignore(display_);
        if (Window found = findTitled(display_, DefaultRootWindow(display_), title.c_str(), pid, 2))
            return found;
        sleepMilliseconds(20);
    }
    return 0;
}

// Takes the largest visible direct child as the view; of two equal ones the first listed stays.
// The result is 0 when the window has no visible child.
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
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame. Translating the point (0, 0) to the root gives the screen position that moveTo()
    // needs.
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
    // With an empty event mask the server sends the event to the client that created the window.
    // The program thus gets the usual request to close and can end in its own way, with an exit
    // status.
    XSendEvent(display_, topLevel, False, NoEventMask, &e);
    XFlush(display_);
}

void Desktop::moveTo(int x, int y) {
    // The coordinates are those of the screen, so a point in a window needs its originOf() added;
    // -1 means the screen the pointer is on.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XFlush(display_);
}

void Desktop::button(int b, bool press) {
    XTestFakeButtonEvent(display_, unsigned(b), press, CurrentTime);
    XFlush(display_);
}

void Desktop::key(const char* keysym, bool press) {
    // A keycode names a key and not a character: "A" gives the same key as "a", so a capital needs
    // Shift held as a modifier.
    KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
    XTestFakeKeyEvent(display_, code, press, CurrentTime);
    XFlush(display_);
}

void Desktop::tap(const char* keysym, const std::vector<const char*>& modifiers) {
    for (const char* m : modifiers)
        key(m, true);
    key(keysym, true);
    key(keysym, false);
    // Modifiers are released in the reverse order of pressing, as a hand does it, and after the
    // key, which must arrive while they are held.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        key(*it, false);
    sync();
}

bool Desktop::popupShown() {
    IgnoreXErrors ignore(display_);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    bool shown = false;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !shown; ++i) {
            XWindowAttributes a;
            // Window managers keep tiny ones of their own mapped (openbox a 1 x 1).
            shown = XGetWindowAttributes(display_, children[i], &a) && a.override_redirect &&
                    a.map_state == IsViewable && a.width > 3 && a.height > 3;
        }
        if (children) XFree(children);
    }
    return shown;
}

void Desktop::sync() {
    // On return the server has handled the requests sent so far. The program may still have its
    // events ahead of it, so tests wait for the effect itself.
    XSync(display_, False);
}

Screenshot Desktop::screenshot(Window w) {
    Screenshot s;
    XWindowAttributes a;
    // On failure the picture stays empty, with width 0, which callers can test.
    if (!XGetWindowAttributes(display_, w, &a)) return s;
    XImage* image =
        XGetImage(display_, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return s;
    s.width = a.width;
    s.height = a.height;
    s.rgb.resize(size_t(a.width) * a.height * 3);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // Reads the pixel as red, green and blue from the high byte down: 0x336699 gives 0x33,
            // 0x66 and 0x99. The screen's visual must have that layout.
            unsigned long p = XGetPixel(image, x, y);
            size_t i = (size_t(y) * a.width + x) * 3;
            s.rgb[i] = (p >> 16) & 0xff;
            s.rgb[i + 1] = (p >> 8) & 0xff;
            s.rgb[i + 2] = p & 0xff;
        }
    XDestroyImage(image);
    return s;
}

std::string ProgramWindows::start(Desktop& desktop) {
    // With MESA_DEBUG set, Mesa writes the OpenGL errors it finds to standard error, where stop()
    // picks them up.
    program = std::make_unique<Program>(std::vector<std::string>{"MESA_DEBUG=1"});
    top = desktop.waitForWindow(10000, program->pid());
    if (!top) return "no window: " + program->errorOutput();
    view = desktop.viewWindow(top);
    // The positions and sizes are read once here; after a move or a change of size they have to be
    // read again.
    desktop.originOf(view, &x, &y, &w, &h);
    desktop.originOf(top, &tx, &ty, &tw, &th);
    return "";
}

std::string ProgramWindows::stop(Desktop& desktop, int timeoutMilliseconds) {
    if (!program) return "";
    desktop.sendDeleteWindow(top);
    int status = program->waitForExit(timeoutMilliseconds);
    // Read before the reset, because the destructor of Program deletes the file. The reset also
    // makes a second stop() return at once with no complaint.
    std::string said = program->errorOutput();
    program.reset();
    if (status != 0) return "the program ended with " + std::to_string(status) + ": " + said;
    // Even an exit with 0 counts as a failure when anything was written to standard error, so a
    // program under test has to be silent there.
    if (!said.empty()) return "Mesa or the program reported something: " + said;
    return "";
}

}  // namespace e2e
