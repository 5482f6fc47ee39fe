// A headless Wayland compositor for the end-to-end tests: sway (wlroots, run as an unprivileged
// user, as it refuses root) or Weston (desktop shell), each with a runtime directory of its own
// and a software renderer; screenshots of an output, and sway's commands for scales and outputs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "e2e/ProgramDriver.h"

namespace e2e {

class Compositor {
  public:
    enum class Kind { Sway, Weston };
    // Starts the compositor with one 1280 x 1024 (sway) or 1024 x 768 (Weston) output at scale 1.
    explicit Compositor(Kind kind);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Empty when the compositor runs; otherwise what went wrong.
    const std::string& error() const { return error_; }
    Kind kind() const { return kind_; }
    // The settings (for Program) that make a client use this compositor through Qt's Wayland
    // platform and no X display.
    std::vector<std::string> clientEnvironment() const;
    // The path of its Wayland socket, for the tests' own clients.
    std::string socketPath() const { return runtime_ + "/" + socket_; }
    // The whole output, in its device pixels; the first output when the name is empty. On sway
    // a region ("x,y wxh" in the layout's coordinates) may be given instead.
    bool screenshot(Screenshot* shot, const std::string& output = "",
                    const std::string& region = "") const;
    // A sway command (swaymsg); false with Weston or when the command fails.
    bool swaymsg(const std::string& command) const;
    // Keys typed through a virtual keyboard (wtype's arguments, e.g. {"-M", "ctrl", "a"}).
    bool type(const std::vector<std::string>& arguments) const;

  private:
    bool waitForSocket(int timeoutMilliseconds);
    int run(const std::vector<std::string>& argv, std::string* out = nullptr) const;
    Kind kind_;
    pid_t pid_ = -1;
    std::string runtime_, socket_, error_;
};

// Reads a binary PPM (P6) into a screenshot.
bool screenshotFromPPM(const std::string& bytes, Screenshot* shot);
// Reads a PNG file (through ImageMagick) into a screenshot.
bool screenshotFromPNGFile(const std::string& path, Screenshot* shot);

// Runs a command with this process's environment changed by the settings (as Program takes
// them), its standard output into out when given; gives its exit status, or -1.
int runCommand(const std::vector<std::string>& argv, std::string* out = nullptr,
               const std::vector<std::string>& environment = {});

}  // namespace e2e
