// The program on Wayland, through Qt's Wayland platform, on the two compositors most desktops
// are built on (sway for wlroots, Weston), judged by screenshots of their outputs: an opaque
// black view with the cube and the labels that keeps presenting frames while it spins; on sway
// keys that reach the view, labels of the display's scale, also after the window moves to an
// output of another scale, drags that pan by points at every scale, and activation changes that
// repaint nothing of the main window.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>

#include "e2e/Compositor.h"
#include "e2e/ProgramDriver.h"
#include "e2e/VirtualPointer.h"

namespace {

using e2e::Compositor;
using e2e::Program;
using e2e::Screenshot;
using e2e::sleepMilliseconds;
using e2e::VirtualPointer;

bool black(Screenshot::Pixel p) {
    return p.r <= 6 && p.g <= 6 && p.b <= 6;
}

// The view: the rows that hold a long run of black (300 pixels or more), and the extent of those
// runs. Nothing else on the outputs (panels, title bars, the background) has such runs.
struct ViewBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

ViewBox findView(const Screenshot& shot) {
    ViewBox box{shot.width, shot.height, -1, -1};
    for (int y = 0; y < shot.height; ++y) {
        int bestStart = 0, bestLength = 0;
        for (int x = 0; x < shot.width;) {
            int start = x;
            while (x < shot.width && black(shot.at(x, y)))
                ++x;
            if (x - start > bestLength) bestStart = start, bestLength = x - start;
            ++x;
        }
        if (bestLength < 300) continue;
        box.x0 = std::min(box.x0, bestStart), box.x1 = std::max(box.x1, bestStart + bestLength - 1);
        box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
    }
    return box;
}

// Screenshots until the view shows (at least 600 x 440 of black around the cube).
bool waitForView(const Compositor& c, Screenshot* shot, ViewBox* box,
                 const std::string& output = "", int timeoutMilliseconds = 15000) {
    for (int waited = 0; waited < timeoutMilliseconds; waited += 250) {
        if (c.screenshot(shot, output)) {
            *box = findView(*shot);
            if (box->width() >= 600 && box->height() >= 440) return true;
        }
        sleepMilliseconds(250);
    }
    return false;
}

// The height in device pixels of the camera label: the run of lit pixels down the column just
// inside its left border, from the top of the stack.
int cameraLabelHeight(const Screenshot& shot, const ViewBox& view, double scale) {
    int x = view.x0 + int(12 * scale);
    int y = view.y0 + int(5 * scale);
    while (y < view.y1 && black(shot.at(x, y)))
        ++y;
    int top = y;
    while (y < view.y1 && !black(shot.at(x, y)))
        ++y;
    return y - top;
}

class OnWayland : public testing::TestWithParam<Compositor::Kind> {};

TEST_P(OnWayland, TheViewIsOpaqueBlackWithTheCubeAndTheLabelsAndKeepsSpinning) {
    Compositor compositor(GetParam());
    ASSERT_EQ(compositor.error(), "");
    std::vector<std::string> env = compositor.clientEnvironment();
    env.push_back("MESA_DEBUG=1");
    Program program(env);
    Screenshot shot;
    ViewBox view;
    ASSERT_TRUE(waitForView(compositor, &shot, &view))
        << "no black view on the output; the program said: " << program.errorOutput();

    // Opaque black in every corner of the view, the cube in its middle.
    for (auto [x, y] : {std::pair{view.x0 + 2, view.y0 + 2},
                        {view.x1 - 2, view.y0 + 2},
                        {view.x1 - 2, view.y1 - 2},
                        {view.x0 + 2, view.y1 - 2}})
        EXPECT_TRUE(black(shot.at(x, y))) << "at " << x << ", " << y;
    int cx = (view.x0 + view.x1) / 2, cy = (view.y0 + view.y1) / 2;
    EXPECT_GT(shot.inkIn(cx - 40, cy - 40, 80, 80), 0.9) << "the cube";
    EXPECT_GT(shot.inkIn(view.x0 + 10, view.y0 + 10, 120, 14), 0.3) << "the camera label";
    EXPECT_GT(shot.inkIn(view.x0 + 10, view.y1 - 50, 120, 40), 0.3) << "the information label";

    // The spin keeps presenting new frames.
    sleepMilliseconds(500);
    Screenshot later;
    ASSERT_TRUE(compositor.screenshot(&later));
    int x0, y0, x1, y1;
    EXPECT_TRUE(later.differenceBounds(shot, &x0, &y0, &x1, &y1)) << "the picture stood still";

    // Closed by the compositor (sway) or ended by a signal (Weston), it ends with status 0.
    if (GetParam() == Compositor::Kind::Sway)
        EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
    else
        kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForExit(5000), 0);
    EXPECT_EQ(program.errorOutput(), "") << "Mesa or the program reported something";
}

