// The view's display passes paced to the display's refresh where the window system does not pace
// them itself (X11): a request after a rest is drawn at once, on the event loop's next turn once
// the events already queued have been handled; later ones wait until the display can show a new
// frame, one display pass for all the requests made meanwhile, so that a fast pointer, a wheel
// run or a key repeat costs at most one frame per refresh, each with the newest input. On
// Wayland the compositor's frame callbacks pace Qt's update requests instead.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

namespace platform {

class FramePacer {
  public:
    // display: the display pass, called when a requested frame is due.
    explicit FramePacer(std::function<void()> display);
    // A frame is wanted, on a display refreshing refreshRate times a second (the screen's mode;
    // 60 where the window system reports none).
    void request(double refreshRate);
    // A frame has just gone to the window system, by a display pass or not.
    void presented();
    // Whether a display pass is waiting for its time.
    bool pending() const { return timer_.isActive(); }
    // The time between two frames on such a display, in nanoseconds.
    static qint64 intervalFor(double refreshRate);

  private:
    void schedule();
    void deliver();

    std::function<void()> display_;
    QTimer timer_;
    QElapsedTimer sincePresented_;
    QElapsedTimer passStarted_;  // valid while a display pass draws
    qint64 interval_ = intervalFor(0.0);
    // How long the last display pass took to draw: the next one starts as much before its
    // frame is due.
    qint64 drawingNs_ = 0;
    // The last frame was drawn outside a display pass, by the animation timer, which draws
    // again a refresh later: the display pass waits a whole refresh longer, counted again from
    // each of the timer's frames, so that the timer's frames show what was asked for instead of
    // frames of its own between them, also when a busy machine delays a tick by a few
    // milliseconds.
    bool animated_ = false;
};

}  // namespace platform
