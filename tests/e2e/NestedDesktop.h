// GNOME's and KDE's compositors for the end-to-end tests: mutter 43 or KWin 5.27, each nested on
// a virtual X server of its own (sized to the compositor's output, so that the X screen shows
// exactly what the compositor shows and XTest's input reaches it), with a runtime directory
// (mode 700), a session bus (dbus-run-session) and settings of its own. The compositor's output
// scale is changed as its users change it: mutter's DisplayConfig over D-Bus, KWin's
// kscreen-doctor.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/Compositor.h"
#include "e2e/ProgramDriver.h"

namespace e2e {

// What a client of its own reads from the compositor of its first output: its current mode,
// the scale it sets (wl_output.scale) and its logical size (xdg-output); 0 where not given.
struct OutputState {
    int pixelWidth = 0, pixelHeight = 0, scale = 0, logicalWidth = 0, logicalHeight = 0;
};

class NestedDesktop {
  public:
    // Mutter: integer scales, GNOME's default; MutterFractional: with
    // scale-monitor-framebuffer (fractional scales, the layout in logical pixels); both with
    // one 1920 x 1200 output. KWin: the same output, started through kwin_wayland_wrapper as
    // Plasma starts it.
    enum class Kind { Mutter, MutterFractional, KWin };
    // With xwayland, the compositor serves X clients too, through its own Xwayland.
    explicit NestedDesktop(Kind kind, bool xwayland = false);
    ~NestedDesktop();
    NestedDesktop(const NestedDesktop&) = delete;
    NestedDesktop& operator=(const NestedDesktop&) = delete;

    // Empty when the compositor runs and shows its output; otherwise what went wrong.
    const std::string& error() const { return error_; }
    Kind kind() const { return kind_; }
    bool isMutter() const { return kind_ != Kind::KWin; }
    // Its output's size in device pixels.
    int width() const { return 1920; }
    int height() const { return 1200; }
    // The settings (for Program) of a client of this desktop's session through Qt's Wayland
    // platform: its socket, runtime directory, session bus and desktop name, and no X display.
    std::vector<std::string> clientEnvironment() const;
    // The same for an X client of the compositor's Xwayland (empty without one).
    std::vector<std::string> xwaylandEnvironment() const;
    // The name of the Wayland socket in its runtime directory.
    std::string socketName() const { return "wayland-0"; }
    // The X display it is nested on: XTest's input, and the screen that shows the output.
    Desktop& screen() { return *screen_; }
    // A screenshot of the X screen; with paints, how many times the compositor had painted its
    // output (its window there, which it draws whole each time) before it was taken: the
    // difference between two screenshots' counts is the paints between them.
    bool screenshot(Screenshot* shot, long* paints = nullptr);
    // Sets the output's scale (mutter: 1, 2, and in the fractional mode 1.25 to 1.75 too;
    // KWin: any) and waits until a client of its own is told the new one.
    bool setScale(double scale);
    OutputState output() const;
    // How many screen pixels a logical pixel takes at this output scale: nested mutter with
    // scale-monitor-framebuffer shows its output in its window at the logical size (a quarter
    // of the window at scale 2), the others in device pixels.
    double shownScale(double scale) const { return kind_ == Kind::MutterFractional ? 1.0 : scale; }
    // Kills the compositor at once (SIGKILL), as a crash would, and waits for its end; the
    // session's bus stays, as it does when a desktop's compositor crashes.
    void killNow();

  private:
    bool waitUntilReady(int timeoutMilliseconds);
    // The compositor's window, the size of its output, is mapped on the X screen.
    bool outputWindowShown();
    Kind kind_;
    Window output_ = 0;    // the compositor's window on the X screen
    int damageEvent_ = 0;  // XDamage's first event number: its paints are reported
    long paints_ = 0;
    std::unique_ptr<XServer> x_;
    std::unique_ptr<Desktop> screen_;
    pid_t session_ = -1;  // dbus-run-session, leader of the session's process group
    std::string runtime_, config_, bus_, xwaylandDisplay_, xwaylandAuthority_, error_;
};

}  // namespace e2e
