// What the platform runs on, detected once (FactsDetection.cpp): Qt's run-time version, Qt's
// platform, the window manager or compositor and its version, the OpenGL driver and the alpha bits
// the window system gave the view's surface. Plain data, without Qt, so that every decision made
// from it (Workarounds.h) is tested as a table.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct Version {
    int major = -1, minor = 0, patch = 0;  // major -1: not known
    bool known() const { return major >= 0; }
    // The first "N.N" or "N.N.N" in the text ("4.5 (Compatibility Profile) Mesa 22.3.6" gives
    // 4.5.0); not known when there is none.
    static Version parse(std::string_view text);
};

// Whether Qt's platform of this name ("wayland", "wayland-egl", ...) speaks Wayland.
bool isWaylandPlatform(std::string_view platformName);

struct Facts {
    Version qt;            // Qt's run-time version (qVersion)
    std::string platform;  // Qt's platform name: "xcb", "wayland", ...; empty before Qt starts
    // X11: the window manager's name by _NET_SUPPORTING_WM_CHECK, empty when none names itself;
    // Wayland: the program serving the display's socket (CompositorIdentity.h), empty when not
    // known.
    std::string windowManager;
    // Its version where it can be read without starting anything, as read: openbox's
    // _OB_VERSION ("3.6.1"), sway's answer on its IPC socket ("1.7"), the version in the name of
    // the library weston, kwin_wayland or mutter runs on ("10.0.1", "5.27.5", "43"); empty when
    // not known (other window managers and compositors).
    std::string windowManagerVersion;
    // X11: the X server is a Wayland compositor's Xwayland.
    bool xwayland = false;
    // Known once the view's context exists (or the diagnostics' context).
    bool openGLKnown = false;
    std::string glRenderer;  // GL_RENDERER: "llvmpipe (LLVM 15.0.6, 256 bits)"
    std::string glVersion;   // GL_VERSION: "4.5 (Compatibility Profile) Mesa 22.3.6"
    int alphaBits = 0;       // of the surface format the window system gave the view

    bool wayland() const { return isWaylandPlatform(platform); }
    bool x11() const { return platform == "xcb"; }
    // Mesa's version from GL_VERSION ("... Mesa 22.3.6"); not known on other drivers.
    Version mesa() const;
    // Mesa's software rasteriser.
    bool llvmpipe() const { return glRenderer.rfind("llvmpipe", 0) == 0; }
};

}  // namespace platform
