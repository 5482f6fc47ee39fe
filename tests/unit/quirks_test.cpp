// The window system's quirks, decided from the platform's name and the alpha bits it gave: the
// Wayland platforms under each of Qt's names, X11, the platforms without a compositor.
#include <gtest/gtest.h>

#include "platform/WindowSystemQuirks.h"

namespace {

using platform::quirksFor;
using platform::WindowSystemQuirks;

// Each row pairs a platform name and alpha depth with the full set of flags. The two xcb rows
// differ only in alpha, 0 against 8, and only opaqueAlphaFill changes between them; the xwayland
// row keeps a match on "wayland" anywhere in the name from passing.
TEST(WindowSystemQuirks, ByPlatformAndAlpha) {
    struct Case {
        const char* name;
        const char* platform;
        int alphaBits;
        // Rows fill these five by position, and as all are bool a swapped column still compiles:
        // keep this order in step with the table.
        bool presentBeforeExposure, opaqueAlphaFill, replaceStaleBackBuffer, holdFramesUntilShown,
            activateMainWindow;
    } cases[] = {
        {"x11", "xcb", 0, false, false, false, false, true},
        {"x11_with_alpha", "xcb", 8, false, true, false, false, true},
        {"wayland", "wayland", 0, true, false, true, true, false},
        {"wayland_egl_with_alpha", "wayland-egl", 8, true, true, true, true, false},
        {"wayland_xcomposite", "wayland-xcomposite-egl", 0, true, false, true, true, false},
        {"offscreen", "offscreen", 0, false, false, false, false, false},
        {"a_name_that_only_ends_in_wayland", "xwayland", 0, false, false, false, false, false},
        {"empty", "", 0, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // EXPECT failures don't stop the loop, so the trace tells which row each one came from.
        SCOPED_TRACE(c.name);
        WindowSystemQuirks q = quirksFor(c.platform, c.alphaBits);
        EXPECT_EQ(q.presentBeforeExposure, c.presentBeforeExposure);
        EXPECT_EQ(q.opaqueAlphaFill, c.opaqueAlphaFill);
        EXPECT_EQ(q.replaceStaleBackBuffer, c.replaceStaleBackBuffer);
        EXPECT_EQ(q.holdFramesUntilShown, c.holdFramesUntilShown);
        EXPECT_EQ(q.activateMainWindow, c.activateMainWindow);
    }
}

}  // namespace
