// A frame callback of the program's own on a window's Wayland surface (see FrameCallback.h).
#include "platform/FrameCallback.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-protocol.h>
#include <QGuiApplication>
#include <QWindow>

namespace platform {

bool FrameCallback::request(QWindow* window, std::function<void()> done) {
    cancel();
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!window || !native || !window->handle()) return false;
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
    if (!surface) return false;
    static const wl_callback_listener listener = {&FrameCallback::doneCallback};
    // Made on the surface's queue, the toolkit's default one, which its event loop dispatches.
    callback_ = wl_surface_frame(surface);
    if (!callback_) return false;
    done_ = std::move(done);
    wl_callback_add_listener(callback_, &listener, this);
    return true;
}

void FrameCallback::cancel() {
    if (callback_) wl_callback_destroy(callback_);
    callback_ = nullptr;
    done_ = nullptr;
}

void FrameCallback::doneCallback(void* data, wl_callback*, unsigned int) {
    auto* self = static_cast<FrameCallback*>(data);
    std::function<void()> done = std::move(self->done_);
    self->cancel();
    if (done) done();
}

}  // namespace platform
