// The virtual keyboard: zwp_virtual_keyboard_manager_v1 (version 1), through the code that
// wayland-scanner generates at build time from the protocol's description
// (protocols/virtual-keyboard-unstable-v1.xml); the keymap and the modifiers' state are
// xkbcommon's, the keymap handed over in a memory file.
#include "e2e/VirtualKeyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>

#include "e2e/VirtualPointer.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace e2e {

namespace {

// Filled by global() while the constructor waits on its first roundtrip; a member stays null when
// the compositor announces no such interface.
struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

// Called for each global the compositor announces. The first seat is kept and later ones are
// passed over, since a second bind would lose the first proxy. Both are bound at version 1, so
// only requests of that version may be sent on them.
void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* g = static_cast<Globals*>(data);
    if (!g->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        g->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
// Does nothing, but must exist: libwayland aborts when an event arrives whose listener entry is
// null.
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {global, globalRemove};

}  // namespace

VirtualKeyboard::VirtualKeyboard(const std::string& socketPath) {
    display_ = wl_display_connect(socketPath.c_str());
    if (!display_) {
        error_ = "cannot connect to " + socketPath;
        return;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &kRegistryListener, &g);
    // The announcements are dispatched inside this roundtrip, so g is complete only after it. The
    // registry goes right afterwards, because its listener points at g, a local.
    wl_display_roundtrip(display_);
    wl_registry_destroy(registry);
    // Handed to the members before the check, so that the destructor releases whichever one was
    // bound when the other is absent.
    seat_ = g.seat;
    manager_ = g.manager;
    if (!seat_ || !manager_) {
        error_ = "the compositor offers no seat or no virtual keyboards";
        return;
    }
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    keymap_ = context_ ? xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                       : nullptr;
    state_ = keymap_ ? xkb_state_new(keymap_) : nullptr;
    // The string is allocated for the caller, hence the free on each path below.
    char* text = keymap_ ? xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (!state_ || !text) {
        std::free(text);
        error_ = "no US keymap (xkb-data)";
        return;
    }
    // The compositor maps the file: its size with the terminating NUL, as wl_keyboard gives it.
    size_t size = std::strlen(text) + 1;
    int fd = memfd_create("keymap", MFD_CLOEXEC);
    // A short write counts as a failure too: the compositor would otherwise map a truncated
    // keymap.
    bool written = fd >= 0 && write(fd, text, size) == ssize_t(size);
    std::free(text);
    if (!written) {
        if (fd >= 0) close(fd);
        error_ = "cannot write the keymap";
        return;
    }
    // The keymap has to go out before any key, which the protocol treats as an error without one.
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);
    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
    // libwayland duplicates the descriptor when it queues the request, so this copy can be closed
    // before anything is flushed.
    close(fd);
    if (wl_display_roundtrip(display_) < 0) error_ = "cannot make a virtual keyboard";
}

// Also runs after a constructor that returned early, hence the null checks. The roundtrip makes
// the compositor process the destroy requests before the connection closes.
VirtualKeyboard::~VirtualKeyboard() {
    if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
    if (manager_) zwp_virtual_keyboard_manager_v1_destroy(manager_);
    if (seat_) wl_seat_destroy(seat_);
    if (display_) {
        wl_display_roundtrip(display_);
        wl_display_disconnect(display_);
    }
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

// Looks the keysym up in the keymap's first layout, first level, then sends the key and the
// modifiers that result. "v" is found at keycode 55 and goes out as 47; "V" sits on the second
// level, so it gives false and nothing is sent.
bool VirtualKeyboard::key(const char* keysym, bool press) {
    if (!keyboard_ || !error_.empty()) return false;
    xkb_keysym_t wanted = xkb_keysym_from_name(keysym, XKB_KEYSYM_NO_FLAGS);
    if (wanted == XKB_KEY_NoSymbol) return false;
    // Zero means not found yet; the loop ends at the lowest keycode that matches.
    xkb_keycode_t code = 0;
    for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap_);
         k <= xkb_keymap_max_keycode(keymap_) && !code; ++k) {
        const xkb_keysym_t* syms = nullptr;
        int n = xkb_keymap_key_get_syms_by_level(keymap_, k, 0, 0, &syms);
        for (int i = 0; i < n; ++i)
            if (syms[i] == wanted) code = k;
    }
    if (!code) return false;
    // The protocol's keys are the kernel's codes, xkb's less 8.
    zwp_virtual_keyboard_v1_key(
        keyboard_, VirtualPointer::now(), code - 8,
        press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // state_ lives across calls, so a held Control_L stays in the depressed mask sent with each
    // later key until its own release. It must be updated before the masks are read.
    xkb_state_update_key(state_, code, press ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_modifiers(
        keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    return wl_display_roundtrip(display_) >= 0;
}

// Returns false if any step failed, yet goes on: key() stands left of && ok, so each modifier is
// still released after an earlier failure. For "a" with {"Control_L"}: Control_L down, a down, a
// up, Control_L up. Several modifiers are released in reverse order.
bool VirtualKeyboard::tap(const char* keysym, const std::vector<const char*>& modifiers) {
    bool ok = true;
    for (const char* m : modifiers)
        ok = key(m, true) && ok;
    ok = key(keysym, true) && key(keysym, false) && ok;
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        ok = key(*m, false) && ok;
    return ok;
}

}  // namespace e2e
