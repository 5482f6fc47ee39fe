// The program on Wayland, through Qt's Wayland platform, on the two compositors most desktops
// are built on (sway for wlroots, Weston), judged by screenshots of their outputs: an opaque
// black view with the cube and the labels that keeps presenting frames while it spins; on sway
// keys that reach the view, labels of the display's scale, also after the window moves to an
// output of another scale and after a change of the output's scale while it runs, drags that
// pan by points at every scale, activation changes that repaint nothing of the main window, no
// frame handed over as drawn into a back buffer of a stale size, one main-window buffer at its
// tiled size through the first minute, the touchpad gestures asked for on the seat's pointer,
// pans and dollies from fractional pointer positions, quick wheel runs there and back, and the
// camera keys with their repeats. On sway and Weston's X11 backend the drags and the wheel, the
// keys after every way of closing a menu and, on Weston, where Qt draws it, the title bar showing
// the window active after them. The first picture, the drags and the keys after menus also with
// the program as an X client of each compositor's Xwayland (Qt's xcb platform).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/Compositor.h"
#include "e2e/ProgramDriver.h"
#include "e2e/VirtualKeyboard.h"
#include "e2e/VirtualPointer.h"

namespace {

using e2e::black;
using e2e::Compositor;
using e2e::findView;
using e2e::Program;
using e2e::Screenshot;
using e2e::sleepMilliseconds;
using e2e::ViewBox;
using e2e::VirtualKeyboard;
using e2e::VirtualPointer;
using e2e::waitFor;
using e2e::waitForView;

// The name of a compositor in a test's.
std::string compositorName(const testing::TestParamInfo<Compositor::Kind>& info) {
    return e2e::nameOf(info.param);
}

// A compositor and how the program is its client: through Qt's Wayland platform, or as an X
// client of the compositor's Xwayland.
struct Session {
    Compositor::Kind kind;
    bool xwayland = false;
};

std::string nameOf(const Session& s) {
    return std::string(e2e::nameOf(s.kind)) + (s.xwayland ? "_xwayland" : "");
}
void PrintTo(const Session& s, std::ostream* os) {
    *os << nameOf(s);
}
std::string sessionName(const testing::TestParamInfo<Session>& info) {
    return nameOf(info.param);
}

// The sessions where a person drives the program: sway's seat takes the tests' virtual devices,
// Weston's X11 backend XTest's input.
const Session kDrivenSessions[] = {{Compositor::Kind::Sway},
                                   {Compositor::Kind::WestonOnX11},
                                   {Compositor::Kind::Sway, true},
                                   {Compositor::Kind::WestonOnX11, true}};

// The compositor of a session, and the program as its client.
struct InSession {
    Compositor compositor;
    explicit InSession(const Session& s) : compositor(s.kind, s.xwayland), session_(s) {}
    std::vector<std::string> clientEnvironment() const {
        return session_.xwayland ? compositor.xwaylandEnvironment()
                                 : compositor.clientEnvironment();
    }
    // Ends the program as its users would: closed by sway, which asks a Wayland client to close;
    // otherwise by a signal. Its exit status.
    int stop(Program& program) {
        if (session_.kind == Compositor::Kind::Sway && !session_.xwayland)
            EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
        else
            kill(program.pid(), SIGTERM);
        return program.waitForExit(5000);
    }

  private:
    Session session_;
};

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
    Screenshot later;
    int x0, y0, x1, y1;
    EXPECT_TRUE(waitFor([&] {
        return compositor.screenshot(&later) && later.differenceBounds(shot, &x0, &y0, &x1, &y1);
    })) << "the picture stood still";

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
                         compositorName);

// The pixels of the help's box that differ between two pictures: the help sits centred in the
// upper third of the view.
int helpChange(const Screenshot& a, const Screenshot& b, const ViewBox& view) {
    int cx = (view.x0 + view.x1) / 2, helpY = view.y0 + view.height() / 3;
    return a.differingPixelsIn(b, cx - 80, helpY - 20, 160, 40, 20);
}

// Waits until two screenshots running are alike (the spin stopped, every fade over); the second.
bool waitForStillPicture(const Compositor& c, Screenshot* shot) {
    Screenshot first;
    return waitFor([&] {
        return c.screenshot(&first) && c.screenshot(shot) &&
               first.differingPixelsIn(*shot, 0, 0, shot->width, shot->height, 20) == 0;
    });
}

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
    Screenshot before;
    ASSERT_TRUE(waitForStillPicture(compositor, &before)) << "the spin did not stop";
    ASSERT_TRUE(compositor.type({"h"}));
    EXPECT_TRUE(waitFor(
        [&] { return compositor.screenshot(&shot) && helpChange(before, shot, view) > 500; }, 5000))
        << "h did not hide the help";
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

// In a client's protocol log (WAYLAND_DEBUG=client): the view's surface (the newest subsurface)
// or the main window's (its parent), the buffer scale last set on it and the size of the buffer
// last attached to it.
struct SurfaceBuffer {
    int scale = 0, width = 0, height = 0;
    int format = -1;  // wl_shm's: 0 ARGB8888, 1 XRGB8888
};

enum class Surface { View, Main };

SurfaceBuffer lastBuffer(const std::string& log, Surface which) {
    SurfaceBuffer b;
    std::smatch m;
    std::string surface;
    size_t from = 0;
    std::regex subsurface(
        R"(get_subsurface\(new id wl_subsurface@\d+, (wl_surface@\d+), (wl_surface@\d+)\))");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), subsurface);
         it != std::sregex_iterator(); ++it)
        surface = (*it)[which == Surface::View ? 1 : 2].str(), from = size_t(it->position());
    if (surface.empty()) return b;
    // The main window's surface is made, and given its scale, before the view's.
    if (which == Surface::Main) from = log.rfind("create_surface(new id " + surface + ")", from);
    if (from == std::string::npos) return b;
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
    if (made == std::string::npos ||
        !std::regex_search(head.cbegin() + long(made), head.cend(), m,
                           std::regex(R"(, -?\d+, (\d+), (\d+), \d+, (\d+)\))")))
        return b;
    b.width = std::stoi(m[1].str());
    b.height = std::stoi(m[2].str());
    b.format = std::stoi(m[3].str());
    return b;
}

// Where the compositor draws the windows' decorations (sway offers xdg-decoration), the toolkit
// draws none and the view's buffers are opaque by their format, XRGB8888: no pass over each
// frame makes their alpha opaque. Where it does not (Weston), the toolkit keeps its decorations
// and the view's buffers carry alpha (ARGB8888), made opaque before each swap.
struct ViewFormat {
    Compositor::Kind kind;
    int format;
};

// The compositor and the format the view's buffers must have: "sway_xrgb8888".
std::string nameOf(const ViewFormat& c) {
    return std::string(e2e::nameOf(c.kind)) + (c.format == 1 ? "_xrgb8888" : "_argb8888");
}
void PrintTo(const ViewFormat& c, std::ostream* os) {
    *os << nameOf(c);
}

class ViewBuffers : public testing::TestWithParam<ViewFormat> {};

TEST_P(ViewBuffers, AreOpaqueByFormatWhereTheCompositorDrawsTheDecorations) {
    const ViewFormat& c = GetParam();
    Compositor compositor(c.kind);
    ASSERT_EQ(compositor.error(), "");
    std::vector<std::string> env = compositor.clientEnvironment();
    env.push_back("WAYLAND_DEBUG=client");
    Program program(env);
    Screenshot shot;
    ViewBox view;
    ASSERT_TRUE(waitForView(compositor, &shot, &view)) << program.errorOutput();
    EXPECT_EQ(lastBuffer(program.errorOutput(), Surface::View).format, c.format);
    for (auto [x, y] : {std::pair{view.x0 + 2, view.y0 + 2}, {view.x1 - 2, view.y1 - 2}})
        EXPECT_TRUE(black(shot.at(x, y))) << "at " << x << ", " << y;
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForExit(5000), 0);
}

INSTANTIATE_TEST_SUITE_P(Compositors, ViewBuffers,
                         testing::Values(ViewFormat{Compositor::Kind::Sway, 1},
                                         ViewFormat{Compositor::Kind::Weston, 0}),
                         [](const testing::TestParamInfo<ViewFormat>& info) {
                             return nameOf(info.param);
                         });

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

