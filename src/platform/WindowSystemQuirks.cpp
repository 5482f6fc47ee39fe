// The window system's quirks from its name: no Qt here, so that the table is tested as data.
#include "platform/WindowSystemQuirks.h"

namespace platform {

bool isWaylandPlatform(std::string_view platformName) {
    // Qt names its Wayland platforms "wayland", "wayland-egl" and so on.
    return platformName.substr(0, 7) == "wayland";
}

WindowSystemQuirks quirksFor(std::string_view platformName, int alphaBits) {
    bool wayland = isWaylandPlatform(platformName);
    WindowSystemQuirks q;
    q.presentBeforeExposure = wayland;
    q.opaqueAlphaFill = alphaBits > 0;
    q.replaceStaleBackBuffer = wayland;
    q.holdFramesUntilShown = wayland;
    q.activateMainWindow = platformName == "xcb";
    return q;
}

}  // namespace platform
