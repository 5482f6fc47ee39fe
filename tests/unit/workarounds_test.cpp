// The workaround table over the facts it decides from: which workarounds are in force on each
// kind of machine (named rows), the overrides of ORBITRA_WORKAROUNDS, the versions read out of
// the drivers' strings, and WORKAROUNDS.md against the table.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/Workarounds.h"

namespace {

using platform::Facts;
using platform::Version;
using platform::Workaround;
using platform::WorkaroundOverrides;

// The version in this string is LLVM's. The Mesa version has to come from the GL version string
// below, so the two are passed to factsOf separately.
const char* kLlvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
// Two versions stand in this string: 4.5 comes first, and Mesa's 22.3.6 only after the word Mesa.
// Taking the first version found would give 4.5, which the last checks of
// VersionsFromTheDriversStrings rule out for mesa().
const char* kMesa22 = "4.5 (Compatibility Profile) Mesa 22.3.6";

// Builds the facts of one machine, with Qt 6.4.2 unless the caller changes it afterwards. Without
// a renderer the version and alphaBits arguments are ignored, so a row that wants alpha bits must
// name a renderer too. A caller that gives a renderer gives a version as well.
Facts factsOf(const char* platform, const char* renderer = nullptr, const char* version = nullptr,
              int alphaBits = 0) {
    Facts f;
    // The rows depend on this default: at 6.4.2 a Wayland row expects fractional-scale-viewport,
    // and the row that sets 6.5.0 expects the same list without it.
    f.qt = Version::parse("6.4.2");
    f.platform = platform;
    // No renderer stands for the time before a GL context exists. The GL fields then keep the
    // defaults of Facts, and settle-vertex-layout, which needs to know the driver, is expected to
    // be absent.
    if (renderer) {
        f.openGLKnown = true;
        f.glRenderer = renderer;
        f.glVersion = version;
        f.alphaBits = alphaBits;
    }
    return f;
}

// X11 through a compositor's Xwayland.
Facts xwaylandFacts() {
    // The platform name stays xcb, so only the flag tells this machine from plain X11. In the rows
    // below it adds hold-first-frames and changes nothing else.
    Facts f = factsOf("xcb", kLlvmpipe, kMesa22);
    f.xwayland = true;
    return f;
}

// Each row expects the complete list, so a workaround that comes into force where it should not
// fails as surely as one that is missing. A new table entry therefore has to be added to every row
// whose facts call for it, at its place in the order.
TEST(Workarounds, InForceByTheFacts) {
    struct Case {
        const char* name;
        Facts facts;
        // Compared as one exact text: names joined by a comma and a space, in the same relative
        // order in every row. The literals are split only for line length, so each piece that is
        // continued must end in its own comma and space.
        const char* inForce;
    } cases[] = {
        {"x11_llvmpipe_mesa_22", factsOf("xcb", kLlvmpipe, kMesa22),
         "display-loss-crash-guard, server-decorations, renderer-threads, activate-main-window, "
         "remake-at-new-scale, "
         "keep-help-windows-across-remake, press-only-closes-menu, keys-to-open-menu, "
         "keys-back-after-menu, no-container-repaints, settle-vertex-layout"},
        {"x11_surface_with_alpha", factsOf("xcb", kLlvmpipe, kMesa22, 8),
         "display-loss-crash-guard, server-decorations, renderer-threads, activate-main-window, "
         "opaque-alpha-fill, "
         "remake-at-new-scale, keep-help-windows-across-remake, press-only-closes-menu, "
         "keys-to-open-menu, keys-back-after-menu, no-container-repaints, settle-vertex-layout"},
        {"sway_llvmpipe_mesa_22", factsOf("wayland", kLlvmpipe, kMesa22),
         "display-loss-crash-guard, server-decorations, renderer-threads, hold-first-frames, "
         "present-before-exposure, "
         "replace-stale-back-buffer, expose-view-with-main-window, remake-at-new-scale, "
         "keep-help-windows-across-remake, "
         "paint-at-window-scale, fractional-scale-viewport, press-only-closes-menu, "
         "keys-to-open-menu, "
         "keys-back-after-menu, repaint-decorations-on-focus, no-container-repaints, "
         "settle-vertex-layout"},
        {"weston_wayland_egl_with_alpha",
         [] {
             // Three things differ from the sway row. The name wayland-egl must count as Wayland
             // just like wayland, 8 alpha bits bring opaque-alpha-fill, and weston as window
             // manager brings pointer-through-main-window.
             Facts f = factsOf("wayland-egl", kLlvmpipe, kMesa22, 8);
             f.windowManager = "weston";
             return f;
         }(),
         "display-loss-crash-guard, server-decorations, renderer-threads, hold-first-frames, "
         "present-before-exposure, "
         "opaque-alpha-fill, replace-stale-back-buffer, expose-view-with-main-window, "
         "remake-at-new-scale, "
         "keep-help-windows-across-remake, paint-at-window-scale, fractional-scale-viewport, "
         "pointer-through-main-window, press-only-closes-menu, "
         "keys-to-open-menu, keys-back-after-menu, repaint-decorations-on-focus, "
         "no-container-repaints, settle-vertex-layout"},
        // Weston's window manager for X clients: their windows are no subsurfaces.
        {"x11_through_westons_xwayland",
         [] {
             // The expected list equals that of x11_through_xwayland: the name weston alone must
             // not bring pointer-through-main-window when the platform is xcb.
             Facts f = xwaylandFacts();
             f.windowManager = "weston";
             return f;
         }(),
         "display-loss-crash-guard, server-decorations, renderer-threads, activate-main-window, "
         "hold-first-frames, remake-at-new-scale, "
         "keep-help-windows-across-remake, press-only-closes-menu, keys-to-open-menu, "
         "keys-back-after-menu, no-container-repaints, settle-vertex-layout"},
        {"x11_through_xwayland", xwaylandFacts(),
         "display-loss-crash-guard, server-decorations, renderer-threads, activate-main-window, "
         "hold-first-frames, remake-at-new-scale, "
         "keep-help-windows-across-remake, press-only-closes-menu, keys-to-open-menu, "
         "keys-back-after-menu, no-container-repaints, settle-vertex-layout"},
        {"hardware_driver_of_mesa_22",
         factsOf("xcb", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", kMesa22),
         "display-loss-crash-guard, server-decorations, renderer-threads, activate-main-window, "
         "remake-at-new-scale, "
         "keep-help-windows-across-remake, press-only-closes-menu, keys-to-open-menu, "
         "keys-back-after-menu, no-container-repaints"},
        {"llvmpipe_of_mesa_23",
         factsOf("xcb", kLlvmpipe, "4.5 (Compatibility Profile) Mesa 23.2.1"),
         "display-loss-crash-guard, server-decorations, renderer-threads, activate-main-window, "
         "remake-at-new-scale, "
         "keep-help-windows-across-remake, press-only-closes-menu, keys-to-open-menu, "
         "keys-back-after-menu, no-container-repaints"},
        {"a_driver_that_is_not_mesa",
         factsOf("xcb", "llvmpipe-lookalike", "4.6.0 NVIDIA 535.104.05"),
         "display-loss-crash-guard, server-decorations, renderer-threads, activate-main-window, "
         "remake-at-new-scale, "
         "keep-help-windows-across-remake, press-only-closes-menu, keys-to-open-menu, "
         "keys-back-after-menu, no-container-repaints"},
        {"before_the_context_exists", factsOf("wayland"),
         "display-loss-crash-guard, server-decorations, renderer-threads, hold-first-frames, "
         "present-before-exposure, "
         "replace-stale-back-buffer, expose-view-with-main-window, remake-at-new-scale, "
         "keep-help-windows-across-remake, "
         "paint-at-window-scale, fractional-scale-viewport, press-only-closes-menu, "
         "keys-to-open-menu, "
         "keys-back-after-menu, repaint-decorations-on-focus, no-container-repaints"},
        {"a_name_that_only_ends_in_wayland", factsOf("xwayland", kLlvmpipe, kMesa22),
         "display-loss-crash-guard, server-decorations, renderer-threads, remake-at-new-scale, "
         "keep-help-windows-across-remake, press-only-closes-menu, keys-to-open-menu, "
         "keys-back-after-menu, no-container-repaints, settle-vertex-layout"},
        {"wayland_with_qt_6_5",
         [] {
             // Same machine as the sway row but for Qt, so the one name missing from the list,
             // fractional-scale-viewport, is decided by the Qt version alone.
             Facts f = factsOf("wayland", kLlvmpipe, kMesa22);
             f.qt = Version::parse("6.5.0");
             return f;
         }(),
         "display-loss-crash-guard, server-decorations, renderer-threads, hold-first-frames, "
         "present-before-exposure, "
         "replace-stale-back-buffer, expose-view-with-main-window, remake-at-new-scale, "
         "keep-help-windows-across-remake, "
         "paint-at-window-scale, press-only-closes-menu, keys-to-open-menu, "
         "keys-back-after-menu, repaint-decorations-on-focus, no-container-repaints, "
         "settle-vertex-layout"},
        // What the crash guard is decided by: the process's facts before Qt has a platform.
        {"before_qt_starts", factsOf(""),
         "display-loss-crash-guard, server-decorations, renderer-threads, remake-at-new-scale, "
         "keep-help-windows-across-remake, press-only-closes-menu, keys-to-open-menu, "
         "keys-back-after-menu, no-container-repaints"},
        {"offscreen", factsOf("offscreen"),
         "display-loss-crash-guard, server-decorations, renderer-threads, remake-at-new-scale, "
         "keep-help-windows-across-remake, press-only-closes-menu, keys-to-open-menu, "
         "keys-back-after-menu, no-container-repaints"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty overrides leave the decision to the facts. EXPECT rather than ASSERT lets the
        // remaining rows run after a failure.
        EXPECT_EQ(platform::workaroundsInForce(c.facts, {}), c.inForce);
    }
}

// Guards the table's own shape, which the override parser and the document check rely on: unique
// names, unique ids, and lookup by id that leads back to the same entry.
TEST(Workarounds, EveryEntryHasItsOwnNameAndCondition) {
    std::set<std::string> names;
    std::set<Workaround> ids;
    // The entry must be taken by reference, because its address is compared below. A copy made by
    // the loop would never equal what entryOf returns.
    for (const platform::WorkaroundEntry& e : platform::workaroundTable()) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(names.insert(e.name).second) << "a second entry of this name";
        EXPECT_TRUE(ids.insert(e.id).second) << "a second entry for one workaround";
        EXPECT_EQ(&platform::entryOf(e.id), &e);
        // Lower-case words joined by single hyphens. This keeps the comma and the equals sign,
        // which separate entries and values in the override text, out of the names. It also
        // refuses digits and underscores.
        EXPECT_TRUE(std::regex_match(e.name, std::regex("[a-z]+(-[a-z]+)*")));
        EXPECT_NE(std::string(e.condition), "");
        // A missing condition ends the test here, so the entries after it and the completeness
        // checks below are not reached.
        ASSERT_NE(e.needed, nullptr);
    }
    // The last enumerator is the table's last entry: every enumerator has its entry.
    EXPECT_EQ(platform::workaroundTable().back().id, Workaround::SettleVertexLayout);
    // With distinct ids and enumerators counted up from 0, a size of last value plus one leaves no
    // gap. An enumerator added after SettleVertexLayout must replace it in both of these checks.
    EXPECT_EQ(ids.size(), size_t(Workaround::SettleVertexLayout) + 1);
}

TEST(Workarounds, Overrides) {
    // By its facts alone this machine has hold-first-frames and present-before-exposure in force,
    // but not opaque-alpha-fill, since its alpha bits are 0. The rows switch against that starting
    // point.
    const Facts sway = factsOf("wayland", kLlvmpipe, kMesa22);
    // Not llvmpipe, so settle-vertex-layout is off by the facts and only the override can turn it
    // on.
    const Facts hardware = factsOf("xcb", "AMD Radeon RX 6600", kMesa22);
    struct Case {
        const char* name;
        const char* text;
        // A reference to sway or hardware above, which must therefore outlive the rows.
        const Facts& facts;
        Workaround which;
        bool inForce;
        // The entries the parser could not use, word for word and in the order given. An entry
        // listed here has no effect: hold-first-frames=off leaves the workaround in force on sway
        // because the facts still decide.
        std::vector<std::string> unknown;
    } cases[] = {
        {"switched_off", "hold-first-frames=0", sway, Workaround::HoldFirstFrames, false, {}},
        {"others_stay", "hold-first-frames=0", sway, Workaround::PresentBeforeExposure, true, {}},
        {"switched_on_where_not_needed",
         "settle-vertex-layout=1",
         hardware,
         Workaround::SettleVertexLayout,
         true,
         {}},
        {"two_at_once",
         "opaque-alpha-fill=1,hold-first-frames=0",
         sway,
         Workaround::OpaqueAlphaFill,
         true,
         {}},
        {"the_last_one_said_counts",
         "hold-first-frames=0,hold-first-frames=1",
         sway,
         Workaround::HoldFirstFrames,
         true,
         {}},
        {"empty_entries_are_nothing",
         ",,hold-first-frames=0,",
         sway,
         Workaround::HoldFirstFrames,
         false,
         {}},
        {"an_unknown_name",
         "hold-first-frame=0,hold-first-frames=0",
         sway,
         Workaround::HoldFirstFrames,
         false,
         {"hold-first-frame=0"}},
        {"no_value",
         "hold-first-frames",
         sway,
         Workaround::HoldFirstFrames,
         true,
         {"hold-first-frames"}},
        {"a_value_other_than_0_or_1",
         "hold-first-frames=off,hold-first-frames=2",
         sway,
         Workaround::HoldFirstFrames,
         true,
         {"hold-first-frames=off", "hold-first-frames=2"}},
        {"names_are_exact",
         "Hold-First-Frames=0",
         sway,
         Workaround::HoldFirstFrames,
         true,
         {"Hold-First-Frames=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text goes straight to the parser, so the test does not depend on the environment it
        // runs in. An unusable entry must not stop the parsing: in an_unknown_name the misspelt
        // first entry is reported and the second still switches the workaround off.
        WorkaroundOverrides o = platform::parseWorkaroundOverrides(c.text);
        EXPECT_EQ(platform::inForce(c.which, c.facts, o), c.inForce);
        EXPECT_EQ(o.unknown, c.unknown);
    }
    // All switched off: none in force.
    std::string all;
    // Builds one text of the form a=0,b=0 from the table itself, so a new entry is covered without
    // a change here.
    for (const platform::WorkaroundEntry& e : platform::workaroundTable())
        all += std::string(all.empty() ? "" : ",") + e.name + "=0";
    // An empty result is spelled out as the word none, not as an empty text.
    EXPECT_EQ(platform::workaroundsInForce(sway, platform::parseWorkaroundOverrides(all)), "none");
}

// Parsing takes the first number that is followed by a point and another number; a missing third
// part counts as 0. So 22.3 reads as 22.3.0, and in Mesa 23.2.1-1~bpo12+rc3 reading ends after the
// 1 of the patch.
TEST(Workarounds, VersionsFromTheDriversStrings) {
    struct Case {
        const char* name;
        const char* text;
        int major, minor, patch;
    } cases[] = {
        {"qt", "6.4.2", 6, 4, 2},
        {"two_parts", "22.3", 22, 3, 0},
        {"the_first_in_a_sentence", "4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5, 0},
        {"after_words", "Mesa 23.2.1-1~bpo12+rc3", 23, 2, 1},
        {"a_lone_number_is_none", "LLVM 15", -1, 0, 0},
        {"a_trailing_point", "15.", -1, 0, 0},
        {"nothing", "", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Version v = Version::parse(c.text);
        EXPECT_EQ(v.major, c.major);
        // Where no version was found, only the major of -1 is checked. The zeros in those rows are
        // fillers and assert nothing.
        if (!v.known()) continue;
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.patch, c.patch);
    }
    EXPECT_EQ(factsOf("xcb", kLlvmpipe, kMesa22).mesa().major, 22);
    // The string does hold a version, 4.6.0, and the renderer is llvmpipe, yet without the word
    // Mesa there is no Mesa version to know.
    EXPECT_FALSE(factsOf("xcb", kLlvmpipe, "4.6.0 NVIDIA 535.104.05").mesa().known());
    EXPECT_TRUE(factsOf("xcb", kLlvmpipe, kMesa22).llvmpipe());
    EXPECT_FALSE(factsOf("xcb", "softpipe", kMesa22).llvmpipe());
}

// WORKAROUNDS.md has a section "## name" for each entry of the table, and none for a name the
// table no longer has.
TEST(Workarounds, EachIsDocumentedAndNoDocumentIsStale) {
    // Read from the source tree at run time. The macro must be a string literal, since it is
    // joined to the path by the compiler.
    std::ifstream file(ORBITRA_SOURCE_DIR "/src/platform/WORKAROUNDS.md");
    // Stops here if the file cannot be opened; otherwise every entry of the table would be
    // reported as undocumented.
    ASSERT_TRUE(file) << "no src/platform/WORKAROUNDS.md";
    std::set<std::string> documented;
    std::string line;
    std::smatch m;
    // The whole line must match: two hashes, a space, then the name in backquotes, with any text
    // after it. Deeper headings and names without backquotes are not counted. The match points
    // into the line, so the name is copied into the set before the next line is read.
    while (std::getline(file, line))
        if (std::regex_match(line, m, std::regex("## `([^`]+)`.*"))) documented.insert(m[1]);
    std::set<std::string> table;
    for (const platform::WorkaroundEntry& e : platform::workaroundTable())
        table.insert(e.name);
    // Both directions are needed: this loop finds entries without a section, the next one finds
    // sections left behind when an entry is renamed or removed.
    for (const std::string& name : table)
        EXPECT_TRUE(documented.count(name)) << name << " has no section in WORKAROUNDS.md";
    for (const std::string& name : documented)
        EXPECT_TRUE(table.count(name))
            << "WORKAROUNDS.md documents " << name << ", which the table has not";
}

}  // namespace
