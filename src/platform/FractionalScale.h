// The view's drawing at the compositor's fractional scale (fractional-scale-viewport): the scale
// the compositor prefers for the view's surface (wp_fractional_scale_v1) and the viewport
// (wp_viewporter) that shows a frame drawn at it pixel for pixel. Qt 6.4 speaks neither protocol:
// it draws at the next whole scale and the compositor shrinks the buffer, so that text and edges
// come out soft. Qt keeps its buffer at its whole scale; the view draws into the corner of it
// that the exact scale fills, and the viewport shows only that corner, at the window's size.
// Private to the platform's sources.
#pragma once

#include <QSize>
#include <functional>

class QWindow;
struct wl_surface;
struct wp_fractional_scale_v1;
struct wp_viewport;

namespace platform {

class FractionalScale {
  public:
    FractionalScale() = default;
    FractionalScale(const FractionalScale&) = delete;
    FractionalScale& operator=(const FractionalScale&) = delete;
    ~FractionalScale();

    // Follows the compositor's preferred scale for the window's Wayland surface, as soon as the
    // surface and the compositor's two globals exist (asked for once per process, on Qt's
    // connection); `changed` runs when the preferred scale changes. Nothing where the compositor
    // offers either protocol not.
    void follow(QWindow* window, std::function<void()> changed);
    // The window's surface is going (or its native window is made anew): the objects on it go
    // first, and come back for its next surface.
    void detach();
    // The scale to draw at where it is not Qt's: the compositor's preferred one when it is below
    // Qt's whole scale `whole` (the buffer holds the frame) and not whole itself; 0 otherwise.
    double scale(double whole) const;
    // Before a frame is handed to the compositor: shows the `drawn` pixels at the bottom left of
    // Qt's buffer (at buffer scale `whole`) at the window's `logical` size, or, when the frame
    // fills the buffer (`drawn` empty), the whole buffer as Qt gives it.
    void present(QSize logical, QSize drawn, int whole);

  private:
    struct Globals;
    static Globals& globals();
    void attach();
    static void preferredScale(void* data, wp_fractional_scale_v1*, unsigned int scale);

    QWindow* window_ = nullptr;
    std::function<void()> changed_;
    wl_surface* surface_ = nullptr;  // the surface the objects below belong to
    wp_fractional_scale_v1* fractional_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    int preferred120_ = 0;  // in 120ths, as the compositor sends it; 0 before it does
    // What the viewport was last set to; empty: unset.
    QSize logical_, drawn_;
};

}  // namespace platform
