// The virtual pointer: wlroots' zwlr_virtual_pointer_manager_v1 (version 1), through the code
// that wayland-scanner generates at build time from the protocol's description
// (protocols/wlr-virtual-pointer-unstable-v1.xml).
#include "e2e/VirtualPointer.h"

#include <wayland-client.h>

#include <chrono>
#include <cstring>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace e2e {

namespace {

// Here data is the address of the object's manager_, so the bound proxy lands directly in the
// member, which stays null if the interface is never announced.
void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        *static_cast<zwlr_virtual_pointer_manager_v1**>(data) =
            static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {global, globalRemove};

// Event times in the 32 bits the protocol carries. The count wraps after about 49.7 days, so only
// differences between times mean anything.
uint32_t milliseconds() {
    using namespace std::chrono;
    return uint32_t(
        duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

VirtualPointer::VirtualPointer(const std::string& socketPath) {
    display_ = wl_display_connect(socketPath.c_str());
    if (!display_) {
        error_ = "cannot connect to " + socketPath;
        return;
    }
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &kRegistryListener, &manager_);
    // manager_ is set during this roundtrip; testing it earlier would find null.
    wl_display_roundtrip(display_);
    wl_registry_destroy(registry);
    if (!manager_) {
        error_ = "the compositor offers no virtual pointers";
        return;
    }
    // The null seat leaves the choice of seat to the compositor.
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, nullptr);
    if (!pointer_ || wl_display_roundtrip(display_) < 0) error_ = "cannot make a virtual pointer";
}

// The pointer goes before its manager, and the roundtrip delivers both requests before the
// connection closes.
VirtualPointer::~VirtualPointer() {
    if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
    if (manager_) zwlr_virtual_pointer_manager_v1_destroy(manager_);
    if (display_) {
        wl_display_roundtrip(display_);
        wl_display_disconnect(display_);
    }
}

// Ends the group of events queued by the caller, then waits until the compositor has processed it;
// false when the connection has failed. Callers check pointer_ first.
bool VirtualPointer::send() {
    zwlr_virtual_pointer_v1_frame(pointer_);
    return wl_display_roundtrip(display_) >= 0;
}

// The position is a fraction of the given extent: x 960 with width 1920 is halfway across,
// whatever the output's own size. Negative values are refused because the unsigned cast would turn
// -1 into 4294967295.
bool VirtualPointer::moveTo(int x, int y, int width, int height) {
    if (!pointer_ || x < 0 || y < 0 || width <= 0 || height <= 0) return false;
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, milliseconds(), uint32_t(x), uint32_t(y),
                                            uint32_t(width), uint32_t(height));
    return send();
}

// Sends one change only: a click takes a call with press true and another with false. The code is
// passed on unchanged, as the kernel's button code.
bool VirtualPointer::button(unsigned code, bool press) {
    if (!pointer_) return false;
    zwlr_virtual_pointer_v1_button(
        pointer_, milliseconds(), uint32_t(code),
        uint32_t(press ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED));
    return send();
}

}  // namespace e2e
