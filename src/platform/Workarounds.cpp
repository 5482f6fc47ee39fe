// The table of workarounds and the overrides of ORBITRA_WORKAROUNDS. The stories behind each
// entry are in WORKAROUNDS.md.
#include "platform/Workarounds.h"

#include <cstdlib>

#include "platform/Log.h"

namespace platform {

namespace {

// Serves entries that no fact can decide, either because they apply everywhere or because their
// trigger is only seen at run time. Such an entry is in force until an override switches it off.
bool always(const Facts&) {
    return true;
}
bool onWayland(const Facts& f) {
    return f.wayland();
}
bool onX11(const Facts& f) {
    return f.x11();
}
// Where a compositor shows the windows: as Wayland clients or X clients of its Xwayland.
bool onACompositor(const Facts& f) {
    // The xwayland fact counts only together with X11; on a plain X server this is false.
    return f.wayland() || (f.x11() && f.xwayland);
}
bool surfaceHasAlpha(const Facts& f) {
    return f.alphaBits > 0;
}
// Qt 6.5 draws at the compositor's fractional scale itself.
bool onWaylandBeforeQt65(const Facts& f) {
    // An unknown Qt version answers false, so the entry stays off until the version has been
    // detected. Of the known ones, 5.15 and 6.4 pass, while 6.5 and 7.0 do not.
    return f.wayland() && f.qt.known() && (f.qt.major < 6 || (f.qt.major == 6 && f.qt.minor < 5));
}
// Weston's desktop shell gives the keyboard to the surface clicked, a subsurface too.
bool onWeston(const Facts& f) {
    return f.wayland() && f.windowManager == "weston";
}
// Measured on llvmpipe with an empty shader cache, with Mesa 22.3.
bool llvmpipeOfMesa22(const Facts& f) {
    // Only the major number is compared, so every 22.x release matches.
    return f.llvmpipe() && f.mesa().major == 22;
}

// Lookups stop at the first match, so ids and names must be unique. A name must hold no comma or
// equals sign, since parseWorkaroundOverrides splits on both and could then never match it.
const std::vector<WorkaroundEntry> kTable = {
    // Installed before Qt starts: neither Qt's platform nor Mesa is known yet.
    {Workaround::DisplayLossCrashGuard, "display-loss-crash-guard",
     "always (before Qt starts); it acts only on a fault while the display server has closed a "
     "connection of the process",
     always},
    {Workaround::ServerDecorations, "server-decorations",
     "Wayland named (the probe asks the compositor itself)", always},
    {Workaround::RendererThreads, "renderer-threads", "LP_NUM_THREADS not set (llvmpipe reads it)",
     always},
    {Workaround::ActivateMainWindow, "activate-main-window", "X11", onX11},
    {Workaround::HoldFirstFrames, "hold-first-frames", "Wayland, or X11 through Xwayland",
     onACompositor},
    {Workaround::PresentBeforeExposure, "present-before-exposure",
     "Wayland, while the view is not exposed", onWayland},
    {Workaround::OpaqueAlphaFill, "opaque-alpha-fill", "the view's surface has alpha bits",
     surfaceHasAlpha},
    {Workaround::ReplaceStaleBackBuffer, "replace-stale-back-buffer",
     "Wayland, when EGL's back buffer has another size than the window", onWayland},
    {Workaround::ExposeViewWithMainWindow, "expose-view-with-main-window",
     "Wayland, when the main window is exposed again and the view's window is exposed to the "
     "compositor but not to Qt",
     onWayland},
    {Workaround::RemakeAtNewScale, "remake-at-new-scale",
     "a window's scale is stale (its screen's changed, its own did not)", always},
    {Workaround::KeepHelpWindowsAcrossRemake, "keep-help-windows-across-remake",
     "the main window is made anew with Help windows open", always},
    {Workaround::PaintAtWindowScale, "paint-at-window-scale",
     "Wayland, when a buffer's ratio is not the window's", onWayland},
    {Workaround::FractionalScaleViewport, "fractional-scale-viewport",
     "Wayland with Qt before 6.5, where the compositor offers wp_fractional_scale_v1 and "
     "wp_viewporter and prefers a scale below Qt's whole one for the view",
     onWaylandBeforeQt65},
    {Workaround::PointerThroughMainWindow, "pointer-through-main-window", "Wayland, on Weston",
     onWeston},
    {Workaround::PressOnlyClosesMenu, "press-only-closes-menu",
     "a press reaches the view while a menu is open", always},
    {Workaround::KeysToOpenMenu, "keys-to-open-menu",
     "keys reach the view's own window while a menu is open", always},
    {Workaround::KeysBackAfterMenu, "keys-back-after-menu", "a menu has closed", always},
    {Workaround::RepaintDecorationsOnFocus, "repaint-decorations-on-focus",
     "Wayland, where Qt draws the main window's decorations, when the window gets the focus",
     onWayland},
    {Workaround::NoContainerRepaints, "no-container-repaints", "always", always},
    {Workaround::SettleVertexLayout, "settle-vertex-layout", "llvmpipe of Mesa 22",
     llvmpipeOfMesa22},
};

// Empty until readWorkaroundOverrides has run; before that the facts alone decide.
WorkaroundOverrides gOverrides;
Facts gFacts;

// The match is exact, case included. *w is written only when the name is found, so a caller must
// check the result before reading it.
bool lookUp(std::string_view name, Workaround* w) {
    for (const WorkaroundEntry& e : kTable)
        if (name == e.name) {
            *w = e.id;
            return true;
        }
    return false;
}

}  // namespace

const std::vector<WorkaroundEntry>& workaroundTable() {
    return kTable;
}

// An id without an entry would get the first one, and with it that entry's condition, which is
// always true. The fallback needs a table that is not empty.
const WorkaroundEntry& entryOf(Workaround w) {
    for (const WorkaroundEntry& e : kTable)
        if (e.id == w) return e;
    return kTable.front();  // every enumerator has its entry (the unit test checks)
}

// For example, "hold-first-frames=0,,foo=1" puts (HoldFirstFrames, false) in set, skips the empty
// item and puts "foo=1" in unknown. Spaces are not trimmed, so " hold-first-frames=0" is unknown
// too.
WorkaroundOverrides parseWorkaroundOverrides(std::string_view text) {
    WorkaroundOverrides out;
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        // Without a further comma the rest becomes empty, which ends the loop; a trailing comma
        // does the same.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (item.empty()) continue;
        size_t equals = item.find('=');
        std::string_view name = item.substr(0, equals);
        // Without an equals sign the value is empty and fails the test below. Only the first sign
        // splits: "x=1=0" has the value "1=0" and is refused.
        std::string_view value =
            equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
        Workaround w;
        if ((value != "0" && value != "1") || !lookUp(name, &w)) {
            out.unknown.emplace_back(item);
            continue;
        }
        // Repeated names are all kept in their order, which inForce relies on.
        out.set.emplace_back(w, value == "1");
    }
    return out;
}

