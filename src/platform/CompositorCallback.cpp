// A callback of the program's own from the Wayland compositor (see CompositorCallback.h).
#include "platform/CompositorCallback.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-protocol.h>
#include <QGuiApplication>
#include <QWindow>

namespace platform {

namespace {

// One of the toolkit's own Wayland objects, by Qt's name for it; null off Wayland.
void* integrationResource(const char* name) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native ? native->nativeResourceForIntegration(name) : nullptr;
}

}  // namespace

wl_display* waylandDisplay() {
    return static_cast<wl_display*>(integrationResource("wl_display"));
}

wl_surface* waylandSurfaceOf(QWindow* window) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!window || !native || !window->handle()) return nullptr;
    return static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
}

// Both are made on the toolkit's default queue, which its event loop dispatches: `done` runs on
// the thread that runs the toolkit's events.
bool commitSurface(QWindow* window) {
    wl_surface* surface = waylandSurfaceOf(window);
    if (surface) wl_surface_commit(surface);
    return surface != nullptr;
}

bool takeNoPointerInput(QWindow* window) {
    wl_surface* surface = waylandSurfaceOf(window);
    auto* compositor = static_cast<wl_compositor*>(integrationResource("compositor"));
    wl_region* none = surface && compositor ? wl_compositor_create_region(compositor) : nullptr;
    if (!none) return false;
    wl_surface_set_input_region(surface, none);
    wl_region_destroy(none);
    return true;
}

bool CompositorCallback::frame(QWindow* window, bool commitNow, std::function<void()> done) {
    cancel();
    wl_surface* surface = waylandSurfaceOf(window);
    if (!surface || !listen(wl_surface_frame(surface), std::move(done))) return false;
    if (commitNow) wl_surface_commit(surface);
    return true;
}

bool CompositorCallback::roundTrip(std::function<void()> done) {
    cancel();
    wl_display* display = waylandDisplay();
    return display && listen(wl_display_sync(display), std::move(done));
}

bool CompositorCallback::listen(wl_callback* callback, std::function<void()> done) {
    static const wl_callback_listener listener = {&CompositorCallback::doneCallback};
    if (!callback) return false;
    callback_ = callback;
    done_ = std::move(done);
    wl_callback_add_listener(callback_, &listener, this);
    return true;
}

void CompositorCallback::cancel() {
    if (callback_) wl_callback_destroy(callback_);
    callback_ = nullptr;
    done_ = nullptr;
}

void CompositorCallback::doneCallback(void* data, wl_callback*, unsigned int) {
    auto* self = static_cast<CompositorCallback*>(data);
    std::function<void()> done = std::move(self->done_);
    self->cancel();
    if (done) done();
}

}  // namespace platform
