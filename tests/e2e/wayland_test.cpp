// The program on Wayland, through Qt's Wayland platform, on the two compositors most desktops
// are built on (sway for wlroots, Weston), judged by screenshots of their outputs: an opaque
// black view with the cube and the labels that keeps presenting frames while it spins; on sway
// keys that reach the view, labels of the display's scale, also after the window moves to an
// output of another scale and after a change of the output's scale while it runs, drags that
// pan by points at every scale, and activation changes that repaint nothing of the main window.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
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

// The camera label's height on an output once the view fills its width (the window has its tiled
// size) and the height measured reaches want within the tolerance (want 0: measures the same
// twice running); the last height measured when it never does.
int settledCameraLabelHeight(const Compositor& c, const std::string& output, double scale,
                             int want = 0, int tolerance = 0) {
    int last = -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
        Screenshot shot;
        if (c.screenshot(&shot, output)) {
            ViewBox view = findView(shot);
            if (view.width() == shot.width) {
                int height = cameraLabelHeight(shot, view, scale);
                if (want == 0 ? height > 0 && height == last : std::abs(height - want) <= tolerance)
                    return height;
                last = height;
            }
        }
        sleepMilliseconds(100);
    }
    return last;
}

TEST(OnSway, LabelsFollowTheOutputsScaleAlsoAfterAMoveToAnotherOutput) {
    Compositor compositor(Compositor::Kind::Sway);
    ASSERT_EQ(compositor.error(), "");
    int unit = 0;
    {
        Program program(compositor.clientEnvironment());
        unit = settledCameraLabelHeight(compositor, "HEADLESS-1", 1.0);
        ASSERT_GT(unit, 12) << program.errorOutput();
        EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
        EXPECT_EQ(program.waitForExit(5000), 0);
    }
    {
        ASSERT_TRUE(compositor.swaymsg("output HEADLESS-1 scale 2"));
        Program program(compositor.clientEnvironment());
        EXPECT_NEAR(settledCameraLabelHeight(compositor, "HEADLESS-1", 2.0, 2 * unit, 2), 2 * unit,
                    2)
            << "started at scale 2";
        EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
        EXPECT_EQ(program.waitForExit(5000), 0);
        ASSERT_TRUE(compositor.swaymsg("output HEADLESS-1 scale 1"));
    }
    // A second output at scale 2; the window starts on the first and is moved there.
    ASSERT_TRUE(compositor.swaymsg("create_output"));
    ASSERT_TRUE(
        compositor.swaymsg("output HEADLESS-2 resolution 1280x1024 position 1280 0 scale 2"));
    Program program(compositor.clientEnvironment());
    EXPECT_NEAR(settledCameraLabelHeight(compositor, "HEADLESS-1", 1.0, unit, 1), unit, 1)
        << program.errorOutput();
    ASSERT_TRUE(compositor.swaymsg("[app_id=orbitra] move container to output HEADLESS-2"));
    EXPECT_NEAR(settledCameraLabelHeight(compositor, "HEADLESS-2", 2.0, 2 * unit, 2), 2 * unit, 2)
        << "after the move";
    EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
    EXPECT_EQ(program.waitForExit(5000), 0);
    EXPECT_EQ(program.errorOutput(), "");
}

// In a client's protocol log (WAYLAND_DEBUG=client): the view's surface (the newest subsurface),
// the buffer scale last set on it and the size of the buffer last attached to it.
struct ViewBuffer {
    int scale = 0, width = 0, height = 0;
};

ViewBuffer lastViewBuffer(const std::string& log) {
    ViewBuffer b;
    std::smatch m;
    std::string surface;
    size_t from = 0;
    std::regex subsurface(R"(get_subsurface\(new id wl_subsurface@\d+, (wl_surface@\d+),)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), subsurface);
         it != std::sregex_iterator(); ++it)
        surface = (*it)[1].str(), from = size_t(it->position());
    if (surface.empty()) return b;
    std::string tail = log.substr(from);
    std::regex scale("-> " + surface + R"(\.set_buffer_scale\((\d+)\))");
    for (auto it = std::sregex_iterator(tail.begin(), tail.end(), scale);
         it != std::sregex_iterator(); ++it)
        b.scale = std::stoi((*it)[1].str());
    size_t attach = tail.rfind("-> " + surface + ".attach(wl_buffer@");
    if (attach == std::string::npos) return b;
    size_t id = tail.find("wl_buffer@", attach);
    std::string buffer = tail.substr(id, tail.find(',', id) - id);
    // The newest buffer of that id made before the attach (ids are reused).
    std::string head = log.substr(0, from + attach);
    size_t made = head.rfind("create_buffer(new id " + buffer + ",");
    if (made == std::string::npos || !std::regex_search(head.cbegin() + long(made), head.cend(), m,
                                                        std::regex(R"(, -?\d+, (\d+), (\d+),)")))
        return b;
    b.width = std::stoi(m[1].str());
    b.height = std::stoi(m[2].str());
    return b;
}

