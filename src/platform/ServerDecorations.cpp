// Asks the Wayland compositor's registry, on a connection of its own, for xdg-decoration.
#include "platform/ServerDecorations.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

#include "platform/LibraryVariable.h"
#include "platform/WindowSystemQuirks.h"

namespace platform {

namespace {

void global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) *static_cast<bool*>(data) = true;
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener = {global, globalRemove};

LibraryVariable& disableVariable() {
    static LibraryVariable variable("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
    return variable;
}

}  // namespace

void preferServerDecorations(const char* chosenPlatform) {
    const char* set = std::getenv("QT_WAYLAND_DISABLE_WINDOWDECORATION");
    if (set && *set) return;
    // A socket handed over in WAYLAND_SOCKET is the toolkit's, and libwayland takes it before
    // any name: the question is not asked, and Qt may draw decorations, as it would anyway.
    const char* handed = std::getenv("WAYLAND_SOCKET");
    if (handed && *handed) return;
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
        wl_display_roundtrip(display);
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    if (offered) disableVariable().place();
}

void forgetServerDecorationsChoice() {
    disableVariable().remove();
}

}  // namespace platform
