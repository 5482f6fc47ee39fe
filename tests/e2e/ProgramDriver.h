// Drives the built program from outside, as a person would: starts it, finds its window on the
// X server, sends real input through the XTest extension, closes the window the way a window
// manager does (WM_DELETE_WINDOW), takes screenshots, and waits for the exit status.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#ifndef ORBITRA_BINARY
#define ORBITRA_BINARY "orbitra"
#endif

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace e2e {

struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // rows top first
    struct Pixel {
        int r, g, b;
    };
    Pixel at(int x, int y) const;
    // Pixels that differ by more than tolerance in some channel.
    int differingPixels(const Screenshot& other, int tolerance = 8) const;
    // The same, in the rectangle only.
    int differingPixelsIn(const Screenshot& other, int x, int y, int w, int h,
                          int tolerance = 8) const;
    // The share of pixels in the rectangle that are not black.
    double inkIn(int x, int y, int w, int h) const;
    // The centre of the non-black pixels, and their number.
    void inkCentre(double* x, double* y, long* count) const;
    // The smallest rectangle holding every pixel that differs from other's, outside the
    // rectangle left out; false when none differs.
    bool differenceBounds(const Screenshot& other, int* x0, int* y0, int* x1, int* y1,
                          int leftOutX1 = -1, int leftOutY1 = -1, int tolerance = 8) const;
    bool savePPM(const std::string& path) const;
};

// This process's environment changed by the settings ("NAME=value" sets, "NAME" alone removes).
std::vector<std::string> environmentWith(const std::vector<std::string>& settings);

// How the program's descriptors are set up, where a test asks for more than the usual (standard
// input on /dev/null, output and error into files).
struct Descriptors {
    // Standard descriptors closed when the program starts.
    bool closeInput = false, closeOutput = false, closeError = false;
    // Standard output to this file instead ("/dev/full").
    std::string outputTo;
    // A descriptor of the test's handed to the program as its descriptor 3.
    int handOver = -1;
};

// How a process is started for a test: the descriptors it gets (-1: /dev/null; every other one
// is closed), and the user it runs as (-1: this process's).
struct SpawnOptions {
    int input = -1, output = -1, error = -1;
    // Passed on as descriptor 3 (the X server's -displayfd, a handed Wayland socket).
    int fd3 = -1;
    // Standard descriptors closed when the process starts.
    bool closeInput = false, closeOutput = false, closeError = false;
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
};
// Starts a process (argv[0] looked up in PATH) with the environment given, in a process group of
// its own, and has the kernel kill it (SIGKILL) when the thread that started it ends: whatever
// ends a test, a crash, SIGTERM, a runner's SIGKILL on a timeout, no compositor, tool or program
// of it outlives it. Its process id, or -1.
pid_t spawnProcess(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const SpawnOptions& options = {});
// Sends the signal to the process, waits for its end, then kills whatever is left of its
// process group (the clients a compositor started); forgets the process id.
void stopProcess(pid_t* pid, int signal);

class Program {
  public:
    // Starts the program with the environment changed by the settings ("NAME=value" sets,
    // "NAME" alone removes). Its standard error goes to a file read by errorOutput().
    explicit Program(const std::vector<std::string>& environment = {},
                     const std::vector<std::string>& arguments = {},
                     const std::string& binary = ORBITRA_BINARY,
                     const Descriptors& descriptors = {});
    ~Program();
    // The exit status, or -1 when the program has not ended within the time (it is killed then).
    int waitForExit(int timeoutMilliseconds);
    bool running();
    std::string errorOutput() const;
    // What it wrote to its standard output.
    std::string output() const;
    pid_t pid() const { return pid_; }
    // The largest resident set in KiB, known once the program has ended.
    long peakResidentKiB() const { return peakKiB_; }
    // User and system CPU seconds used so far (from /proc while it runs), in all and by thread
    // (threads that have ended are no longer counted).
    double cpuSeconds() const;
    std::map<pid_t, double> cpuSecondsByThread() const;
    // The voluntary context switches of its main thread, where its event loop runs, so far: each
    // is a wake-up after a sleep.
    double wakeUps() const;