INSTANTIATE_TEST_SUITE_P(Compositors, OnWayland,
                         testing::Values(Compositor::Kind::Sway, Compositor::Kind::Weston),
                         [](const testing::TestParamInfo<Compositor::Kind>& info) {
                             return info.param == Compositor::Kind::Sway ? "sway" : "weston";
                         });

// Keys reach the view on Wayland, where the keyboard goes to the main window's surface, not to
// the view's: with the spin stopped (Ctrl+A, a menu shortcut), h hides the help.
TEST(OnSway, KeysReachTheView) {
    Compositor compositor(Compositor::Kind::Sway);
    ASSERT_EQ(compositor.error(), "");
    Program program(compositor.clientEnvironment());
    Screenshot shot;
    ViewBox view;
    ASSERT_TRUE(waitForView(compositor, &shot, &view)) << program.errorOutput();
    ASSERT_TRUE(compositor.type({"-M", "ctrl", "a", "-m", "ctrl"}));
    sleepMilliseconds(300);
    // The help sits centred in the upper third: its box is lit there.
    int cx = (view.x0 + view.x1) / 2, helpY = view.y0 + view.height() / 3;
    ASSERT_TRUE(compositor.screenshot(&shot));
    Screenshot before = shot;
    ASSERT_TRUE(compositor.type({"h"}));
    sleepMilliseconds(300);
    ASSERT_TRUE(compositor.screenshot(&shot));
    Screenshot helped = shot;
    int changed = 0;
    for (int y = helpY - 20; y < helpY + 20; ++y)
        for (int x = cx - 80; x < cx + 80; ++x) {
            Screenshot::Pixel a = before.at(x, y), b = helped.at(x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40) ++changed;
        }
    EXPECT_GT(changed, 500) << "h hid the help";
    EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
    EXPECT_EQ(program.waitForExit(5000), 0);
    EXPECT_EQ(program.errorOutput(), "");
}

TEST(OnSway, LabelsFollowTheOutputsScaleAlsoAfterAMoveToAnotherOutput) {
    Compositor compositor(Compositor::Kind::Sway);
    ASSERT_EQ(compositor.error(), "");
    Screenshot shot;
    ViewBox view;
    int unit = 0;
    {
        Program program(compositor.clientEnvironment());
        ASSERT_TRUE(waitForView(compositor, &shot, &view)) << program.errorOutput();
        unit = cameraLabelHeight(shot, view, 1.0);
        ASSERT_GT(unit, 12);
        EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
        EXPECT_EQ(program.waitForExit(5000), 0);
    }
    {
        ASSERT_TRUE(compositor.swaymsg("output HEADLESS-1 scale 2"));
        Program program(compositor.clientEnvironment());
        ASSERT_TRUE(waitForView(compositor, &shot, &view)) << program.errorOutput();
        EXPECT_NEAR(cameraLabelHeight(shot, view, 2.0), 2 * unit, 2) << "started at scale 2";
        EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
        EXPECT_EQ(program.waitForExit(5000), 0);
        ASSERT_TRUE(compositor.swaymsg("output HEADLESS-1 scale 1"));
    }
    // A second output at scale 2; the window starts on the first and is moved there.
    ASSERT_TRUE(compositor.swaymsg("create_output"));
    ASSERT_TRUE(
        compositor.swaymsg("output HEADLESS-2 resolution 1280x1024 position 1280 0 scale 2"));
    Program program(compositor.clientEnvironment());
    ASSERT_TRUE(waitForView(compositor, &shot, &view, "HEADLESS-1")) << program.errorOutput();
    EXPECT_NEAR(cameraLabelHeight(shot, view, 1.0), unit, 1);
    ASSERT_TRUE(compositor.swaymsg("[app_id=orbitra] move container to output HEADLESS-2"));
    ASSERT_TRUE(waitForView(compositor, &shot, &view, "HEADLESS-2")) << program.errorOutput();
    sleepMilliseconds(500);  // the first frames at the new scale
    ASSERT_TRUE(compositor.screenshot(&shot, "HEADLESS-2"));
    view = findView(shot);
    EXPECT_NEAR(cameraLabelHeight(shot, view, 2.0), 2 * unit, 2) << "after the move";
    EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
    EXPECT_EQ(program.waitForExit(5000), 0);
    EXPECT_EQ(program.errorOutput(), "");
}

