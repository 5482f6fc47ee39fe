// A headless Wayland compositor for the end-to-end tests: sway (wlroots, run as an unprivileged
// user, as it refuses root) or Weston (desktop shell), each with a runtime directory of its own
// and a software renderer; screenshots of an output, and sway's commands for scales and outputs.
// With xwayland, each serves X clients too, through an Xwayland of its own that it starts when
// the first one connects. Beside it, a virtual X server of its own, for tests that kill the
// server under the program.
#pragma once

#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/ProgramDriver.h"

namespace e2e {

class Compositor {
  public:
    // WestonOnX11: Weston's X11 backend, its output a window on the X display (DISPLAY), so
    // that it takes XTest's input.
    enum class Kind { Sway, Weston, WestonOnX11 };
    // Starts the compositor with one 1280 x 1024 (sway) or 1024 x 768 (Weston) output at scale 1;
    // with xwayland, with its Xwayland's X display too.
    explicit Compositor(Kind kind, bool xwayland = false);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Empty when the compositor runs; otherwise what went wrong.
    const std::string& error() const { return error_; }
    Kind kind() const { return kind_; }
    // The settings (for Program) that make a client use this compositor through Qt's Wayland
    // platform and no X display.
    std::vector<std::string> clientEnvironment() const;
    // The same for an X client of its Xwayland, through Qt's xcb platform (empty without one).
    std::vector<std::string> xwaylandEnvironment() const;
    // Its Xwayland's X display (":N"; empty without one).
    const std::string& xwaylandDisplay() const { return xwaylandDisplay_; }
    // The path of its Wayland socket, for the tests' own clients.
    std::string socketPath() const { return runtime_ + "/" + socket_; }
    // The whole output, in its device pixels; the first output when the name is empty. On sway
    // a region ("x,y wxh" in the layout's coordinates) may be given instead.
    bool screenshot(Screenshot* shot, const std::string& output = "",
                    const std::string& region = "") const;
    // The title of Weston's output window on the X display.
    static constexpr const char* kOutputTitle = "Weston Compositor - screen0";
    // A sway command (swaymsg); false with Weston or when the command fails.
    bool swaymsg(const std::string& command) const;
    // sway's tree of outputs, workspaces and windows (JSON); empty with Weston.
    std::string swayTree() const;
    // Keys typed through a virtual keyboard (wtype's arguments, e.g. {"-M", "ctrl", "a"}); on
    // sway the seat holds a keyboard of the compositor's own all along besides.
    bool type(const std::vector<std::string>& arguments) const;
    // A tool started in the background with the clients' environment; its process id, or -1.
    pid_t start(const std::vector<std::string>& argv) const;
    // Kills the compositor at once (SIGKILL), as a crash would, and waits for its end.
    void killNow();

  private:
    bool waitForSocket(int timeoutMilliseconds);
    // Until sway takes commands, or Weston's desktop shell has drawn the output.
    bool waitUntilReady();
    bool swaymsg(const std::vector<std::string>& arguments, std::string* out) const;
    int run(const std::vector<std::string>& argv, std::string* out = nullptr) const;
    Kind kind_;
    pid_t pid_ = -1;
    pid_t keyboard_ = -1;  // sway: the keyboard held on the seat (wtype)
    std::string runtime_, socket_, error_, xwaylandDisplay_;
    std::string clientRuntime_;  // the clients' XDG_RUNTIME_DIR
};

// The compositor's name in test names and messages: "sway", "weston", "weston_on_x11".
const char* nameOf(Compositor::Kind kind);
// For GoogleTest's messages: the name, not the value's bytes.
void PrintTo(Compositor::Kind kind, std::ostream* os);

// An Xvfb of its own with one screen, 1280 x 1024 unless another size is given ("3840x2160"),
// stopped by its process id.
class XServer {
  public:
    explicit XServer(const std::string& screenSize = "1280x1024");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    // Empty when the server runs; otherwise what went wrong.
    const std::string& error() const { return error_; }
    // ":N"
    const std::string& display() const { return display_; }
    // The settings (for Program) that make a client use this server and no Wayland compositor.
    std::vector<std::string> clientEnvironment() const;
    // Kills the server at once (SIGKILL) and waits for its end.
    void killNow();

  private:
    pid_t pid_ = -1;
    std::string display_, error_;
};

bool black(Screenshot::Pixel p);

// A connection to a compositor's socket, as a launcher makes one to hand to a client in
// WAYLAND_SOCKET; -1 when it cannot be made.
int connectToSocket(const std::string& path);

// The view on an output: the rows that hold a long run of black (300 pixels or more), and the
// extent of those runs. Nothing else on the outputs (panels, title bars, the background) has
// such runs.
struct ViewBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};
ViewBox findView(const Screenshot& shot);
// The height in device pixels of the camera label of a view drawn at the scale: the run of lit
// pixels down the column just inside its left border, from the top of the view.
int cameraLabelHeight(const Screenshot& shot, const ViewBox& view, double scale);

// Screenshots until the view shows (at least 600 x 440 of black around the cube, the cube in its
// middle).
bool waitForView(const Compositor& c, Screenshot* shot, ViewBox* box,
                 const std::string& output = "", int timeoutMilliseconds = 15000);

// Reads a binary PPM (P6) into a screenshot.
bool screenshotFromPPM(const std::string& bytes, Screenshot* shot);
// Reads a PNG file (through ImageMagick) into a screenshot.
bool screenshotFromPNGFile(const std::string& path, Screenshot* shot);

// Runs a command with this process's environment changed by the settings (as Program takes
// them), its standard output into out when given; gives its exit status, or -1 (also when it
// has not ended within a minute: it is killed then).
int runCommand(const std::vector<std::string>& argv, std::string* out = nullptr,
               const std::vector<std::string>& environment = {});

}  // namespace e2e