// What a column of the output through the window shows while a change of scale is followed:
// the compositor's background over most of it is the window gone (unmapped), a widget's light
// grey below the menu bar is a flash of an unpainted window.
enum class ColumnSample { Window, Absent, Grey };

ColumnSample classifyColumn(const Screenshot& shot, double scale) {
    int background = 0, grey = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            Screenshot::Pixel p = shot.at(x, y);
            if (p.r == 0x33 && p.g == 0x66 && p.b == 0x99) ++background;
            if (y >= int(30 * scale) && std::abs(p.r - 239) < 4 && std::abs(p.g - 239) < 4 &&
                std::abs(p.b - 239) < 4)
                ++grey;
        }
    int pixels = shot.width * shot.height;
    if (background > pixels / 2) return ColumnSample::Absent;
    if (grey > pixels / 10) return ColumnSample::Grey;
    return ColumnSample::Window;
}

// Whether sway's tree shows the program's window in full screen.
bool fullScreenOnSway(const Compositor& c) {
    std::string tree = c.swayTree();
    size_t app = tree.find("\"app_id\": \"orbitra\"");
    size_t mode = app == std::string::npos ? app : tree.rfind("\"fullscreen_mode\": ", app);
    return mode != std::string::npos && tree.compare(mode + 19, 1, "1") == 0;
}

// A change of the output's scale while the program runs is followed at once, in full screen too:
// the view's buffers and the main window's (its menu bar) take the new scale and are the window's
// size in device pixels, the labels (the size line among them) and the menu bar look as they do in
// a program started at the new scale, and the keys still reach the view.
struct LiveScale {
    const char* name;
    int from, to;
    bool fullScreen;
};

void PrintTo(const LiveScale& c, std::ostream* os) {
    *os << c.from << " to " << c.to << (c.fullScreen ? " in full screen" : "");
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
    // the newest buffers of the view and of the main window have the scale and the size of the
    // view and of the window on the output.
    auto settled = [&](const Program& program, int scale, Screenshot* shot, ViewBox* view) {
        SurfaceBuffer b, main;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            if (compositor.screenshot(shot)) {
                *view = findView(*shot);
                b = lastBuffer(program.errorOutput(), Surface::View);
                main = lastBuffer(program.errorOutput(), Surface::Main);
                if (view->width() == shot->width && b.scale == scale && b.width == view->width() &&
                    b.height == view->height() && main.scale == scale &&
                    main.width == shot->width && main.height == shot->height &&
                    compositor.screenshot(shot) && findView(*shot).width() == view->width())
                    return testing::AssertionSuccess();
            }
            sleepMilliseconds(200);
        }
        return testing::AssertionFailure()
               << "the view's buffer is " << b.width << " x " << b.height << " at scale " << b.scale
               << ", the view " << view->width() << " x " << view->height()
               << " device pixels at scale " << scale << "; the main window's buffer is "
               << main.width << " x " << main.height << " at scale " << main.scale;
    };

    ASSERT_TRUE(scaleTo(c.from));
    Screenshot live, fresh;
    ViewBox liveView, freshView;
    {
        Program program(env);
        ASSERT_TRUE(waitForView(compositor, &live, &liveView)) << program.errorOutput();
        ASSERT_TRUE(settled(program, c.from, &live, &liveView));
        if (c.fullScreen) {
            ASSERT_TRUE(compositor.swaymsg("[app_id=orbitra] fullscreen enable"));
            ASSERT_TRUE(waitFor([&] { return fullScreenOnSway(compositor); }));
        }
        ASSERT_TRUE(scaleTo(c.to));
        // A column through the window, 100 points from its left, for a second and a half and
        // until the window shows again. The window is mapped anew at the new scale: it may be
        // gone for a few frames on the way, never for good, and it never shows a widget's grey.
        std::vector<ColumnSample> samples;
        auto start = std::chrono::steady_clock::now();
        auto past = [&](int ms) {
            return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms);
        };
        while (!past(1500) || samples.empty() || samples.back() != ColumnSample::Window) {
            if (past(30000)) break;  // a guard: the window never came back
            Screenshot column;
            if (compositor.screenshot(&column, "", "100,0 1x512"))
                samples.push_back(classifyColumn(column, c.to));
        }
        ASSERT_GT(samples.size(), 5u);
        int gone = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            gone += samples[i] == ColumnSample::Absent;
            EXPECT_NE(samples[i], ColumnSample::Grey) << "sample " << i << ": a grey flash";
        }
        EXPECT_EQ(samples.back(), ColumnSample::Window) << "the window did not come back";
        std::printf("%d of %zu samples without the window\n", gone, samples.size());
        EXPECT_TRUE(settled(program, c.to, &live, &liveView)) << "after the change";
        EXPECT_EQ(fullScreenOnSway(compositor), c.fullScreen);
        // The keys reach the view: with the spin stopped (Ctrl+A), h hides the help.
        ASSERT_TRUE(compositor.type({"-M", "ctrl", "a", "-m", "ctrl"}));
        Screenshot before, after;
        ASSERT_TRUE(waitForStillPicture(compositor, &before)) << "the spin did not stop";
        ASSERT_TRUE(compositor.type({"h"}));
        EXPECT_TRUE(waitFor(
            [&] {
                return compositor.screenshot(&after) && helpChange(before, after, liveView) > 500;
            },
            5000))
            << "h did not hide the help after the change";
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
    // The menu bar, above the view, as at a fresh start too.
    ASSERT_EQ(liveView.y0, freshView.y0) << "the menu bar's height";
    int menuBar = live.differingPixelsIn(fresh, 0, 0, live.width, liveView.y0, 24);
    EXPECT_LT(menuBar, 20) << "of the menu bar's pixels differ from a fresh start's";
    EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
    EXPECT_EQ(program.waitForExit(5000), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, OnSwayLiveScale,
                         testing::Values(LiveScale{"OneToTwo", 1, 2, false},
                                         LiveScale{"TwoToOneInFullScreen", 2, 1, true},
                                         LiveScale{"OneToThree", 1, 3, false}),
                         [](const testing::TestParamInfo<LiveScale>& info) {
                             return std::string(info.param.name);
                         });

// sway with the program on it and its protocol log kept (WAYLAND_DEBUG=client), from the moment
// its view shows.
class OnSwayLogged : public testing::Test {
  protected:
    Compositor compositor{Compositor::Kind::Sway};
    std::unique_ptr<Program> program;
    Screenshot shot;
    ViewBox view;

    void SetUp() override {
        ASSERT_EQ(compositor.error(), "");
        std::vector<std::string> env = compositor.clientEnvironment();
        env.push_back("WAYLAND_DEBUG=client");
        program = std::make_unique<Program>(env);
        ASSERT_TRUE(waitForView(compositor, &shot, &view)) << program->errorOutput();
    }
};

// The program's windows in sway's tree (the main window, and the Help menu's when open).
int programWindowsOnSway(const Compositor& c) {
    std::string tree = c.swayTree();
    int count = 0;
    for (size_t at = tree.find("\"app_id\": \"orbitra\""); at != std::string::npos;
         at = tree.find("\"app_id\": \"orbitra\"", at + 1))
        ++count;
    return count;
}

// A Help menu's window open through a live change of scale comes back after the main window is
// mapped anew at the new scale.
TEST_F(OnSwayLogged, AnOpenHelpWindowStaysOpenThroughALiveScaleChange) {
    ASSERT_TRUE(compositor.type({"-k", "F1"}));
    ASSERT_TRUE(waitFor([&] { return programWindowsOnSway(compositor) == 2; }))
        << "the Keyboard and Mouse window did not open";
    ASSERT_TRUE(compositor.swaymsg("output HEADLESS-1 scale 2"));
    EXPECT_TRUE(waitFor([&] {
        SurfaceBuffer main = lastBuffer(program->errorOutput(), Surface::Main);
        return main.scale == 2 && main.width == 1280 && main.height == 1024;
    })) << "the main window did not take the new scale";
    EXPECT_TRUE(waitFor([&] { return programWindowsOnSway(compositor) == 2; }, 10000))
        << "the help window did not come back";
    EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
    EXPECT_EQ(program->waitForExit(5000), 0);
}

