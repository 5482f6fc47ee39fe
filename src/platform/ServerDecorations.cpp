// Asks the Wayland compositor's registry, on a connection of its own, for xdg-decoration.
#include "platform/ServerDecorations.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

#include "platform/WindowSystemQuirks.h"

namespace platform {

namespace {

// The registry listener sets a flag, reached through its data pointer, when the decoration manager
// is announced, and that flag decides whether the environment variable gets set.
void global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) *static_cast<bool*>(data) = true;
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener = {global, globalRemove};

}  // namespace

void preferServerDecorations(const char* chosenPlatform) {
    const char* set = std::getenv("QT_WAYLAND_DISABLE_WINDOWDECORATION");
    if (set && *set) return;
    // A chosen platform decides alone; WAYLAND_DISPLAY counts only when none was given.
    if (chosenPlatform && *chosenPlatform) {
        if (!isWaylandPlatform(chosenPlatform)) return;
    } else {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (!wayland || !*wayland) return;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return;
    bool offered = false;
    if (wl_registry* registry = wl_display_get_registry(display)) {
        wl_registry_add_listener(registry, &kListener, &offered);
        // Blocks until the compositor has answered the registry request and the listener has run
        // for its globals; before that, offered would still be false.
        wl_display_roundtrip(display);
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    if (offered) setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0);
}

}  // namespace platform
