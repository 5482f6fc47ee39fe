// The window system's quirks, decided from the platform's name and the alpha bits it gave: the
// Wayland platforms under each of Qt's names, X11, the platforms without a compositor.
#include <gtest/gtest.h>

#include "platform/WindowSystemQuirks.h"

namespace {

using platform::quirksFor;
using platform::WindowSystemQuirks;

TEST(WindowSystemQuirks, ByPlatformAndAlpha) {
    struct Case {
        const char* name;
        const char* platform;
        int alphaBits;
        bool presentBeforeExposure, opaqueAlphaFill, replaceStaleBackBuffer, holdFramesUntilShown;
    } cases[] = {
        {"x11", "xcb", 0, false, false, false, false},
        {"x11_with_alpha", "xcb", 8, false, true, false, false},
        {"wayland", "wayland", 0, true, false, true, true},
        {"wayland_egl_with_alpha", "wayland-egl", 8, true, true, true, true},
        {"wayland_xcomposite", "wayland-xcomposite-egl", 0, true, false, true, true},
        {"offscreen", "offscreen", 0, false, false, false, false},
        {"a_name_that_only_ends_in_wayland", "xwayland", 0, false, false, false, false},
        {"empty", "", 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSystemQuirks q = quirksFor(c.platform, c.alphaBits);
        EXPECT_EQ(q.presentBeforeExposure, c.presentBeforeExposure);
        EXPECT_EQ(q.opaqueAlphaFill, c.opaqueAlphaFill);
        EXPECT_EQ(q.replaceStaleBackBuffer, c.replaceStaleBackBuffer);
        EXPECT_EQ(q.holdFramesUntilShown, c.holdFramesUntilShown);
    }
}

}  // namespace