// In a client's protocol log (WAYLAND_DEBUG=client): how often the main window's surface (the
// one with the xdg surface) was given a buffer, and how many configure events its toplevel got.
struct MainSurfaceTraffic {
    int attaches = 0, configures = 0;
};

MainSurfaceTraffic mainSurfaceTraffic(const std::string& log) {
    MainSurfaceTraffic t;
    std::smatch m;
    if (!std::regex_search(
            log, m, std::regex(R"(get_xdg_surface\(new id xdg_surface@\d+, (wl_surface@\d+)\))")))
        return t;
    std::string attach = "-> " + m[1].str() + ".attach(";
    for (size_t at = log.find(attach); at != std::string::npos; at = log.find(attach, at + 1))
        ++t.attaches;
    std::regex configure(R"(\] xdg_toplevel@\d+\.configure\()");
    t.configures = int(std::distance(std::sregex_iterator(log.begin(), log.end(), configure),
                                     std::sregex_iterator()));
    return t;
}

// The view's container draws nothing of its own: when the window is deactivated and activated
// again (sway does both on a switch to another workspace and back), the main window's surface
// gets no new buffer; a repaint of the container's area would cost a whole main-window buffer
// each time.
TEST(OnSway, ActivationChangesRepaintNothingOfTheMainWindow) {
    Compositor compositor(Compositor::Kind::Sway);
    ASSERT_EQ(compositor.error(), "");
    std::vector<std::string> env = compositor.clientEnvironment();
    env.push_back("WAYLAND_DEBUG=client");
    Program program(env);
    Screenshot shot;
    ViewBox view;
    ASSERT_TRUE(waitForView(compositor, &shot, &view));
    sleepMilliseconds(500);  // the first paints at the tiled size are done
    MainSurfaceTraffic before = mainSurfaceTraffic(program.errorOutput());
    ASSERT_GT(before.attaches, 0) << "the protocol log names the main surface";
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(compositor.swaymsg("workspace 2"));
        sleepMilliseconds(200);
        ASSERT_TRUE(compositor.swaymsg("workspace 1"));
        sleepMilliseconds(200);
    }
    sleepMilliseconds(300);
    MainSurfaceTraffic after = mainSurfaceTraffic(program.errorOutput());
    EXPECT_GE(after.configures - before.configures, 6) << "each switch changed the activation";
    EXPECT_EQ(after.attaches, before.attaches);
    EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
    EXPECT_EQ(program.waitForExit(5000), 0);
}

// The centre of the cube's faces: the coloured pixels in the view (not the black of the background
// and the edges, nor the greys and white of the labels).
struct Centre {
    double x = 0, y = 0;
    int pixels = 0;
};

Centre cubeCentre(const Screenshot& shot, const ViewBox& view) {
    Centre c;
    double sx = 0, sy = 0;
    for (int y = view.y0; y <= view.y1; ++y)
        for (int x = view.x0; x <= view.x1; ++x) {
            Screenshot::Pixel p = shot.at(x, y);
            int high = std::max({p.r, p.g, p.b}), low = std::min({p.r, p.g, p.b});
            if (high > 60 && high - low > 40) sx += x, sy += y, ++c.pixels;
        }
    if (c.pixels) c.x = sx / c.pixels, c.y = sy / c.pixels;
    return c;
}

