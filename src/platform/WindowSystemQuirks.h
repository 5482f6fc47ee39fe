// What the view's window does differently on each window system, decided once from what the
// platform knows when the view's context exists: Qt's platform name and the alpha bits the
// window system gave the surface. Every quirk says what the window system does, where it was
// seen, and what would let it go.
//
// Where the keyboard goes needs no flag, as the platform serves every place it may go. The main
// window, whose focus widget (the view's container) hands the keys on to the view: sway 1.7
// focuses only toplevel surfaces, and on X11 the view's child window refuses the focus, as a
// window manager that focuses the top-level on a click (openbox 3.6) otherwise races with Qt
// 6.4's activation of the clicked child, and the loser's keys go nowhere. And the view's window
// itself: Weston 10's desktop shell gives the keyboard to the clicked subsurface; its keys go to
// the view, or to a menu while one is open. That path goes when Weston focuses the main surface
// of a clicked subsurface.
#pragma once

#include <string_view>

namespace platform {

struct WindowSystemQuirks {
    // Weston 10 maps a subsurface only once a buffer is attached to it, and Qt 6.4 reports a
    // subsurface that gets no frame callbacks as not exposed: until it is first exposed, a
    // frame is presented now and then even so. Goes when Qt exposes a subsurface with its
    // parent before its first buffer.
    bool presentBeforeExposure = false;
    // The window system gave the surface alpha bits that were not asked for (Qt 6.4's Wayland
    // EGL windows on Mesa 22 wherever Qt may draw decorations of its own: Weston, GNOME; see
    // ServerDecorations.h), and a compositor shows through the clear colour's alpha of 0: the
    // alpha is made opaque before each swap. Goes with a surface format without alpha.
    bool opaqueAlphaFill = false;
    // Mesa 22's software EGL on Wayland takes the next back buffer at the end of each swap, at
    // the size the window had then: the first frame after a resize is drawn at the old size
    // (sway 1.7 tiles a new window to another size just after it is mapped, so its first
    // frame was 640 x 480 in a 1280 x 1005 view). Such a frame is presented cleared to black,
    // under which the main window is black too, and drawn again at the new size. Goes when the
    // driver takes the back buffer at the first drawing after a resize.
    bool replaceStaleBackBuffer = false;
    // sway 1.7 tiles a new window with a configure that follows its first mapping, so a frame
    // presented before the compositor has first shown the main window has the size the
    // program asked for, not the tiled one: frames are held back until the main window's first
    // frame callback. Goes when the compositor's first configure carries the final size.
    bool holdFramesUntilShown = false;
    // X11 without a window manager gives a new window no keyboard: the main window asks for it
    // (Qt 6.4 asks the window manager where there is one). Wayland compositors give a new
    // toplevel the keyboard themselves, and Qt warns of the request where the compositor has
    // no activation protocol (Weston 10). Goes with the X sessions that run no window manager.
    bool activateMainWindow = false;
};

// Whether Qt's platform of this name ("wayland", "wayland-egl", ...) speaks Wayland.
bool isWaylandPlatform(std::string_view platformName);

// Qt's platform name ("xcb", "wayland", "wayland-egl", ...) and the alpha bits of the surface
// format the window system gave (none known before the view's context exists).
WindowSystemQuirks quirksFor(std::string_view platformName, int alphaBits = 0);

}  // namespace platform
