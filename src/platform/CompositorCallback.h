// A callback of the program's own from the Wayland compositor, on the toolkit's connection: a
// frame callback on a window's surface (the compositor has shown a commit of it) or a round trip
// (the compositor has answered every request made before it). Neither asks the toolkit for a
// paint: each paint of a widget window takes a new buffer while the compositor holds the last.
#pragma once

#include <functional>

class QWindow;
struct wl_callback;

namespace platform {

class CompositorCallback {
  public:
    CompositorCallback() = default;
    CompositorCallback(const CompositorCallback&) = delete;
    CompositorCallback& operator=(const CompositorCallback&) = delete;
    ~CompositorCallback() { cancel(); }
    // A frame callback on the window's surface, committed with the surface's next commit (the
    // toolkit's next paint of it), or at once where `commitNow` (the surface as it stands). False
    // where the window has no surface (not on Wayland, or not made yet).
    bool frame(QWindow* window, bool commitNow, std::function<void()> done);
    // A round trip on the toolkit's connection; false off Wayland.
    bool roundTrip(std::function<void()> done);
    // Drops a callback not yet come (its surface going, or its owner). One asked for while
    // another is pending replaces it.
    void cancel();

  private:
    bool listen(wl_callback* callback, std::function<void()> done);
    static void doneCallback(void* data, wl_callback* callback, unsigned int time);
    wl_callback* callback_ = nullptr;
    std::function<void()> done_;
};

}  // namespace platform