// The bottom-left corner of the view, 150 x 75 points: the information label's first lines (the
// size line among them), which the cube, whatever its turn, never reaches.
int differingInformationPixels(const Screenshot& a, const ViewBox& va, const Screenshot& b,
                               const ViewBox& vb, double scale) {
    int w = int(150 * scale), h = int(75 * scale), differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Screenshot::Pixel p = a.at(va.x0 + x, va.y1 - y), q = b.at(vb.x0 + x, vb.y1 - y);
            if (std::abs(p.r - q.r) > 24 || std::abs(p.g - q.g) > 24 || std::abs(p.b - q.b) > 24)
                ++differing;
        }
    return differing;
}

// A change of the output's scale while the program runs is followed at once: the view's buffers
// take the new scale and are the view's size in device pixels, and the labels (the size line
// among them) look as they do in a program started at the new scale.
struct LiveScale {
    const char* name;
    int from, to;
};

void PrintTo(const LiveScale& c, std::ostream* os) {
    *os << c.from << " to " << c.to;
}

class OnSwayLiveScale : public testing::TestWithParam<LiveScale> {};

TEST_P(OnSwayLiveScale, IsFollowedAsAFreshStartAtTheNewScale) {
    const LiveScale& c = GetParam();
    Compositor compositor(Compositor::Kind::Sway);
    ASSERT_EQ(compositor.error(), "");
    // 640 x 512 logical pixels at scale 3: room for the cube above the information label.
    auto scaleTo = [&](int scale) {
        return compositor.swaymsg("output HEADLESS-1 resolution 1920x1536 scale " +
                                  std::to_string(scale));
    };
    std::vector<std::string> env = compositor.clientEnvironment();
    env.push_back("WAYLAND_DEBUG=client");
    // Waits until the view fills the output's width (the window is tiled to the new layout) and
    // its newest buffer has the scale and the size of the view on the output.
    auto settled = [&](const Program& program, int scale, Screenshot* shot, ViewBox* view) {
        ViewBuffer b;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            if (compositor.screenshot(shot)) {
                *view = findView(*shot);
                b = lastViewBuffer(program.errorOutput());
                if (view->width() == shot->width && b.scale == scale && b.width == view->width() &&
                    b.height == view->height() && compositor.screenshot(shot) &&
                    findView(*shot).width() == view->width())
                    return testing::AssertionSuccess();
            }
            sleepMilliseconds(200);
        }
        return testing::AssertionFailure()
               << "the view's buffer is " << b.width << " x " << b.height << " at scale " << b.scale
               << ", the view " << view->width() << " x " << view->height()
               << " device pixels at scale " << scale;
    };

    ASSERT_TRUE(scaleTo(c.from));
    Screenshot live, fresh;
    ViewBox liveView, freshView;
    {
        Program program(env);
        ASSERT_TRUE(waitForView(compositor, &live, &liveView)) << program.errorOutput();
        ASSERT_TRUE(settled(program, c.from, &live, &liveView));
        ASSERT_TRUE(scaleTo(c.to));
        EXPECT_TRUE(settled(program, c.to, &live, &liveView)) << "after the change";
        EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
        EXPECT_EQ(program.waitForExit(5000), 0);
    }
    Program program(env);
    ASSERT_TRUE(waitForView(compositor, &fresh, &freshView)) << program.errorOutput();
    ASSERT_TRUE(settled(program, c.to, &fresh, &freshView)) << "started at the new scale";
    EXPECT_EQ(liveView.width(), freshView.width());
    EXPECT_EQ(liveView.height(), freshView.height());
    int differing = differingInformationPixels(live, liveView, fresh, freshView, c.to);
    EXPECT_LT(differing, 20) << "of the information label's pixels differ from a fresh start's";
    EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
    EXPECT_EQ(program.waitForExit(5000), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, OnSwayLiveScale,
                         testing::Values(LiveScale{"OneToTwo", 1, 2}, LiveScale{"TwoToOne", 2, 1},
                                         LiveScale{"OneToThree", 1, 3}),
                         [](const testing::TestParamInfo<LiveScale>& info) {
                             return std::string(info.param.name);
                         });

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
        ASSERT_TRUE(compositor.type({"-M", "ctrl", "a", "-m", "ctrl"}));  // the spin stops
        sleepMilliseconds(300);
        ASSERT_TRUE(compositor.screenshot(&shot));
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
        sleepMilliseconds(300);
        ASSERT_TRUE(compositor.screenshot(&shot));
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

}  // namespace
