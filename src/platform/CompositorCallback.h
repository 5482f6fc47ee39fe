// What the program asks of the Wayland compositor itself, on the toolkit's connection, for a
// window: a frame callback on its surface (the compositor has shown a commit of it), a round trip
// (the compositor has answered every request made before it), a commit of the surface as it
// stands, and an empty input region. None asks the toolkit for a paint: each paint of a widget
// window takes a new buffer while the compositor holds the last.
#pragma once

#include <functional>

class QWindow;
struct wl_callback;
struct wl_display;
struct wl_surface;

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

// Commits the window's Wayland surface as it stands (no new buffer, no paint); false where the
// window has none.
bool commitSurface(QWindow* window);

// Gives the window's Wayland surface an empty input region from its next commit on: the pointer
// goes to what lies under it. False where the window has no surface.
bool takeNoPointerInput(QWindow* window);

// The toolkit's connection and a window's surface on it; null off Wayland, and for a window whose
// surface is not made yet.
wl_display* waylandDisplay();
wl_surface* waylandSurfaceOf(QWindow* window);

}  // namespace platform