// In a client's protocol log: the first view's surface and its parent, the main window's.
bool firstSurfaces(const std::string& log, std::string* view, std::string* main) {
    std::smatch m;
    if (!std::regex_search(
            log, m,
            std::regex(R"(get_subsurface\(new id wl_subsurface@\d+, (wl_surface@\d+), )"
                       R"((wl_surface@\d+)\))")))
        return false;
    *view = m[1].str(), *main = m[2].str();
    return true;
}

// In a client's protocol log (WAYLAND_DEBUG=client): how often the main window's surface was
// given a buffer, how many configure events its toplevel got, whether it has acknowledged the
// last configure of its xdg surface (the program has taken it), and how many frames the view has
// committed since then and since the main window's last buffer: a repaint of the main window for
// a configure follows its acknowledgement at once, before the view's next frames.
struct MainSurfaceTraffic {
    int attaches = 0, configures = 0;
    bool tookLastConfigure = false;
    int viewCommitsSince = 0;
};

MainSurfaceTraffic mainSurfaceTraffic(const std::string& log) {
    MainSurfaceTraffic t;
    std::string view, main;
    std::smatch surface, toplevel;
    if (!firstSurfaces(log, &view, &main) ||
        !std::regex_search(log, surface,
                           std::regex(R"(get_xdg_surface\(new id (xdg_surface@\d+), )" + main)) ||
        !std::regex_search(
            log, toplevel,
            std::regex(surface[1].str() + R"(\.get_toplevel\(new id (xdg_toplevel@\d+)\))")))
        return t;
    const std::string mainAttach = "-> " + main + ".attach(",
                      viewCommit = "-> " + view + ".commit(";
    const std::string toplevelConfigure = "] " + toplevel[1].str() + ".configure(";
    const std::string configure = "] " + surface[1].str() + ".configure(";
    const std::string ack = "-> " + surface[1].str() + ".ack_configure(";
    std::string lastConfigure, lastAck;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(mainAttach) != std::string::npos) {
            ++t.attaches, t.viewCommitsSince = 0;
        } else if (line.find(viewCommit) != std::string::npos) {
            ++t.viewCommitsSince;
        } else if (line.find(toplevelConfigure) != std::string::npos) {
            ++t.configures;
        } else if (size_t at = line.find(configure); at != std::string::npos) {
            lastConfigure = line.substr(at + configure.size());
        } else if (size_t at = line.find(ack); at != std::string::npos) {
            lastAck = line.substr(at + ack.size()), t.viewCommitsSince = 0;
        }
    }
    t.tookLastConfigure = !lastConfigure.empty() && lastConfigure == lastAck;
    return t;
}

// The view's container draws nothing of its own: when the window is deactivated and activated
// again (sway does both on a switch to another workspace and back), the main window's surface
// gets no new buffer; a repaint of the container's area would cost a whole main-window buffer
// each time.
TEST_F(OnSwayLogged, ActivationChangesRepaintNothingOfTheMainWindow) {
    // The program has taken the last configure and painted for it: the view presents again.
    auto settled = [&] {
        return waitFor([&] {
            MainSurfaceTraffic t = mainSurfaceTraffic(program->errorOutput());
            return t.tookLastConfigure && t.viewCommitsSince >= 2;
        });
    };
    ASSERT_TRUE(settled()) << "the first paints at the tiled size did not end";
    MainSurfaceTraffic before = mainSurfaceTraffic(program->errorOutput());
    ASSERT_GT(before.attaches, 0) << "the protocol log names the main surface";
    // Each switch reaches the program as a configure of the main window.
    int configures = before.configures;
    auto configured = [&] {
        return waitFor([&] {
            int now = mainSurfaceTraffic(program->errorOutput()).configures;
            return now > configures ? (configures = now, true) : false;
        });
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(compositor.swaymsg("workspace 2"));
        ASSERT_TRUE(configured()) << "no configure for the switch away";
        ASSERT_TRUE(compositor.swaymsg("workspace 1"));
        ASSERT_TRUE(configured()) << "no configure for the switch back";
    }
    ASSERT_TRUE(settled()) << "the last configure was not taken";
    MainSurfaceTraffic after = mainSurfaceTraffic(program->errorOutput());
    EXPECT_GE(after.configures - before.configures, 6) << "each switch changed the activation";
    EXPECT_EQ(after.attaches, before.attaches);
    EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
    EXPECT_EQ(program->waitForExit(5000), 0);
}

// The size a wl_shm buffer was made at.
struct BufferSize {
    int width = 0, height = 0;
    bool operator==(const BufferSize& o) const { return width == o.width && height == o.height; }
};

// In a client's protocol log: the size of the view's buffer that the compositor holds (the last
// one committed; 0 x 0 before the first) at the main window's first commit of a buffer at its
// final size (its last buffer's), and the view's last size. sway shows a new window only once it
// has a buffer at its tiled size: what the view holds then is in the first picture shown.
struct FirstShown {
    int viewWidth = 0, viewHeight = 0;            // the view's buffer then
    int finalViewWidth = 0, finalViewHeight = 0;  // the view's last buffer
    int mainWidth = 0, mainHeight = 0;            // the main window's last buffer
    int viewCommitsAfter = 0;  // the view's buffers committed since its first commit
    bool found = false;
};

FirstShown firstShown(const std::string& log) {
    FirstShown f;
    std::smatch m;
    std::string view, main;
    if (!firstSurfaces(log, &view, &main)) return f;
    using Size = BufferSize;
    std::map<std::string, Size> buffers;  // the newest buffer of each id (ids are reused)
    std::map<std::string, Size> attached, committed;
    std::vector<Size> mainCommits;
    std::vector<Size> viewAtMainCommits;
    std::vector<int> viewCommitsAtMainCommits;
    int viewCommits = 0;
    static const std::regex made(R"(create_buffer\(new id (wl_buffer@\d+), -?\d+, (\d+), (\d+),)");
    static const std::regex attach(R"(-> (wl_surface@\d+)\.attach\((wl_buffer@\d+|nil),)");
    static const std::regex commit(R"(-> (wl_surface@\d+)\.commit\(\))");
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, made)) {
            buffers[m[1].str()] = {std::stoi(m[2].str()), std::stoi(m[3].str())};
        } else if (std::regex_search(line, m, attach)) {
            attached[m[1].str()] = buffers[m[2].str()];
        } else if (std::regex_search(line, m, commit) && attached.count(m[1].str())) {
            committed[m[1].str()] = attached[m[1].str()];
            attached.erase(m[1].str());
            if (m[1].str() == view) ++viewCommits;
            if (m[1].str() == main) {
                mainCommits.push_back(committed[main]);
                viewAtMainCommits.push_back(committed[view]);
                viewCommitsAtMainCommits.push_back(viewCommits);
            }
        }
    }
    if (mainCommits.empty() || !committed.count(view)) return f;
    f.finalViewWidth = committed[view].width, f.finalViewHeight = committed[view].height;
    f.mainWidth = mainCommits.back().width, f.mainHeight = mainCommits.back().height;
    for (size_t i = 0; i < mainCommits.size(); ++i)
        if (mainCommits[i] == mainCommits.back()) {
            f.viewWidth = viewAtMainCommits[i].width, f.viewHeight = viewAtMainCommits[i].height;
            f.viewCommitsAfter = viewCommits - viewCommitsAtMainCommits[i];
            f.found = true;
            break;
        }
    return f;
}

// The first picture sway shows of the window holds no frame of the view at another size than the
// view's: the view's frames wait until the compositor has shown the main window at its tiled
// size. Without that hold, the view's first frame, drawn at the 640 x 480 asked for before sway
// tiles the window, was the view's buffer when the window first showed (for an output frame, too
// short for screenshots to catch).
TEST_F(OnSwayLogged, TheFirstPictureShownHoldsNoFrameOfTheViewAtAnotherSize) {
    // The main window's buffer at its tiled size (the output's) committed, and the view's
    // frames since.
    FirstShown f;
    EXPECT_TRUE(waitFor([&] {
        f = firstShown(program->errorOutput());
        return f.found && f.mainWidth == shot.width && f.mainHeight == shot.height &&
               f.viewCommitsAfter >= 2;
    })) << "the main window's last buffer is "
        << f.mainWidth << " x " << f.mainHeight;
    ASSERT_TRUE(f.found) << "the protocol log names the surfaces and their buffers";
    EXPECT_GT(f.finalViewWidth, 640);
    if (f.viewWidth != 0 || f.viewHeight != 0) {
        EXPECT_EQ(f.viewWidth, f.finalViewWidth);
        EXPECT_EQ(f.viewHeight, f.finalViewHeight);
    }
    EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
    EXPECT_EQ(program->waitForExit(5000), 0);
}

