// The program on Wayland, through Qt's Wayland platform, on the two compositors most desktops
// are built on (sway for wlroots, Weston), judged by screenshots of their outputs: an opaque
// black view with the cube and the labels that keeps presenting frames while it spins; on sway
// keys that reach the view, labels of the display's scale, also after the window moves to an
// output of another scale, drags that pan by points at every scale, activation changes that
// repaint nothing of the main window, and the touchpad gestures asked for on the seat's pointer.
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

using e2e::black;
using e2e::Compositor;
using e2e::findView;
using e2e::Program;
using e2e::Screenshot;
using e2e::sleepMilliseconds;
using e2e::ViewBox;
using e2e::VirtualPointer;
using e2e::waitForView;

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

// Screenshots until the view shows (at least minWidth wide) and two in a row agree on its box and
// on the camera label's height: the window has taken its place and size (sway tiles it, or moves
// it to another output) and draws at the output's scale. A busy machine may show a frame or two
// of the way there.
bool waitForSettledView(const Compositor& c, Screenshot* shot, ViewBox* box, double scale,
                        const std::string& output = "", int minWidth = 600,
                        int timeoutMilliseconds = 15000) {
    ViewBox last;
    int lastHeight = -1;
    for (int waited = 0; waited < timeoutMilliseconds; waited += 250) {
        if (c.screenshot(shot, output)) {
            *box = findView(*shot);
            int height = cameraLabelHeight(*shot, *box, scale);
            bool shows = box->width() >= minWidth && box->height() >= 440;
            if (shows && height == lastHeight && box->x0 == last.x0 && box->y0 == last.y0 &&
                box->x1 == last.x1 && box->y1 == last.y1)
                return true;
            last = *box;
            lastHeight = shows ? height : -1;
        }
        sleepMilliseconds(250);
    }
    return false;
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
        ASSERT_TRUE(waitForSettledView(compositor, &shot, &view, 1.0)) << program.errorOutput();
        unit = cameraLabelHeight(shot, view, 1.0);
        ASSERT_GT(unit, 12);
        EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
        EXPECT_EQ(program.waitForExit(5000), 0);
    }
    {
        ASSERT_TRUE(compositor.swaymsg("output HEADLESS-1 scale 2"));
        Program program(compositor.clientEnvironment());
        ASSERT_TRUE(waitForSettledView(compositor, &shot, &view, 2.0)) << program.errorOutput();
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
    ASSERT_TRUE(waitForSettledView(compositor, &shot, &view, 1.0, "HEADLESS-1"))
        << program.errorOutput();
    EXPECT_NEAR(cameraLabelHeight(shot, view, 1.0), unit, 1);
    ASSERT_TRUE(compositor.swaymsg("[app_id=orbitra] move container to output HEADLESS-2"));
    ASSERT_TRUE(waitForSettledView(compositor, &shot, &view, 2.0, "HEADLESS-2"))
        << program.errorOutput();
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

// Shows or hides the overlay (Ctrl+I) and takes screenshots until one shows the information
// label, in the view's lower left corner and far from the cube, lit or gone. The view draws that
// frame after every event sent before the key, so it shows all that those did too. Keys typed on
// a new virtual keyboard are now and then lost on a busy machine: one that shows no effect within
// three seconds is typed again. With reset, Ctrl+R (Reset View) goes before it.
bool setOverlay(const Compositor& c, const ViewBox& view, double scale, bool shown,
                Screenshot* shot, bool reset = false, int timeoutMilliseconds = 15000) {
    int x = view.x0 + int(12 * scale), y = view.y1 + 1 - int(60 * scale);
    std::vector<std::string> keys = {"-M", "ctrl", "i", "-m", "ctrl"};
    if (reset) keys = {"-M", "ctrl", "r", "i", "-m", "ctrl"};
    for (int waited = 0; waited < timeoutMilliseconds; waited += 100) {
        if (waited % 3000 == 0 && !c.type(keys)) return false;
        if (c.screenshot(shot)) {
            double ink = shot->inkIn(x, y, int(150 * scale), int(46 * scale));
            if (shown ? ink > 0.9 : ink < 0.05) return true;
        }
        sleepMilliseconds(100);
    }
    return false;
}

// Stops the spin (Ctrl+A) and waits until three screenshots in a row show the cube in the same
// place; typed again, as above, while it keeps turning.
bool stopSpin(const Compositor& c, const ViewBox& view, int timeoutMilliseconds = 15000) {
    Centre last;
    int still = 0;
    for (int waited = 0; waited < timeoutMilliseconds; waited += 100) {
        if (waited % 3000 == 0 && !c.type({"-M", "ctrl", "a", "-m", "ctrl"})) return false;
        Screenshot shot;
        if (c.screenshot(&shot)) {
            Centre now = cubeCentre(shot, view);
            bool same = now.pixels == last.pixels && now.x == last.x && now.y == last.y;
            still = same ? still + 1 : 0;
            last = now;
            if (still >= 2) return true;
        }
        sleepMilliseconds(100);
    }
    return false;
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
        // The pan's pixels grow with the view: it must have its tiled size, the output's width
        // but for the borders, before the drag.
        ASSERT_TRUE(waitForSettledView(compositor, &shot, &view, scale, "", 1200 * scale))
            << program.errorOutput();
        // The spin stops, the view is reset so that the cube faces the viewer as at the other
        // scale (where the spin stops depends on how busy the machine is, and the centre of the
        // cube's pixels moves with its turn), and the overlay goes so that no label counts as the
        // cube.
        ASSERT_TRUE(stopSpin(compositor, view)) << "the cube kept turning";
        ASSERT_TRUE(setOverlay(compositor, view, scale, false, &shot, true))
            << "the overlay stayed";
        Centre before = cubeCentre(shot, view);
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
        // The overlay back and gone again: the frames after the whole drag.
        ASSERT_TRUE(setOverlay(compositor, view, scale, true, &shot)) << "the overlay stayed off";
        ASSERT_TRUE(setOverlay(compositor, view, scale, false, &shot)) << "the overlay stayed";
        Centre after = cubeCentre(shot, view);
        moved[scale - 1] = after.x - before.x;
        EXPECT_GT(moved[scale - 1], 10.0 * scale) << "the cube followed the drag to the right";
        EXPECT_NEAR(after.y, before.y, 0.1 * std::abs(moved[scale - 1]) + 1.0) << "and only so";
        EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
        EXPECT_EQ(program.waitForExit(5000), 0);
    }
    EXPECT_NEAR(moved[1], 2.0 * moved[0], 0.1 * moved[0]) << "the pan is in points";
    ASSERT_TRUE(compositor.swaymsg("output HEADLESS-1 resolution 1280x1024 scale 1"));
}

