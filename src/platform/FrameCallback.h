// A frame callback of the program's own on a window's Wayland surface: it is committed with the
// surface's next commit (the toolkit's next paint of the window) and comes once the compositor
// has shown that commit. It asks the toolkit for no paint of its own.
#pragma once

#include <functional>

class QWindow;
struct wl_callback;

namespace platform {

class FrameCallback {
  public:
    FrameCallback() = default;
    FrameCallback(const FrameCallback&) = delete;
    FrameCallback& operator=(const FrameCallback&) = delete;
    ~FrameCallback() { cancel(); }
    // Asks for the callback on the window's surface; false where the window has none (not on
    // Wayland, or not made yet). `done` runs once, on the thread that runs the toolkit's events.
    bool request(QWindow* window, std::function<void()> done);
    // Drops a callback not yet come (its surface going, or its owner).
    void cancel();

  private:
    static void doneCallback(void* data, wl_callback* callback, unsigned int time);
    wl_callback* callback_ = nullptr;
    std::function<void()> done_;
};

}  // namespace platform