// On sway a new window's first frames are drawn at the size asked for and held until the
// compositor shows the window at its tiled size (hold-first-frames); Mesa's EGL keeps the back
// buffer taken then for the next frame, drawn at the tiled size into a buffer of the old one. Such
// a frame is handed over black (the main window under it is black too) and drawn again: no frame
// drawn into a back buffer of another size than the window's is handed over as drawn.
TEST(OnSway, AFrameDrawnIntoAStaleBackBufferIsHandedOverBlack) {
    Compositor compositor(Compositor::Kind::Sway);
    ASSERT_EQ(compositor.error(), "");
    char path[] = "/tmp/orbitra-swaps-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::vector<std::string> env = compositor.clientEnvironment();
    env.insert(env.end(), {std::string("LD_PRELOAD=") + COMPILE_LOG,
                           std::string("ORBITRA_COMPILE_LOG=") + path,
                           "ASAN_OPTIONS=verify_asan_link_order=0"});
    Program program(env);
    Screenshot shot;
    ViewBox view;
    EXPECT_TRUE(waitForView(compositor, &shot, &view)) << program.errorOutput();
    // The spin draws frames on: ten after the view first showed.
    std::vector<std::string> swaps;
    auto readSwaps = [&] {
        swaps.clear();
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("swap ", 0) == 0) swaps.push_back(line);
        return swaps.size();
    };
    size_t shown = readSwaps();
    EXPECT_TRUE(waitFor([&] { return readSwaps() >= shown + 10; })) << program.errorOutput();
    EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
    EXPECT_EQ(program.waitForExit(5000), 0);
    unlink(path);
    std::string all;
    int atAnotherSize = 0, litAtAnotherSize = 0;
    for (const std::string& line : swaps) {
        all += line + "\n";
        atAnotherSize += line.find(" in a window of ") != std::string::npos;
        litAtAnotherSize += line.find(", lit") != std::string::npos;
    }
    EXPECT_EQ(litAtAnotherSize, 0) << all;
    std::printf("%d of %zu frames drawn into a back buffer of another size\n", atAnotherSize,
                swaps.size());
}

// In a client's protocol log: the buffers made at the size of the main window's last buffer
// (the view's, smaller by the menu bar, are never of that size), each made buffer counted once
// however often its id is reused, and how many buffers the view has committed.
struct MainBuffers {
    int atLastSize = 0;
    int width = 0, height = 0;  // the main window's last buffer
    int viewCommits = 0;
};

MainBuffers mainBuffers(const std::string& log) {
    MainBuffers b;
    std::smatch m;
    std::string view, main;
    if (!firstSurfaces(log, &view, &main)) return b;
    const std::string viewAttach = "-> " + view + ".attach(wl_buffer@";
    const std::string mainAttach = "-> " + main + ".attach(";
    std::map<std::string, BufferSize> buffers;  // the newest buffer of each id
    std::vector<BufferSize> made;
    BufferSize last;
    static const std::regex created(
        R"(create_buffer\(new id (wl_buffer@\d+), -?\d+, (\d+), (\d+),)");
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("create_buffer(") != std::string::npos &&
            std::regex_search(line, m, created)) {
            BufferSize size{std::stoi(m[2].str()), std::stoi(m[3].str())};
            buffers[m[1].str()] = size;
            made.push_back(size);
        } else if (line.find(viewAttach) != std::string::npos) {
            ++b.viewCommits;
        } else if (size_t at = line.find(mainAttach); at != std::string::npos) {
            std::string id = line.substr(at + mainAttach.size());
            last = buffers[id.substr(0, id.find(','))];
        }
    }
    b.width = last.width, b.height = last.height;
    for (const BufferSize& size : made)
        if (last.width > 0 && size == last) ++b.atLastSize;
    return b;
}

// Tiled by the compositor, the main window has one buffer at its size through the start and the
// first minute that follows (the view's 3600 frames at the spin's 60 Hz), as a plain widget
// window does: the program's wait for the compositor to show the window (before the view
// presents) paints nothing of its own. A paint while the compositor still holds the window's
// buffer takes a second one of its size (5 MiB here).
TEST_F(OnSwayLogged, TheMainWindowHasOneBufferAtItsTiledSizeThroughItsFirstMinute) {
    ASSERT_TRUE(waitFor(
        [&] {
            MainBuffers b = mainBuffers(program->errorOutput());
            return b.viewCommits >= 3600 || b.atLastSize > 1;
        },
        300000))
        << "the view stopped presenting";
    MainBuffers b = mainBuffers(program->errorOutput());
    EXPECT_EQ(b.width, shot.width);
    EXPECT_EQ(b.height, shot.height);
    EXPECT_EQ(b.atLastSize, 1) << "buffers of " << b.width << " x " << b.height;
    EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
    EXPECT_EQ(program->waitForExit(5000), 0);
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

// A key with a modifier or none ("alt", "ctrl").
struct Key {
    const char* name;  // an X keysym name: "F10", "Escape", "v"
    const char* modifier = nullptr;
};

// Keys and a left drag on the compositor's seat, at the output's logical pixels: on sway through
// a virtual keyboard held on the seat all along (with the last keyboard gone, the program would
// lose the keyboard focus, which closes an open menu) and the virtual pointer, on Weston's X11
// backend through XTest into the output's window.
class Seat {
  public:
    explicit Seat(const Compositor& c) {
        if (c.kind() == Compositor::Kind::Sway) {
            keyboard_ = std::make_unique<VirtualKeyboard>(c.socketPath());
            pointer_ = std::make_unique<VirtualPointer>(c.socketPath());
            if (!keyboard_->error().empty()) error_ = keyboard_->error();
            if (!pointer_->error().empty()) error_ = pointer_->error();
        } else {
            output_ = desktop_.ok() ? desktop_.waitForWindow(5000, 0, Compositor::kOutputTitle) : 0;
            if (!output_) error_ = "no Weston output window on the X display";
            int w, h;
            if (output_) desktop_.originOf(output_, &ox_, &oy_, &w, &h);
            // Weston takes the keys while its window has the X focus, as a window manager
            // would give it.
            if (output_) XSetInputFocus(desktop_.display(), output_, RevertToParent, CurrentTime);
        }
    }
    const std::string& error() const { return error_; }

    bool tap(Key key) {
        const char* mod = modifierKeysym(key);
        std::vector<const char*> held =
            mod ? std::vector<const char*>{mod} : std::vector<const char*>{};
        if (keyboard_) return keyboard_->tap(key.name, held);
        desktop_.tap(key.name, held);
        return true;
    }
    // Taps the key and waits until the condition holds; false when it has not within the time.
    // Through XTest the key is held until then: Weston 10 grants a popup's grab only for the
    // serial of the latest key event, and an instant release would already have replaced it
    // (a person's release comes long after the menu has opened).
    bool tapUntil(Key key, const std::function<bool()>& condition) {
        if (pointer_) return tap(key) && condition();
        const char* mod = modifierKeysym(key);
        if (mod) desktop_.key(mod, true);
        desktop_.key(key.name, true);
        desktop_.sync();
        bool held = condition();
        desktop_.key(key.name, false);
        if (mod) desktop_.key(mod, false);
        desktop_.sync();
        return held;
    }
    enum class Button { Left, Middle, Right };
    // A drag by (dx, dy) from (x, y), with the left button unless another is given.
    bool drag(int x, int y, int dx, int dy = 0, Button b = Button::Left) {
        if (!pointer_) {
            const int xButton = b == Button::Left ? 1 : b == Button::Middle ? 2 : 3;
            enter(x, y);
            desktop_.button(xButton, true);
            for (int step = 1; step <= 10; ++step)
                desktop_.moveTo(ox_ + x + dx * step / 10, oy_ + y + dy * step / 10);
            desktop_.button(xButton, false);
            desktop_.sync();
            return true;
        }
        const unsigned code = b == Button::Left     ? VirtualPointer::kLeft
                              : b == Button::Middle ? VirtualPointer::kMiddle
                                                    : VirtualPointer::kRight;
        bool ok = pointer_->moveTo(x, y, kSwayWidth, kSwayHeight) && pointer_->button(code, true);
        for (int step = 1; step <= 10 && ok; ++step)
            ok = pointer_->moveTo(x + dx * step / 10, y + dy * step / 10, kSwayWidth, kSwayHeight);
        return ok && pointer_->button(code, false);
    }
    // Wheel notches at (x, y), up positive.
    bool wheel(int x, int y, int notchesUp) {
        if (!pointer_) {
            enter(x, y);
            for (int i = 0; i < std::abs(notchesUp); ++i) {
                desktop_.button(notchesUp > 0 ? 4 : 5, true);
                desktop_.button(notchesUp > 0 ? 4 : 5, false);
            }
            desktop_.sync();
            return true;
        }
        return pointer_->moveTo(x, y, kSwayWidth, kSwayHeight) &&
               pointer_->wheel(notchesUp, VirtualPointer::now());
    }

  private:
    static constexpr int kSwayWidth = 1280, kSwayHeight = 1024;  // sway's layout
    // Weston follows the pointer once it has entered its window from outside.
    void enter(int x, int y) {
        desktop_.moveTo(ox_ + 1100, oy_ + 900);
        desktop_.moveTo(ox_ + x, oy_ + y);
    }
    static const char* modifierKeysym(Key key) {
        if (!key.modifier) return nullptr;
        return std::string(key.modifier) == "alt" ? "Alt_L" : "Control_L";
    }
    std::unique_ptr<VirtualKeyboard> keyboard_;
    std::unique_ptr<VirtualPointer> pointer_;
    e2e::Desktop desktop_;
    Window output_ = 0;
    int ox_ = 0, oy_ = 0;
    std::string error_;
};

// Polls until the condition holds; false when it has not within the time.
bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 10000) {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start <
           std::chrono::milliseconds(timeoutMilliseconds)) {
        if (condition()) return true;
        sleepMilliseconds(20);
    }
    return false;
}