bool inForce(Workaround w, const Facts& facts, const WorkaroundOverrides& overrides) {
    // The facts give the starting answer, and an override replaces it in either direction.
    bool on = entryOf(w).needed(facts);
    for (auto [which, value] : overrides.set)
        if (which == w) on = value;  // the last one said counts
    return on;
}

std::string workaroundsInForce(const Facts& facts, const WorkaroundOverrides& overrides) {
    std::string names;
    for (const WorkaroundEntry& e : kTable)
        if (inForce(e.id, facts, overrides))
            names += (names.empty() ? "" : ", ") + std::string(e.name);
    return names.empty() ? "none" : names;
}

void readWorkaroundOverrides() {
    static bool read = false;
    if (read) return;
    // Set before the variable is looked at, so an unset one also counts as read and a second call
    // neither parses nor warns again.
    read = true;
    const char* text = std::getenv("ORBITRA_WORKAROUNDS");
    if (!text) return;
    // Entries that parsed stay in effect even when others in the same text are refused.
    gOverrides = parseWorkaroundOverrides(text);
    if (gOverrides.unknown.empty()) return;
    std::string names;
    for (const std::string& u : gOverrides.unknown)
        names += (names.empty() ? "\"" : ", \"") + u + "\"";
    std::string known;
    for (const WorkaroundEntry& e : kTable)
        known += (known.empty() ? "" : ", ") + std::string(e.name);
    reportFailure("ORBITRA_WORKAROUNDS: ignored " + names,
                  "each entry is NAME=0 or NAME=1, NAME one of " + known);
}

// The reference is writable: detection fills the facts in through it.
Facts& detectedFacts() {
    return gFacts;
}

// Worked out afresh on each call, so the answer can change as more facts are detected; a caller
// that keeps it may hold an outdated one.
bool workaroundInForce(Workaround w) {
    return inForce(w, gFacts, gOverrides);
}

std::string workaroundsInForceNow() {
    return workaroundsInForce(gFacts, gOverrides);
}

}  // namespace platform
