// The virtual pointer: wlroots' zwlr_virtual_pointer_manager_v1 (version 1) spoken through
// libwayland's generic marshalling. Debian ships no description of that protocol to generate
// code from, so its two interfaces are written out here, each request at its protocol opcode.
#include "e2e/VirtualPointer.h"

#include <wayland-client.h>

#include <chrono>
#include <cstring>

namespace e2e {

namespace {

const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message kPointerRequests[] = {
    {"motion", "uff", kNoTypes},   {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes},   {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},       {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes}, {"axis_discrete", "uufi", kNoTypes},
    {"destroy", "", kNoTypes},
};
enum PointerOpcode {
    kMotion = 0,
    kMotionAbsolute = 1,
    kButton = 2,
    kFrame = 4,
    kAxisSource = 5,
    kAxisDiscrete = 7,
    kDestroy = 8
};
const wl_interface kPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9,
                                        kPointerRequests,          0, nullptr};

const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kPointerInterface};
const wl_message kManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreateTypes},
    {"destroy", "", kNoTypes},
};
enum ManagerOpcode { kCreate = 0, kManagerDestroy = 1 };
const wl_interface kManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, kManagerInterface.name) == 0)
        *static_cast<wl_proxy**>(data) =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManagerInterface, 1));
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {global, globalRemove};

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
    wl_display_roundtrip(display_);
    wl_registry_destroy(registry);
    if (!manager_) {
        error_ = "the compositor offers no virtual pointers";
        return;
    }
    pointer_ =
        wl_proxy_marshal_constructor(manager_, kCreate, &kPointerInterface, nullptr, nullptr);
    if (!pointer_ || wl_display_roundtrip(display_) < 0) error_ = "cannot make a virtual pointer";
}

VirtualPointer::~VirtualPointer() {
    if (pointer_) {
        wl_proxy_marshal(pointer_, kDestroy);
        wl_proxy_destroy(pointer_);
    }
    if (manager_) {
        wl_proxy_marshal(manager_, kManagerDestroy);
        wl_proxy_destroy(manager_);
    }
    if (display_) {
        wl_display_roundtrip(display_);
        wl_display_disconnect(display_);
    }
}

bool VirtualPointer::send() {
    wl_proxy_marshal(pointer_, kFrame);
    return wl_display_roundtrip(display_) >= 0;
}

bool VirtualPointer::moveTo(int x, int y, int width, int height) {
    if (!pointer_ || x < 0 || y < 0 || width <= 0 || height <= 0) return false;
    wl_proxy_marshal(pointer_, kMotionAbsolute, milliseconds(), uint32_t(x), uint32_t(y),
                     uint32_t(width), uint32_t(height));
    return send();
}

bool VirtualPointer::moveBy(double dx, double dy) {
    if (!pointer_) return false;
    wl_proxy_marshal(pointer_, kMotion, milliseconds(), wl_fixed_from_double(dx),
                     wl_fixed_from_double(dy));
    return send();
}

bool VirtualPointer::wheel(int notchesUp, uint32_t time) {
    if (!pointer_) return false;
    // Down is positive on a Wayland axis; a wheel's notch is 15 units of scroll there.
    wl_proxy_marshal(pointer_, kAxisSource, uint32_t(WL_POINTER_AXIS_SOURCE_WHEEL));
    wl_proxy_marshal(pointer_, kAxisDiscrete, time, uint32_t(WL_POINTER_AXIS_VERTICAL_SCROLL),
                     wl_fixed_from_int(-15 * notchesUp), int32_t(-notchesUp));
    return send();
}

uint32_t VirtualPointer::now() {
    return milliseconds();
}

bool VirtualPointer::button(unsigned code, bool press) {
    if (!pointer_) return false;
    wl_proxy_marshal(
        pointer_, kButton, milliseconds(), uint32_t(code),
        uint32_t(press ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED));
    return send();
}

}  // namespace e2e