// Screenshots until the condition holds for one; false when it has not within the time.
bool waitForShot(const Compositor& c, Screenshot* shot, const std::function<bool()>& condition,
                 int timeoutMilliseconds = 10000) {
    return waitUntil([&] { return c.screenshot(shot) && condition(); }, timeoutMilliseconds);
}

// An open menu: its first row (light, or the highlight's colour) just below the menu bar, where
// File's and View's menus both lie, over the black view above the camera label.
bool menuShows(const Screenshot& shot, const ViewBox& view) {
    int lit = 0, all = 0;
    for (int y = view.y0 + 2; y < view.y0 + 9; ++y)
        for (int x = view.x0 + 110; x < view.x0 + 150; ++x, ++all) {
            Screenshot::Pixel p = shot.at(x, y);
            if (std::max({p.r, p.g, p.b}) > 100) ++lit;
        }
    return lit > all * 8 / 10;
}

// Waits until the menus are closed and the cube rests: two screenshots running show it alike. The
// second in shot.
bool waitForRestingCube(const Compositor& c, const ViewBox& view, Screenshot* shot) {
    const int cx = (view.x0 + view.x1) / 2, cy = (view.y0 + view.y1) / 2;
    Screenshot next;
    return waitForShot(c, shot, [&] {
        return c.screenshot(&next) &&
               next.differingPixelsIn(*shot, cx - 120, cy - 60, 240, 180) == 0;
    });
}

// The program on the session's compositor, its view shown, given the keyboard by a first click
// in the view (Weston gives it so) and its spin stopped.
struct DrivenProgram {
    InSession in;
    Seat seat;
    std::unique_ptr<Program> program;
    std::unique_ptr<e2e::Desktop> x;  // the Xwayland's display, for an X client
    Screenshot shot;
    ViewBox view;
    int cx = 0, cy = 0;

    explicit DrivenProgram(const Session& s) : in(s), seat(in.compositor) {
        if (s.xwayland && in.compositor.error().empty())
            x = std::make_unique<e2e::Desktop>(in.compositor.xwaylandDisplay().c_str());
        qtDrawsTitleBar = s.kind != Compositor::Kind::Sway && !s.xwayland;
    }
    // Where Qt draws the main window's title bar (Weston offers no decorations of its own): the
    // darkest pixel of its title and buttons (the rows above the menu bar, the icon left out),
    // the largest of its channels. Qt draws them black for the active window, light grey (190)
    // for an inactive one. -1 without a screenshot.
    bool qtDrawsTitleBar = false;
    int titleDarkest() {
        Screenshot now;
        if (!in.compositor.screenshot(&now)) return -1;
        int darkest = 255;
        for (int y = view.y0 - 50; y < view.y0 - 26; ++y)
            for (int x = view.x0 + 40; x <= view.x1; ++x) {
                Screenshot::Pixel p = now.at(x, y);
                darkest = std::min(darkest, std::max({p.r, p.g, p.b}));
            }
        return darkest;
    }
    static constexpr int kActiveTitleDarkest = 100;
    // Whether a menu is open: shown just below the menu bar; as an X client, its window mapped
    // on the X display (Weston 10's window manager leaves an X window's position at the X
    // screen's origin, wherever its shell shows the window, and so an X menu shows at the
    // output's corner).
    bool menuOpen() {
        if (x) return x->ok() && x->popupShown();
        return in.compositor.screenshot(&shot) && menuShows(shot, view);
    }
    // Empty when the program is there and at rest; otherwise what went wrong.
    std::string start() {
        if (!in.compositor.error().empty()) return in.compositor.error();
        if (!seat.error().empty()) return seat.error();
        program = std::make_unique<Program>(in.clientEnvironment());
        if (!waitForView(in.compositor, &shot, &view))
            return "no view; the program said: " + program->errorOutput();
        cx = (view.x0 + view.x1) / 2, cy = (view.y0 + view.y1) / 2;
        // A first drag in the view (Weston gives the window the keyboard on its press) turns the
        // cube away from where it starts, for Reset View to turn it back however little it spun;
        // then the spin stops.
        if (!seat.drag(cx, view.y1 - 100, 200) || !seat.tap({"a", "ctrl"}))
            return "no input on the seat";
        return "";
    }
};

// However a menu closes, the keys reach the view at once (h toggles the help), and a press in the
// view that closes a menu does nothing else.
class MenusOnWayland : public testing::TestWithParam<Session> {};