// Headless sway has no touchpad to pinch on, and no protocol lets a client make one; what can be
// seen is that Qt's Wayland platform asks the compositor for the pinch gestures of the seat's
// pointer (pointer-gestures, version 1), which is where the view's Magnify and Rotate come from.
TEST(OnSway, PinchGesturesAreAskedForOnTheSeatsPointer) {
    Compositor compositor(Compositor::Kind::Sway);
    ASSERT_EQ(compositor.error(), "");
    VirtualPointer pointer(compositor.socketPath());  // the seat offers a pointer from now on
    ASSERT_EQ(pointer.error(), "");
    std::vector<std::string> env = compositor.clientEnvironment();
    env.push_back("WAYLAND_DEBUG=client");
    Program program(env);
    Screenshot shot;
    ViewBox view;
    ASSERT_TRUE(waitForView(compositor, &shot, &view)) << program.errorOutput();
    std::string log = program.errorOutput();
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(-> wl_registry@\d+\.bind\(\d+, "zwp_pointer_gestures_v1", 1,)")));
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(-> zwp_pointer_gestures_v1@\d+\.get_pinch_gesture\(new id )"
                        R"(zwp_pointer_gesture_pinch_v1@\d+, wl_pointer@\d+\))")));
    EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
    EXPECT_EQ(program.waitForExit(5000), 0);
}

}  // namespace
