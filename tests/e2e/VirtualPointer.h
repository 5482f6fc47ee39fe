// A pointer on a wlroots compositor's seat that the tests move and press, made through the
// virtual pointer protocol: headless sway has no input devices, so its seat offers clients no
// pointer until such a device exists. Positions are in the output layout's logical pixels.
#pragma once

#include <string>

struct wl_display;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace e2e {

class VirtualPointer {
  public:
    // Connects to the compositor's socket (a path) and makes the pointer on its default seat.
    explicit VirtualPointer(const std::string& socketPath);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // Empty when the pointer exists; otherwise what went wrong.
    const std::string& error() const { return error_; }
    // To (x, y) of a layout of width x height logical pixels.
    bool moveTo(int x, int y, int width, int height);
    // A Linux button code: 0x110 left, 0x111 right, 0x112 middle.
    bool button(unsigned code, bool press);

    static constexpr unsigned kLeft = 0x110, kRight = 0x111, kMiddle = 0x112;

  private:
    bool send();
    wl_display* display_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    std::string error_;
};

}  // namespace e2e