TEST_P(MenusOnWayland, AfterAMenuClosesKeysReachTheViewAndAPressInTheViewOnlyClosesIt) {
    DrivenProgram driven(GetParam());
    ASSERT_EQ(driven.start(), "");
    const Compositor& compositor = driven.in.compositor;
    Seat& seat = driven.seat;
    Screenshot& shot = driven.shot;
    const ViewBox& view = driven.view;
    const int cx = driven.cx, cy = driven.cy;
    struct Case {
        const char* name;
        Key open;
        std::optional<Key> close;  // none: a press and drag in the view
        bool resets = false;       // the cube turns back to where it started
    } cases[] = {
        {"f10_then_escape", {"F10"}, Key{"Escape"}},
        {"f10_twice", {"F10"}, Key{"F10"}},
        {"alt_v_then_escape", {"v", "alt"}, Key{"Escape"}},
        {"alt_v_then_reset_view", {"v", "alt"}, Key{"r"}, true},
        {"alt_v_then_a_press_in_the_view", {"v", "alt"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screenshot before;
        // The spin has stopped and the first picture is as it stays.
        ASSERT_TRUE(waitUntil([&] { return !driven.menuOpen(); }));
        ASSERT_TRUE(waitForRestingCube(compositor, view, &before));
        ASSERT_TRUE(seat.tapUntil(c.open, [&] {
            return waitUntil([&] { return driven.menuOpen(); });
        })) << "the menu opened";
        if (c.close)
            ASSERT_TRUE(seat.tap(*c.close));
        else
            ASSERT_TRUE(seat.drag(cx, view.y1 - 100, 80));
        ASSERT_TRUE(waitUntil([&] { return !driven.menuOpen(); })) << "the menu closed";
        // The picture as closing the menu left it, before h: with Reset View its frame shown
        // (the menu may vanish before it), then still; a later frame of it would pass for h's.
        if (c.resets) {
            ASSERT_TRUE(waitForShot(compositor, &shot, [&] {
                return before.differingPixelsIn(shot, cx - 120, cy - 60, 240, 180, 20) >= 100;
            })) << "Reset View did not turn the cube back";
        }
        Screenshot closed;
        ASSERT_TRUE(waitForStillPicture(compositor, &closed));
        if (!c.close) {
            EXPECT_LT(before.differingPixelsIn(closed, cx - 120, cy - 60, 240, 180, 20), 100)
                << "the press turned the cube";
        }
        ASSERT_TRUE(seat.tap({"h"}));
        EXPECT_TRUE(waitForShot(compositor, &shot, [&] {
            return helpChange(closed, shot, view) > 500;
        })) << "h did not reach the view";
        // The title bar shows the window active again.
        if (driven.qtDrawsTitleBar) {
            EXPECT_TRUE(waitUntil(
                [&] {
                    int d = driven.titleDarkest();
                    return d >= 0 && d < DrivenProgram::kActiveTitleDarkest;
                },
                5000))
                << "the title bar shows the window inactive: its darkest pixel is "
                << driven.titleDarkest();
        }
    }
    EXPECT_EQ(driven.in.stop(*driven.program), 0);
    EXPECT_EQ(driven.program->errorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Compositors, MenusOnWayland, testing::ValuesIn(kDrivenSessions),
                         sessionName);

// The pointer's input reaches the view: a left drag across the resting cube turns it, a right
// drag pans it, a middle drag dollies the camera, wheel notches narrow the aperture.
class Drags : public testing::TestWithParam<Session> {};

TEST_P(Drags, TurnPanAndDollyAndTheWheelZooms) {
    DrivenProgram driven(GetParam());
    ASSERT_EQ(driven.start(), "");
    const Compositor& compositor = driven.in.compositor;
    const ViewBox& view = driven.view;
    const int cx = driven.cx, cy = driven.cy;
    using Button = Seat::Button;
    struct Case {
        const char* name;
        std::function<bool()> input;
        // Whether the picture after shows what the input does to the one before.
        std::function<bool(const Screenshot& before, const Screenshot& after)> shows;
    } cases[] = {
        {"left_drag_turns", [&] { return driven.seat.drag(cx - 60, cy, 120); },
         [&](const Screenshot& before, const Screenshot& after) {
             return before.differingPixelsIn(after, cx - 150, cy - 150, 300, 300, 20) > 5000;
         }},
        {"right_drag_pans", [&] { return driven.seat.drag(cx - 60, cy, 120, 0, Button::Right); },
         [&](const Screenshot& before, const Screenshot& after) {
             return cubeCentre(after, view).x - cubeCentre(before, view).x > 30;
         }},
        // Up, towards the cube: it grows.
        {"middle_drag_up_dollies_in",
         [&] { return driven.seat.drag(cx, cy + 30, 0, -60, Button::Middle); },
         [&](const Screenshot& before, const Screenshot& after) {
             return cubeCentre(after, view).pixels > cubeCentre(before, view).pixels * 11 / 10;
         }},
        {"wheel_up_narrows_the_aperture", [&] { return driven.seat.wheel(cx, cy, 10); },
         [&](const Screenshot& before, const Screenshot& after) {
             return cubeCentre(after, view).pixels > cubeCentre(before, view).pixels * 21 / 20;
         }},
    };
    // As an X client of Weston 10's Xwayland the wheel's notches (XTest's buttons 4 and 5 on
    // Weston's X11 backend, which reach its Wayland clients) change nothing: left out there.
    const bool wheelReaches =
        !(GetParam().kind == Compositor::Kind::WestonOnX11 && GetParam().xwayland);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!wheelReaches && std::string(c.name).rfind("wheel", 0) == 0) continue;
        Screenshot before, after;
        ASSERT_TRUE(waitForRestingCube(compositor, view, &before)) << "the picture did not rest";
        ASSERT_TRUE(c.input()) << "no input on the seat";
        EXPECT_TRUE(waitForShot(
            compositor, &after, [&] { return c.shows(before, after); }, 5000))
            << "the picture did not show it";
    }
    EXPECT_EQ(driven.in.stop(*driven.program), 0);
    EXPECT_EQ(driven.program->errorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Compositors, Drags, testing::ValuesIn(kDrivenSessions), sessionName);

// As an X client of a compositor's Xwayland, the diagnostics name the X platform, the window
// manager the compositor runs for X clients, and the compositor itself with its package's version.
TEST(Diagnostics, ThroughXwaylandNameTheCompositorBehindIt) {
    struct Case {
        Session session;
        std::string lines;
    };
    for (const Case& c : {
             Case{{Compositor::Kind::Sway, true},
                  "Platform: xcb\nWindow manager: wlroots wm\nCompositor: sway [0-9.]+ \\(through "
                  "Xwayland\\)\nScreen 1: XWAYLAND0, 1280 x 1024 pixels \\(1280 x 1024 at scale "
                  "1\\)"},
             Case{{Compositor::Kind::Weston, true},
                  "Platform: xcb\nWindow manager: Weston WM\nCompositor: weston [0-9.]+ "
                  "\\(through Xwayland\\)\nScreen 1: XWAYLAND0, 1024 x 768 pixels \\(1024 x 768 at "
                  "scale 1\\)"},
         }) {
        SCOPED_TRACE(nameOf(c.session));
        InSession in(c.session);
        ASSERT_EQ(in.compositor.error(), "");
        Program program(in.clientEnvironment(), {"--diagnostics"});
        EXPECT_EQ(program.waitForExit(20000), 0) << program.errorOutput();
        EXPECT_TRUE(std::regex_search(program.output(), std::regex(c.lines))) << program.output();
    }
}

// With the pointer over Weston's output when the program starts (on Weston's X11 backend, moved
// there through XTest), the window is mapped under it and gets the pointer's enter at once: the
// view shows all the same. A wait for the compositor's showing of the main window that took the
// toolkit's update requests without a paint once left the view held for good here; a wait that
// paints nothing left the view's first frames unshown (in 2 of 12 runs of the sanitized build)
// until the main window's surface was committed after them.
TEST(OnWestonOnX11, TheViewShowsWithThePointerOverTheOutputAtTheStart) {
    Compositor compositor(Compositor::Kind::WestonOnX11);
    ASSERT_EQ(compositor.error(), "");
    e2e::Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    Window output = desktop.waitForWindow(5000, 0, Compositor::kOutputTitle);
    ASSERT_NE(output, 0u) << "no Weston output window on the X display";
    int ox, oy, width, height;
    desktop.originOf(output, &ox, &oy, &width, &height);
    // Weston follows the pointer once it has entered its window from outside. Its centre lies
    // within any place Weston gives the 640 x 480 window.
    desktop.moveTo(ox + width - 20, oy + height - 20);
    desktop.moveTo(ox + width / 2, oy + height / 2);
    desktop.sync();
    Program program(compositor.clientEnvironment());
    Screenshot shot;
    ViewBox view;
    EXPECT_TRUE(waitForView(compositor, &shot, &view)) << program.errorOutput();
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForExit(5000), 0) << program.errorOutput();
}

// What a one-pixel column of the output shows of the window.
enum class Sample { Absent, Grey, Black, StalePicture, Picture };

const char* nameOf(Sample s) {
    switch (s) {
        case Sample::Absent:
            return "absent";
        case Sample::Grey:
            return "grey";
        case Sample::Black:
            return "black";
        case Sample::StalePicture:
            return "stale picture";
        case Sample::Picture:
            return "picture";
    }
    return "?";
}

bool coloured(Screenshot::Pixel p) {
    int high = std::max({p.r, p.g, p.b}), low = std::min({p.r, p.g, p.b});
    return high > 60 && high - low > 40;
}

bool widgetGrey(Screenshot::Pixel p) {
    return std::abs(p.r - 239) < 4 && std::abs(p.g - 239) < 4 && std::abs(p.b - 239) < 4;
}

// On sway, two columns of the tiled 1280 x 1024 window below its menu bar: x = 320 passes through
// the cube of a frame of the 640 x 480 asked for, x = 640 through the cube of a frame of the tiled
// size (and misses a 640 x 480 one). A widget's light grey anywhere in them is the grey flash.
Sample classifyColumns(const Screenshot& shot) {
    int background = 0, grey = 0, stale = 0, picture = 0;
    for (int y = 0; y < shot.height; ++y) {
        Screenshot::Pixel left = shot.at(0, y), right = shot.at(shot.width - 1, y);
        for (Screenshot::Pixel p : {left, right})
            if (p.r == 0x33 && p.g == 0x66 && p.b == 0x99) ++background;
        if (y < 30) continue;  // the menu bar
        grey += widgetGrey(left) + widgetGrey(right);
        if (coloured(left)) ++stale;
        if (coloured(right)) ++picture;
    }
    if (background > shot.height) return Sample::Absent;
    if (grey > 50) return Sample::Grey;
    if (picture > 20) return Sample::Picture;
    if (stale > 20) return Sample::StalePicture;
    return Sample::Black;
}

// On Weston, which keeps the 640 x 480 asked for, the whole output: the grey flash is a view's
// area of grey (the menu bar and the title bar have a tenth of it), a picture of another size
// than 640 x 480 is stale.
Sample classifyOutput(const Screenshot& shot) {
    int grey = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            grey += widgetGrey(shot.at(x, y));
    if (grey > 100000) return Sample::Grey;
    ViewBox view = findView(shot);
    if (view.width() < 300) return grey > 5000 ? Sample::Black : Sample::Absent;
    Centre cube = cubeCentre(shot, view);
    if (cube.pixels < 1000) return Sample::Black;
    return view.width() == 640 && view.height() == 480 ? Sample::Picture : Sample::StalePicture;
}

// From the moment the compositor first shows the window, the output shows either the view's
// black or the picture at the window's size: never a widget's grey, never a frame of the size
// the window had before. The figures: when the window showed first, when the picture did.
class FirstFrame : public testing::TestWithParam<Session> {};

TEST_P(FirstFrame, TheFirstPictureShownIsThePictureAtTheWindowsSize) {
    InSession in(GetParam());
    const Compositor& compositor = in.compositor;
    ASSERT_EQ(compositor.error(), "");
    bool sway = GetParam().kind == Compositor::Kind::Sway;
    auto sample = [&](Sample* s) {
        Screenshot shot;
        if (!compositor.screenshot(&shot, "", sway ? "320,0 321x1024" : "")) return false;
        *s = sway ? classifyColumns(shot) : classifyOutput(shot);
        return true;
    };
    // The compositor shows its empty output first (a busy one may not have drawn it yet).
    Sample kind = Sample::Black;
    ASSERT_TRUE(waitUntil([&] { return sample(&kind) && kind == Sample::Absent; }));
    Program program(in.clientEnvironment());
    auto start = std::chrono::steady_clock::now();
    auto since = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    std::vector<std::pair<double, Sample>> samples;
    int pictures = 0;
    while (pictures < 5 && since() < 60000) {  // a guard: two busy cores take long
        if (!sample(&kind) || (kind == Sample::Absent && samples.empty())) continue;
        samples.push_back({since(), kind});
        if (kind == Sample::Picture) ++pictures;
    }
    std::string seen;
    for (auto [at, s] : samples)
        seen += std::to_string(int(at)) + " ms " + nameOf(s) + "; ";
    ASSERT_EQ(pictures, 5) << "the picture did not show: " << program.errorOutput() << seen;
    int black = 0;
    double firstPicture = 0;
    for (auto [at, s] : samples) {
        EXPECT_NE(s, Sample::Grey) << "at " << at << " ms";
        EXPECT_NE(s, Sample::StalePicture) << "at " << at << " ms";
        EXPECT_NE(s, Sample::Absent) << "at " << at << " ms: the window went away";
        if (s == Sample::Black && firstPicture == 0) ++black;
        if (s == Sample::Picture && firstPicture == 0) firstPicture = at;
    }
    std::printf("first shown at %.0f ms, the picture at %.0f ms, %d black samples before it\n",
                samples.front().first, firstPicture, black);
    SCOPED_TRACE(seen);
    EXPECT_EQ(in.stop(program), 0);
}

// Not yet as an X client of sway's Xwayland: sway tiles an X window only once it has shown its
// first buffer, and now and then (2 of 5 starts) the view's frame drawn at 640 x 480 shows for a
// frame or two before the tiled one: on X11 no event of the compositor's tells the program when
// the window manager's size has come (an open fault).
INSTANTIATE_TEST_SUITE_P(Compositors, FirstFrame,
                         testing::Values(Session{Compositor::Kind::Sway},
                                         Session{Compositor::Kind::WestonOnX11},
                                         Session{Compositor::Kind::WestonOnX11, true}),
                         sessionName);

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

// ---- Fractional pointers, the wheel and the camera keys ----

// The view's top left corner, left out of comparisons: the message label there fades out for ten
// seconds after each message, the camera label's figures are rounded, and the pointer, which
// the compositor draws into the screenshots, stays or drags there.
const int kCornerWidth = 420, kCornerHeight = 140;

// The pixels that differ outside the view's top left corner.
int differing(const Screenshot& a, const Screenshot& b, const ViewBox& view) {
    if (a.width != b.width || a.height != b.height) return a.width * a.height;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (x <= view.x0 + kCornerWidth && y <= view.y0 + kCornerHeight) continue;
            Screenshot::Pixel p = a.at(x, y), q = b.at(x, y);
            if (std::abs(p.r - q.r) > 8 || std::abs(p.g - q.g) > 8 || std::abs(p.b - q.b) > 8) ++n;
        }
    return n;
}

