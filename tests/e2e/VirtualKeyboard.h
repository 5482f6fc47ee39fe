// A keyboard on a wlroots compositor's seat that the tests type on, made through the virtual
// keyboard protocol with a whole US keymap (xkbcommon's evdev rules): unlike the keymaps of
// wtype, which bind each key it types and no modifier map, it carries the map that X clients
// take Alt from, so that its keys reach an X client of the compositor's Xwayland as a person's
// do. It stays on the seat while it lives: the program keeps the keyboard focus between keys.
#pragma once

#include <string>
#include <vector>

struct wl_display;
struct wl_seat;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace e2e {

class VirtualKeyboard {
  public:
    // Connects to the compositor's socket (a path) and makes the keyboard on its first seat.
    explicit VirtualKeyboard(const std::string& socketPath);
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    // Empty when the keyboard exists; otherwise what went wrong.
    const std::string& error() const { return error_; }
    // Presses or releases the key whose first level is the keysym ("v", "F10", "Alt_L"), with
    // the modifiers' state that follows.
    bool key(const char* keysym, bool press);
    // The key pressed and released with the modifiers' keys held ({"Alt_L"}, {"Control_L"}).
    bool tap(const char* keysym, const std::vector<const char*>& modifiers = {});

  private:
    wl_display* display_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    std::string error_;
};

}  // namespace e2e
