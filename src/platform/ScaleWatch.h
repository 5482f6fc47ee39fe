// Whether a native window kept up with a change of its screen's scale, and the events that may
// bring one: the window moving to another screen, and on Wayland the compositor telling a new
// scale of an output (wl_output.scale, heard on a connection of our own: WaylandOutputs.h); on
// other platforms a change of the screen's geometry.
//
// Qt 6.4's Wayland platform gives a window its output's scale when it makes the window and when
// the window's surface enters another output, but not when the scale of the output the window is
// on changes: the screen then reports the new ratio while the window keeps its old buffer scale
// and its buffers' size, and the compositor resamples them. A window made anew takes its screen's
// scale. Seen with Qt 6.4.2 on sway (swaymsg output NAME scale 2: the output's logical size
// changes with it), mutter 43 (DisplayConfig's ApplyMonitorsConfig; in GNOME's default mode the
// output's logical size stays, and the surfaces leave the output and enter it again, which Qt
// takes as no change) and KWin 5.27 (kscreen-doctor). The watch finds nothing stale where the
// window follows by itself (X11, a move to another output), so it can stay once Qt follows too
// (the live scale change tests on sway, mutter and KWin show whether it does).
#pragma once

#include <QMetaObject>
#include <functional>
#include <memory>

class QScreen;
class QWindow;

namespace platform {

class WaylandOutputs;

class ScaleWatch {
  public:
    ScaleWatch() = default;
    ScaleWatch(const ScaleWatch&) = delete;
    ScaleWatch& operator=(const ScaleWatch&) = delete;
    ~ScaleWatch();

    // Calls changed from the event loop (never inside the platform's own handling of a change,
    // and after the platform's own update of the window's ratio, where it makes one) whenever
    // the window moves to another screen or its screen's scale may have changed.
    void start(QWindow* window, std::function<void()> changed);
    // Notes the ratios of the window and of its screen as they are now.
    void note();
    // Whether the screen's ratio changed since it was noted and the window's did not.
    bool stale() const;

  private:
    void watch(QScreen* screen);
    // The compositor told a new scale: once Qt's screen has it too (Qt reads its own connection
    // on a thread of its own, so it may come a little after ours), changed is called.
    void compositorScaleChanged();
    void checkScreen();

    QWindow* window_ = nullptr;
    std::function<void()> changed_;
    QMetaObject::Connection screenChange_, geometryChange_, loopPass_;
    std::shared_ptr<WaylandOutputs> outputs_;
    int listener_ = 0;
    double screen_ = 0.0, windowRatio_ = 0.0;  // as noted (none yet: 0)
};

}  // namespace platform