// Whether the coloured pixels fill a square box in the middle of the view, as the cube's front
// face does at the reset camera and rotations.
bool squareInTheMiddle(const Screenshot& shot, const ViewBox& view) {
    int x0 = view.x1, y0 = view.y1, x1 = view.x0, y1 = view.y0;
    for (int y = view.y0; y <= view.y1; ++y)
        for (int x = view.x0; x <= view.x1; ++x) {
            Screenshot::Pixel p = shot.at(x, y);
            int high = std::max({p.r, p.g, p.b}), low = std::min({p.r, p.g, p.b});
            if (high > 60 && high - low > 40)
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x),
                y1 = std::max(y1, y);
        }
    return x1 > x0 && std::abs((x1 - x0) - (y1 - y0)) <= 3 &&
           std::abs((x0 + x1) - (view.x0 + view.x1)) <= 4 &&
           std::abs((y0 + y1) - (view.y0 + view.y1)) <= 4;
}

// Screenshots until one satisfies done, left in shot; the time is only a guard against a hang.
template <typename Done>
bool waitFor(const Compositor& c, Screenshot* shot, Done done, int guardMilliseconds = 60000) {
    for (int waited = 0; waited < guardMilliseconds; waited += 20) {
        if (c.screenshot(shot) && done(*shot)) return true;
        sleepMilliseconds(20);
    }
    return false;
}

// The program on sway with a virtual pointer, its spin stopped. Keys repeat only after ten
// seconds: Wayland clients repeat keys themselves, and on a busy machine the release of a tap can
// reach the program after the usual 600 ms. Even so a busy machine now and then loses a typed
// key: the menu commands are typed again until the picture shows their effect.
struct StillProgram {
    Compositor compositor{Compositor::Kind::Sway};
    bool slowRepeat = compositor.swaymsg("input type:keyboard repeat_delay 10000");
    VirtualPointer pointer{compositor.socketPath()};
    Program program{compositor.clientEnvironment()};
    Screenshot shot;
    ViewBox view;
    int cx = 0, cy = 0;  // a point in the view's top left corner, in the layout's pixels

