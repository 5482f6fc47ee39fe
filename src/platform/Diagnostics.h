// What a bug report needs to know of the machine the program runs on, as plain text.
#pragma once

#include <string>

#include "platform/CompositorIdentity.h"

namespace platform {

class OpenGLView;

// One "name: value" line each: the program's version (from the application's identity) and
// Qt's, the platform (xcb or wayland) with the window manager or compositor where it can be
// told, each screen's size, scale and refresh rate, and the view's OpenGL context: vendor,
// renderer, version, rectangle textures and swap interval. The view's context is made current.
std::string diagnostics(OpenGLView* view);

// The X11 window manager by _NET_SUPPORTING_WM_CHECK (named "unnamed" when it gives no name),
// with openbox's version; empty when there is none or the platform is another.
CompositorIdentity windowManagerIdentity();
// The path of the Wayland display's socket, empty when it cannot be told.
std::string waylandSocketPath();
// Whether the X server is a compositor's Xwayland (its outputs are named XWAYLAND<n>).
bool onXwayland();

}  // namespace platform