// A right drag pans the cube by as many points as the pointer moved, at any output scale: on an
// output of the same logical size (so the view is as many points wide), the same drag moves it
// twice as many device pixels at scale 2 as at scale 1, and straight along the drag.
TEST(OnSway, ARightDragPansByPointsAtEveryScale) {
    Compositor compositor(Compositor::Kind::Sway);
    ASSERT_EQ(compositor.error(), "");
    double moved[2] = {0, 0};
    for (int scale : {1, 2}) {
        SCOPED_TRACE("output scale " + std::to_string(scale));
        std::string size = std::to_string(1280 * scale) + "x" + std::to_string(1024 * scale);
        ASSERT_TRUE(compositor.swaymsg("output HEADLESS-1 resolution " + size + " scale " +
                                       std::to_string(scale)));
        VirtualPointer pointer(compositor.socketPath());
        ASSERT_EQ(pointer.error(), "");
        Program program(compositor.clientEnvironment());
        Screenshot shot;
        ViewBox view;
        ASSERT_TRUE(waitForView(compositor, &shot, &view)) << program.errorOutput();
        // The overlay's switch (Ctrl+I) marks where the program has got to: once the screen
        // shows it off and on again, everything sent before has been taken and drawn. A key
        // that a loaded machine lost (a new virtual keyboard each time, shortcuts only once the
        // application is active) is sent again.
        auto ctrl = [&](const char* key) { compositor.type({"-M", "ctrl", key, "-m", "ctrl"}); };
        auto overlayShown = [&] {
            Screenshot s;
            compositor.screenshot(&s);
            return s.inkIn(view.x0 + 12 * scale, view.y1 - 56 * scale, 150 * scale, 44 * scale) >
                   0.9;
        };
        auto setOverlay = [&](bool shown) {
            for (int i = 0; i < 10 && overlayShown() != shown; ++i) {
                ctrl("i");
                e2e::waitFor([&] { return overlayShown() == shown; }, 3000);
            }
            return overlayShown() == shown;
        };
        auto settledCentre = [&] {
            EXPECT_TRUE(setOverlay(false) && setOverlay(true)) << "the overlay's switch";
            compositor.screenshot(&shot);
            return cubeCentre(shot, view);
        };
        Centre before = settledCentre();
        for (int i = 0; i < 5; ++i) {
            ctrl("a");  // the spin stops
            Centre once = settledCentre();
            before = settledCentre();
            if (once.x == before.x && once.y == before.y) break;
        }
        ASSERT_GT(before.pixels, 1000) << "the cube is in the view";

        const int width = 1280, height = 1024;  // the layout, in logical pixels
        int x = (view.x0 + view.x1) / 2 / scale, y = (view.y0 + view.y1) / 2 / scale;
        ASSERT_TRUE(pointer.moveTo(x, y, width, height));
        sleepMilliseconds(50);
        ASSERT_TRUE(pointer.button(VirtualPointer::kRight, true));
        for (int step = 1; step <= 10; ++step) {
            sleepMilliseconds(20);
            ASSERT_TRUE(pointer.moveTo(x + 6 * step, y, width, height));
        }
        ASSERT_TRUE(pointer.button(VirtualPointer::kRight, false));
        Centre after = settledCentre();
        moved[scale - 1] = after.x - before.x;
        EXPECT_GT(moved[scale - 1], 10.0 * scale) << "the cube followed the drag to the right";
        EXPECT_NEAR(after.y, before.y, 0.1 * std::abs(moved[scale - 1]) + 1.0) << "and only so";
        EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
        EXPECT_EQ(program.waitForExit(5000), 0);
    }
    EXPECT_NEAR(moved[1], 2.0 * moved[0], 0.1 * moved[0]) << "the pan is in points";
    ASSERT_TRUE(compositor.swaymsg("output HEADLESS-1 resolution 1280x1024 scale 1"));
}

}  // namespace