    ::testing::AssertionResult start() {
        if (compositor.error() != "") return ::testing::AssertionFailure() << compositor.error();
        if (!slowRepeat) return ::testing::AssertionFailure() << "sway took no repeat delay";
        if (pointer.error() != "") return ::testing::AssertionFailure() << pointer.error();
        if (!waitForView(compositor, &shot, &view))
            return ::testing::AssertionFailure() << "no view: " << program.errorOutput();
        cx = view.x0 + 100, cy = view.y0 + 10;
        if (!pointer.moveTo(cx, cy, 1280, 1024))
            return ::testing::AssertionFailure() << "the pointer did not move";
        bool stopped = false;
        for (int attempt = 0; attempt < 5 && !stopped; ++attempt)
            stopped = compositor.type({"-M", "ctrl", "a", "-m", "ctrl"}) && still();
        if (!stopped) return ::testing::AssertionFailure() << "the spin did not stop";
        if (!reset()) return ::testing::AssertionFailure() << "Reset View did not reset";
        return ::testing::AssertionSuccess();
    }
    // The picture stays the same over a second (three screenshots half a second apart), left
    // in shot; false when it still moves after a few seconds.
    bool still() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            Screenshot a, b;
            if (!compositor.screenshot(&a)) return false;
            sleepMilliseconds(500);
            if (!compositor.screenshot(&b) || differing(a, b, view) > 20) continue;
            sleepMilliseconds(500);
            if (!compositor.screenshot(&shot) || differing(b, shot, view) > 20) continue;
            return true;
        }
        return false;
    }
    // Reset View (Ctrl+R), typed until the picture shows the cube square in the middle of the
    // view; the picture is left in shot.
    bool reset() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!compositor.type({"-M", "ctrl", "r", "-m", "ctrl"})) return false;
            if (waitFor(
                    compositor, &shot,
                    [&](const Screenshot& s) { return squareInTheMiddle(s, view); }, 10000))
                return still();
        }
        return false;
    }
    // Screenshots until the picture has changed from shot, and keeps the new one.
    bool waitForChange() {
        Screenshot last = shot;
        return waitFor(compositor, &shot,
                       [&](const Screenshot& s) { return differing(s, last, view) > 20; });
    }
    // Screenshots until the picture is the given one.
    bool waitForPicture(const Screenshot& want) {
        return waitFor(compositor, &shot,
                       [&](const Screenshot& s) { return differing(s, want, view) <= 20; });
    }
    void end() {
        EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
        EXPECT_EQ(program.waitForExit(5000), 0);
        EXPECT_EQ(program.errorOutput(), "");
    }
};

// Wayland gives fractional pointer positions: from half a pixel, a right drag of 100 pixels in
// 1, 10 or 100 motion events shows the same picture, the cube moved only sideways; and 100
// one-pixel steps of a middle drag dolly as from a whole pixel. The drags run in the view's top
// left corner, where the pointer's image is left out of the comparisons.
TEST(OnSway, DragsFromAFractionalPositionDependOnTheDragNotOnItsEvents) {
    StillProgram p;
    ASSERT_TRUE(p.start());
    Centre before = cubeCentre(p.shot, p.view);
    ASSERT_GT(before.pixels, 1000) << "the cube is in the view";
    Screenshot oneEvent;
    for (int events : {1, 10, 100}) {
        SCOPED_TRACE(std::to_string(events) + " events");
        ASSERT_TRUE(p.reset());
        ASSERT_TRUE(p.pointer.moveTo(p.cx, p.cy, 1280, 1024));
        ASSERT_TRUE(p.pointer.moveBy(0.5, 0.5));
        ASSERT_TRUE(p.pointer.button(VirtualPointer::kRight, true));
        for (int e = 0; e < events; ++e)
            ASSERT_TRUE(p.pointer.moveBy(100.0 / events, 0));
        ASSERT_TRUE(p.pointer.button(VirtualPointer::kRight, false));
        if (events == 1) {
            // One motion, one picture.
            ASSERT_TRUE(p.waitForChange());
            oneEvent = p.shot;
            Centre after = cubeCentre(p.shot, p.view);
            EXPECT_GT(after.x - before.x, 20.0) << "the cube followed the drag to the right";
            // The centre of the coloured pixels moves a little as the side face comes into
            // view; the fraction lost at each step would carry the cube 50 pixels down.
            EXPECT_NEAR(after.y, before.y, 3.0) << "and only so";
        } else {
            EXPECT_TRUE(p.waitForPicture(oneEvent)) << "another picture than in one event";
        }
    }

    Screenshot whole;
    for (double fraction : {0.0, 0.5}) {
        SCOPED_TRACE("from " + std::to_string(fraction));
        ASSERT_TRUE(p.reset());
        ASSERT_TRUE(p.pointer.moveTo(p.cx + 200, p.cy, 1280, 1024));
        if (fraction != 0.0) {
            ASSERT_TRUE(p.pointer.moveBy(fraction, fraction));
        }
        ASSERT_TRUE(p.pointer.button(VirtualPointer::kMiddle, true));
        for (int e = 0; e < 100; ++e)
            ASSERT_TRUE(p.pointer.moveBy(0, 1));
        ASSERT_TRUE(p.pointer.button(VirtualPointer::kMiddle, false));
        if (fraction == 0.0) {
            ASSERT_TRUE(p.still());
            EXPECT_LT(cubeCentre(p.shot, p.view).pixels, before.pixels * 0.75)
                << "the camera went away from the cube";
            whole = p.shot;
        } else {
            EXPECT_TRUE(p.waitForPicture(whole)) << "another dolly than from a whole pixel";
        }
    }
    p.end();
}

// A quick run of wheel notches (25 ms apart by their event times) narrows the aperture many
// times over; the same run back shows the picture of the start again.
TEST(OnSway, AQuickWheelRunBackShowsThePictureOfTheStart) {
    StillProgram p;
    ASSERT_TRUE(p.start());
    Screenshot start = p.shot;
    int cube = cubeCentre(start, p.view).pixels;
    uint32_t t = VirtualPointer::now();
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(p.pointer.wheel(1, t += 25));
    EXPECT_TRUE(waitFor(p.compositor, &p.shot, [&](const Screenshot& s) {
        return cubeCentre(s, p.view).pixels > 3 * cube;
    })) << "the run was not accelerated";
    t += 1000;  // the run back is a run of its own
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(p.pointer.wheel(-1, t += 25));
    EXPECT_TRUE(p.waitForPicture(start)) << "the run back did not undo the run there";
    p.end();
}

// Each camera key changes the picture and its opposite brings it back; a held arrow repeats,
// and as many single presses of the opposite arrow as it took steps bring the picture back.
TEST(OnSway, TheCameraKeysAndTheirRepeats) {
    StillProgram p;
    ASSERT_TRUE(p.start());
    Screenshot start = p.shot;
    struct Pair {
        std::vector<std::string> there, back;
    } pairs[] = {
        {{"-k", "Right"}, {"-k", "Left"}},
        {{"-k", "Up"}, {"-k", "Down"}},
        {{"-M", "shift", "-k", "Left", "-m", "shift"},
         {"-M", "shift", "-k", "Right", "-m", "shift"}},
        {{"-k", "Prior"}, {"-k", "Next"}},
        {{"+"}, {"-k", "minus"}},
        {{"-M", "ctrl", "-k", "equal", "-m", "ctrl"}, {"-M", "ctrl", "-k", "minus", "-m", "ctrl"}},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.there.back() + " and back");
        // A key is one step and one picture.
        ASSERT_TRUE(p.compositor.type(pair.there));
        ASSERT_TRUE(p.waitForChange()) << "the key did nothing";
        ASSERT_TRUE(p.compositor.type(pair.back));
        EXPECT_TRUE(p.waitForPicture(start)) << "the picture is not back";
    }

    // A held arrow, at the usual delay and rate of 25 a second, on a keyboard of its own.
    ASSERT_TRUE(p.compositor.swaymsg("input type:keyboard repeat_delay 600"));
    ASSERT_TRUE(p.compositor.type({"-P", "Right", "-s", "1000", "-p", "Right"}));
    ASSERT_TRUE(p.compositor.swaymsg("input type:keyboard repeat_delay 10000"));
    ASSERT_TRUE(p.still());
    int presses = 0;
    while (differing(p.shot, start, p.view) > 20 && presses < 72) {
        ASSERT_TRUE(p.compositor.type({"-k", "Left"}));
        ASSERT_TRUE(p.waitForChange());
        ++presses;
    }
    EXPECT_GE(presses, 3) << "the held arrow did not repeat";
    EXPECT_LE(differing(p.shot, start, p.view), 20) << "the repeats were not whole steps";
    p.end();
}

}  // namespace