  private:
    pid_t pid_ = -1;
    std::string errorPath_, outputPath_;
    int status_ = -2;
    long peakKiB_ = 0;
};

class Desktop {
  public:
    // The X display that DISPLAY names, or the one given (":N").
    explicit Desktop(const char* displayName = nullptr);
    ~Desktop();
    bool ok() const { return display_ != nullptr; }
    // The mapped top-level window titled "Orbitra" (or the title given), of the process pid when
    // it is not 0 (under a window manager, the client window inside its frame).
    Window waitForWindow(int timeoutMilliseconds, pid_t pid = 0,
                         const std::string& title = "Orbitra");
    // The OpenGL view's window inside the top-level one, and its origin on the screen.
    Window viewWindow(Window topLevel);
    void originOf(Window window, int* x, int* y, int* width, int* height);
    void sendDeleteWindow(Window topLevel);
    // Real input through XTest, at screen coordinates.
    void moveTo(int x, int y);
    void button(int button, bool press);
    void key(const char* keysym, bool press);
    // A key with modifiers held, e.g. tap("a", {"Control_L"}).
    void tap(const char* keysym, const std::vector<const char*>& modifiers = {});
    void sync();
    Screenshot screenshot(Window window);
    // Whether an override-redirect window (a menu, a tooltip) is shown on the screen.
    bool popupShown();
    Display* display() const { return display_; }

  private:
    Display* display_ = nullptr;
};

void sleepMilliseconds(int ms);

// A file's bytes (none when it cannot be read).
std::string contentsOf(const std::string& path);

// The path the program's log names in its last "Picture saved to PATH" line; empty when none.
std::string savedPicturePath(const std::string& log);

// The names in a folder, without . and .. (none when it cannot be read).
std::set<std::string> filesIn(const std::string& folder);

// A directory of a test's own for the program's pictures: it holds the xdg-user-dirs setting
// (config/user-dirs.dirs) that names the pictures folder, by default "Pictures" in it; removed
// with all it holds when the object goes.
class PicturesFolder {
  public:
    PicturesFolder();
    ~PicturesFolder();
    PicturesFolder(const PicturesFolder&) = delete;
    PicturesFolder& operator=(const PicturesFolder&) = delete;
    // Names another pictures folder in the setting.
    void use(const std::string& pictures);
    const std::string& root() const { return root_; }
    const std::string& pictures() const { return pictures_; }
    // Where the setting is: the value of XDG_CONFIG_HOME for the program.
    std::string configHome() const { return root_ + "/config"; }

  private:
    std::string root_, pictures_;
};

// The program on the X display with its main window and the view's window found, and where each
// is: what the fixtures that drive it with X input start from.
struct ProgramWindows {
    std::unique_ptr<Program> program;
    Window top = 0, view = 0;
    int x = 0, y = 0, w = 0, h = 0;      // the view on the screen
    int tx = 0, ty = 0, tw = 0, th = 0;  // the main window
    // Starts the program with Mesa's own error reporting on and finds its windows; the reason
    // when its window does not show within ten seconds.
    std::string start(Desktop& desktop);
    // Closes the window as a window manager's close button does; the reason when the program
    // does not end with status 0 within the time, or when Mesa or the program said anything.
    std::string stop(Desktop& desktop, int timeoutMilliseconds);
};

// Waits until the condition holds (checked every 50 ms), or the guard against a hang runs out.
bool waitFor(const std::function<bool()>& condition, int guardMilliseconds = 20000);

// Shortcuts work once Qt has made the application active, a moment after its window shows:
// Ctrl+I (the overlay's switch, sent by tapCtrlI), whose effect shows in the share of lit pixels
// of the information label (infoInk), tells when. Leaves the overlay shown; false when the
// shortcut never worked.
bool waitUntilShortcutsWork(const std::function<void()>& tapCtrlI,
                            const std::function<double()>& infoInk);
// The same with real X keys, for a view of height h.
bool waitUntilShortcutsWork(Desktop& desktop, Window view, int h);

}  // namespace e2e
