// Asks the Wayland compositor's registry, on a queue of its own, for xdg-decoration.
#include "platform/ServerDecorations.h"

#include <wayland-client.h>

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "platform/WindowSystemQuirks.h"

namespace platform {

namespace {

void global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) *static_cast<bool*>(data) = true;
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener = {global, globalRemove};

}  // namespace

void preferServerDecorations() {
    if (!qGuiApp || !isWaylandPlatform(QGuiApplication::platformName().toStdString())) return;
    const char* set = std::getenv("QT_WAYLAND_DISABLE_WINDOWDECORATION");
    if (set && *set) return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
               : nullptr;
    if (!display) return;
    // A queue of our own: the toolkit's events stay on its queue, for it to dispatch.
    wl_event_queue* queue = wl_display_create_queue(display);
    if (!queue) return;
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    bool offered = false;
    if (wrapped) {
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
        wl_registry* registry = wl_display_get_registry(wrapped);
        if (registry) {
            wl_registry_add_listener(registry, &kListener, &offered);
            wl_display_roundtrip_queue(display, queue);
            wl_registry_destroy(registry);
        }
        wl_proxy_wrapper_destroy(wrapped);
    }
    wl_event_queue_destroy(queue);
    if (offered) setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0);
}

}  // namespace platform
