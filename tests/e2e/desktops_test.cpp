// The program on GNOME's and KDE's compositors (mutter 43 in its two modes, KWin 5.27), each
// nested on a virtual X server of its own and driven with XTest there, judged by screenshots of
// that X screen: the first picture without a grey frame, a drag, the keys after every way of
// closing a menu, where the Help windows open and that Escape gives the keys back, a live change
// of the output's scale both ways against a fresh start at the new scale, the title bar that Qt
// draws on mutter after a menu, the diagnostics' figures, the compositor dying at start and while
// the program runs; and as an X client of the compositor's Xwayland, the first picture, a drag and
// the keys after menus.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "e2e/Compositor.h"
#include "e2e/NestedDesktop.h"
#include "e2e/ProgramDriver.h"

namespace {

using e2e::black;
using e2e::findView;
using e2e::NestedDesktop;
using e2e::Program;
using e2e::Screenshot;
using e2e::sleepMilliseconds;
using e2e::ViewBox;
using e2e::waitFor;
using Kind = NestedDesktop::Kind;

std::string nameOf(Kind kind) {
    return kind == Kind::Mutter             ? "mutter"
           : kind == Kind::MutterFractional ? "mutter_fractional"
                                            : "kwin";
}

std::string testName(const testing::TestParamInfo<Kind>& info) {
    return nameOf(info.param);
}

}  // namespace

namespace e2e {
// Found by argument-dependent lookup, so that ctest lists the compositor, not the enum's bytes.
void PrintTo(NestedDesktop::Kind kind, std::ostream* os) {
    *os << ::nameOf(kind);
}
}  // namespace e2e

namespace {

// Light grey: the toolkit's window background, which a window shown before its view has drawn
// shows where the view will be.
bool grey(Screenshot::Pixel p) {
    return p.r > 200 && p.g > 200 && p.b > 200 && std::abs(p.r - p.b) < 12;
}

double greyShare(const Screenshot& shot, const ViewBox& box) {
    long n = 0, all = 0;
    for (int y = box.y0; y <= box.y1; y += 2)
        for (int x = box.x0; x <= box.x1; x += 2, ++all)
            n += grey(shot.at(x, y));
    return all ? double(n) / all : 0.0;
}

bool light(Screenshot::Pixel p) {
    return p.r + p.g + p.b > 3 * 180;
}

// The view on KWin's output, which is black where no window is: the window's title bar and menu
// bar are the lowest rows with a long run of light pixels, the view below them at their width;
// its bottom is 10 points under the information label's, the lowest lit pixel in the labels'
// column.
ViewBox findViewOnBlack(const Screenshot& shot, double scale) {
    ViewBox box;
    for (int y = 0; y < shot.height; ++y) {
        int start = 0, length = 0;
        for (int x = 0; x < shot.width;) {
            int s = x;
            while (x < shot.width && light(shot.at(x, y)))
                ++x;
            if (x - s > length) start = s, length = x - s;
            ++x;
        }
        if (length >= 400) box.x0 = start, box.x1 = start + length - 1, box.y0 = y + 1;
    }
    if (box.x1 < 0) return ViewBox{};
    int x = box.x0 + int(12 * scale);
    for (int y = shot.height - 1; y > box.y0; --y)
        if (!black(shot.at(x, y))) {
            box.y1 = std::min(shot.height - 1, y + int(std::lround(10 * scale)));
            break;
        }
    return box;
}

// Where the pointer rests, and the rectangle around it that its cursor may change in.
constexpr int kPointerX = 5, kPointerY = 5, kCursorBox = 48;

// The program on the desktop, its view found once two screenshots in a row agree on its box and
// on the camera label's height at the scale.
struct OnDesktop {
    NestedDesktop& desktop;
    std::unique_ptr<Program> program;
    Screenshot shot;
    ViewBox view;
    double scale = 1.0;

    // With xwayland, the program is an X client of the desktop's Xwayland.
    explicit OnDesktop(NestedDesktop& d, double s = 1.0, const std::vector<std::string>& extra = {},
                       bool xwayland = false)
        : desktop(d), scale(s) {
        // The pointer in the output's corner, away from where the window opens (the middle of
        // the output), so that no cursor shows in the window's pictures.
        d.screen().moveTo(kPointerX, kPointerY);
        d.screen().sync();
        std::vector<std::string> env = xwayland ? d.xwaylandEnvironment() : d.clientEnvironment();
        env.insert(env.end(), extra.begin(), extra.end());
        program = std::make_unique<Program>(env);
    }
    // Takes screenshots into out until each agrees with the one before (sameAsLast says so,
    // and keeps what it needs of each) while the compositor painted its output twice (each paint
    // holds a new frame of the view or a step of the compositor's animation, and either would
    // show); or, where nothing paints, for half a second, over four times as long as mutter's
    // animation of a new window. Two screenshots in a row are not enough: on a busy machine both
    // fall between two paints, the spin not yet stopped or a new window still growing.
    bool atRest(Screenshot* out, const std::function<bool()>& sameAsLast, int timeout = 20000) {
        long firstPaints = 0;
        auto since = std::chrono::steady_clock::now();
        return waitFor(
            [&] {
                long paints;
                if (!desktop.screenshot(out, &paints)) return false;
                auto now = std::chrono::steady_clock::now();
                if (!sameAsLast()) {
                    firstPaints = paints, since = now;
                    return false;
                }
                return paints - firstPaints >= 2 || now - since >= std::chrono::milliseconds(500);
            },
            timeout);
    }
    // Waits until the view shows, its box and the camera label's height at the scale at rest:
    // the window placed, grown to its size and drawn at the scale.
    bool settle(int timeout = 20000) {
        ViewBox last;
        int lastHeight = -2;
        return atRest(
            &shot,
            [&] {
                view = desktop.isMutter() ? findView(shot) : findViewOnBlack(shot, scale);
                int height = cameraLabelHeight(shot, view, scale);
                bool shows = view.width() >= 600 * scale && view.height() >= 380 * scale;
                bool same = shows && height > 0 && height == lastHeight && view.x0 == last.x0 &&
                            view.y0 == last.y0 && view.x1 == last.x1 && view.y1 == last.y1;
                last = view;
                lastHeight = shows ? height : -2;
                return same;
            },
            timeout);
    }
    int cx() const { return (view.x0 + view.x1) / 2; }
    int cy() const { return (view.y0 + view.y1) / 2; }
    e2e::Desktop& screen() { return desktop.screen(); }
    void tap(const char* key, const std::vector<const char*>& modifiers = {}) {
        screen().tap(key, modifiers);
    }
    void click(int x, int y) {
        screen().moveTo(x, y);
        screen().sync();
        sleepMilliseconds(50);
        screen().button(1, true);
        screen().button(1, false);
        screen().sync();
    }
    // The message label's box, which fades over the ten seconds after the start.
    ViewBox messageBox(const Screenshot& shot) {
        int label = cameraLabelHeight(shot, view, scale);
        int top = view.y0 + int(13 * scale) + label - 2;
        return ViewBox{view.x0, top, view.x0 + int(250 * scale) - 1, top + label + 5};
    }
    // Pixels that differ between two pictures in the box, outside the message label.
    int changedOutsideMessage(const Screenshot& a, const Screenshot& b, const ViewBox& box,
                              int tolerance) {
        ViewBox m = messageBox(a);
        int x0 = std::max(m.x0, box.x0), y0 = std::max(m.y0, box.y0);
        int x1 = std::min(m.x1, box.x1), y1 = std::min(m.y1, box.y1);
        int inMessage = x1 < x0 || y1 < y0
                            ? 0
                            : a.differingPixelsIn(b, x0, y0, x1 - x0 + 1, y1 - y0 + 1, tolerance);
        return a.differingPixelsIn(b, box.x0, box.y0, box.width(), box.height(), tolerance) -
               inMessage;
    }
    // Waits for the picture at rest, outside the message label, and gives it: the spin stopped,
    // a new window placed and the compositor's animation of it done. With whole, over the whole
    // screen (but the strip at its left edge where the pointer rests); otherwise over the view.
    bool still(Screenshot* out, bool whole = false) {
        ViewBox box = view;
        if (whole)
            box = ViewBox{kPointerX + kCursorBox, 0, desktop.width() - 1, desktop.height() - 1};
        Screenshot first;
        return atRest(out, [&] {
            if (first.width > 0 && changedOutsideMessage(first, *out, box, 20) == 0) return true;
            first = *out;
            return false;
        });
    }
    // Shortcuts work once the compositor has given the window the keyboard: Ctrl+I shows in the
    // information label.
    bool shortcutsWork() {
        return e2e::waitUntilShortcutsWork([&] { tap("i", {"Control_L"}); },
                                           [&] {
                                               desktop.screenshot(&shot);
                                               return shot.inkIn(view.x0 + int(12 * scale),
                                                                 view.y1 - int(58 * scale),
                                                                 int(150 * scale), int(46 * scale));
                                           });
    }
    // Stops the spin and waits for the picture to rest (with whole, the whole screen's).
    bool stopAtStart(Screenshot* out, bool whole = false) {
        if (!shortcutsWork()) return false;
        tap("a", {"Control_L"});
        return still(out, whole);
    }
    // Whether h reaches the view: the help's box in the upper third changes.
    bool helpToggles() {
        Screenshot before, after;
        if (!still(&before)) return false;
        tap("h");
        int hx = cx() - int(80 * scale), hy = view.y0 + view.height() / 3 - int(20 * scale);
        return waitFor(
            [&] {
                return desktop.screenshot(&after) &&
                       before.differingPixelsIn(after, hx, hy, int(160 * scale), int(40 * scale),
                                                20) > 200 * scale * scale;
            },
            5000);
    }
    // Pixels that differ from the picture given in the main window's title bar: the rows above
    // its menu bar, where the window's title shows dark while the window is active.
    int titleChange(const Screenshot& active) {
        Screenshot now;
        if (!desktop.screenshot(&now)) return -1;
        return active.differingPixelsIn(now, view.x0, view.y0 - int(50 * scale), view.width(),
                                        int(24 * scale), 30);
    }
    // Whether a menu shows: the rows under the menu bar, from the view's left to past the Help
    // menu's title, change outside the message label (whose fade alone changed as many of them
    // on a busy machine, and passed for the Help menu, which opens beyond the view's first 120
    // points).
    bool menuShown(const Screenshot& closed) {
        Screenshot now;
        ViewBox under{view.x0, view.y0, view.x0 + int(300 * scale) - 1,
                      view.y0 + int(60 * scale) - 1};
        return desktop.screenshot(&now) &&
               changedOutsideMessage(closed, now, under, 20) > 500 * scale * scale;
    }
};

class OnGnomeAndKde : public testing::TestWithParam<Kind> {};
// The program as an X client of the compositor's Xwayland (Qt's xcb platform), at scale 1.
class OnXwayland : public testing::TestWithParam<Kind> {};

// The first picture shows no grey frame, a drag turns the cube and the wheel zooms.
void checkFirstPictureAndDrag(Kind kind, bool xwayland) {
    NestedDesktop desktop(kind, xwayland);
    ASSERT_EQ(desktop.error(), "");
    OnDesktop on(desktop, 1.0, {"MESA_DEBUG=1"}, xwayland);
    // Sampled from the start on: no picture shows the toolkit's grey where the view will be.
    std::vector<Screenshot> samples;
    ASSERT_TRUE(waitFor([&] {
        Screenshot s;
        if (desktop.screenshot(&s)) samples.push_back(s);
        ViewBox box = desktop.isMutter() ? findView(s) : findViewOnBlack(s, 1.0);
        return box.width() >= 600 && box.height() >= 380 &&
               s.inkIn((box.x0 + box.x1) / 2 - 20, (box.y0 + box.y1) / 2 - 20, 40, 40) > 0.5;
    })) << on.program->errorOutput();
    ASSERT_TRUE(on.settle()) << on.program->errorOutput();
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_LT(greyShare(samples[i], on.view), 0.1)
            << "sample " << i << " of " << samples.size();
    int cx = on.cx(), cy = on.cy();
    EXPECT_GT(on.shot.inkIn(cx - 40, cy - 40, 80, 80), 0.9) << "the cube";
    EXPECT_TRUE(black(on.shot.at(on.view.x0 + 2, on.view.y1 - 2))) << "an opaque black view";

    // A drag turns the cube.
    Screenshot before, after;
    ASSERT_TRUE(on.stopAtStart(&before));
    on.screen().moveTo(cx, cy);
    on.screen().button(1, true);
    for (int step = 1; step <= 10; ++step) {
        on.screen().moveTo(cx + 10 * step, cy + 3 * step);
        on.screen().sync();
        sleepMilliseconds(20);
    }
    on.screen().button(1, false);
    on.screen().sync();
    EXPECT_TRUE(waitFor(
        [&] {
            return desktop.screenshot(&after) &&
                   before.differingPixelsIn(after, cx - 150, cy - 150, 300, 300, 20) > 5000;
        },
        5000))
        << "the drag did not turn the cube";

    // Ten notches of the wheel up narrow the aperture: the cube grows.
    Screenshot turned;
    ASSERT_TRUE(on.still(&turned)) << "the cube did not come to rest after the drag";
    const int bx = cx - 200, by = cy - 160, bw = 400, bh = 320;
    for (int notch = 0; notch < 10; ++notch) {
        on.screen().button(4, true);
        on.screen().button(4, false);
    }
    on.screen().sync();
    EXPECT_TRUE(waitFor(
        [&] {
            return desktop.screenshot(&after) &&
                   after.inkIn(bx, by, bw, bh) > turned.inkIn(bx, by, bw, bh) * 1.05;
        },
        5000))
        << "the wheel did not zoom in";
    kill(on.program->pid(), SIGTERM);
    EXPECT_EQ(on.program->waitForExit(10000), 0);
    EXPECT_EQ(on.program->errorOutput(), "");
}

TEST_P(OnGnomeAndKde, TheFirstPictureIsTheCubeWithoutAGreyFrameADragTurnsItAndTheWheelZooms) {
    checkFirstPictureAndDrag(GetParam(), false);
}

TEST_P(OnXwayland, TheFirstPictureIsTheCubeWithoutAGreyFrameADragTurnsItAndTheWheelZooms) {
    checkFirstPictureAndDrag(GetParam(), true);
}

// However a menu opens and closes, the keys are the view's again, and the title bar shows the
// window active. A menu opened with Alt and its letter has the menu bar repainted within a
// millisecond of its closing, while on mutter the closing menu still has the keyboard (mutter
// hands it back tens of milliseconds later): where Qt draws the title bar, that repaint draws it
// inactive, and nothing of Qt's repaints it once the window has the keyboard again. Opened with
// F10 and the arrows, the repaint comes some milliseconds later and the order varies. The ways
// that show it every time come first.
void checkKeysAfterMenus(Kind kind, bool xwayland) {
    NestedDesktop desktop(kind, xwayland);
    ASSERT_EQ(desktop.error(), "");
    OnDesktop on(desktop, 1.0, {}, xwayland);
    ASSERT_TRUE(on.settle()) << on.program->errorOutput();
    Screenshot closed;
    ASSERT_TRUE(on.stopAtStart(&closed));
    const Screenshot active = closed;  // the title bar as the window shows it with the keyboard
    // F10 opens the File menu. Not the arrows to the View menu: on KWin, Qt 6.4 closes the menus
    // as the keyboard passes from one to the next (Qt takes the application as losing it while
    // KWin has not yet given it to the new menu), an arrow at a time every time and in some runs
    // of arrows sent at once; the ways of closing are this test's matter.
    auto withF10 = [&] { on.tap("F10"); };
    auto withAltV = [&] { on.tap("v", {"Alt_L"}); };
    auto click = [&] { on.click(on.cx(), on.cy()); };
    auto escape = [&] { on.tap("Escape"); };
    auto f10 = [&] { on.tap("F10"); };
    struct Way {
        const char* name;
        std::function<void()> open, close;
    };
    for (const Way& way :
         {Way{"Alt+V, then a click in the view", withAltV, click},
          Way{"Alt+V, then Escape", withAltV, escape}, Way{"Alt+V, then F10", withAltV, f10},
          Way{"F10, then a click in the view", withF10, click},
          Way{"F10, then Escape", withF10, escape}, Way{"F10, then F10", withF10, f10}}) {
        SCOPED_TRACE(way.name);
        way.open();
        ASSERT_TRUE(waitFor([&] { return on.menuShown(closed); }, 5000)) << "no menu opened";
        way.close();
        ASSERT_TRUE(waitFor([&] { return !on.menuShown(closed); }, 5000)) << "the menu stayed";
        EXPECT_TRUE(on.helpToggles()) << "h did not reach the view";
        // The title bar shows the window active again (Qt draws it on mutter, KWin on KWin).
        EXPECT_TRUE(waitFor([&] { return on.titleChange(active) == 0; }, 5000))
            << on.titleChange(active) << " pixels of the title bar differ from the active one's";
        ASSERT_TRUE(on.helpToggles());  // the help back, as in closed
        ASSERT_TRUE(on.still(&closed));
    }
}

TEST_P(OnGnomeAndKde, KeysReachTheViewAfterEveryWayOfClosingAMenu) {
    checkKeysAfterMenus(GetParam(), false);
}

TEST_P(OnXwayland, KeysReachTheViewAfterEveryWayOfClosingAMenu) {
    checkKeysAfterMenus(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnXwayland, testing::Values(Kind::Mutter, Kind::KWin), testName);

// Frame callbacks that come later than Qt 6.4 waits for them (a tenth of a second, passed on a
// busy machine; here a millisecond, passed every time) leave the view's window unexposed to Qt
// until they come: the view presents again once they have, and keeps answering the keys. Both
// windows wait for callbacks at once as the program starts, and the order in which the two come
// back varies from start to start: three starts.
TEST_P(OnGnomeAndKde, TheViewKeepsPresentingWhenFrameCallbacksComeLate) {
    NestedDesktop desktop(GetParam());
    ASSERT_EQ(desktop.error(), "");
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        OnDesktop on(desktop, 1.0, {"QT_WAYLAND_FRAME_CALLBACK_TIMEOUT=1"});
        ASSERT_TRUE(on.settle()) << on.program->errorOutput();
        Screenshot rest;
        ASSERT_TRUE(on.stopAtStart(&rest)) << "the view stopped presenting";
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(on.helpToggles()) << "the view stopped presenting";
        kill(on.program->pid(), SIGTERM);
        EXPECT_EQ(on.program->waitForExit(10000), 0);
        EXPECT_EQ(on.program->errorOutput(), "");
    }
}

// What a picture of the program at rest shows: the view, and the menu bar's strip just above it.
struct Rest {
    Screenshot shot;
    ViewBox view;
    int label = 0;
};

// Differing pixels between two rests in the menu bar's strip, the camera label's rows and the
// information label's (the size line among them), each place taken from its view's corner;
// every pixel differs when the views' sizes do. The cube, which the spin left at another angle,
// and the message label, which fades ten seconds after the start, are left out.
int restDifference(const Rest& a, const Rest& b, double scale) {
    if (a.view.width() != b.view.width() || a.view.height() != b.view.height())
        return a.view.width() * a.view.height();
    int label = std::max(a.label, b.label), n = 0;
    auto differ = [&](int x, int y) {
        Screenshot::Pixel p = a.shot.at(a.view.x0 + x, a.view.y0 + y);
        Screenshot::Pixel q = b.shot.at(b.view.x0 + x, b.view.y0 + y);
        return std::abs(p.r - q.r) > 24 || std::abs(p.g - q.g) > 24 || std::abs(p.b - q.b) > 24;
    };
    int top = int(10 * scale) + label + 2, bottom = a.view.height() - int(70 * scale);
    for (int y = -int(16 * scale); y < a.view.height(); ++y) {
        if (y == top) y = bottom;
        for (int x = 0; x < a.view.width(); ++x)
            n += differ(x, y);
    }
    return n;
}

// The cube's share of the view's middle, and where its centre lies (as a share of the view).
void cubeIn(const Rest& r, double* ink, double* cx, double* cy) {
    int x0 = r.view.x0 + r.view.width() / 4, y0 = r.view.y0 + r.view.height() / 4;
    *ink = r.shot.inkIn(x0, y0, r.view.width() / 2, r.view.height() / 2);
    long n = 0;
    double sx = 0, sy = 0;
    for (int y = y0; y < y0 + r.view.height() / 2; ++y)
        for (int x = x0; x < x0 + r.view.width() / 2; ++x)
            if (!black(r.shot.at(x, y))) sx += x - r.view.x0, sy += y - r.view.y0, ++n;
    *cx = n ? sx / n / r.view.width() : 0;
    *cy = n ? sy / n / r.view.height() : 0;
}

// The program started at the desktop's scale, at rest at its start.
bool freshRest(NestedDesktop& desktop, double scale, Rest* rest) {
    OnDesktop on(desktop, desktop.shownScale(scale));
    if (!on.settle()) {
        ADD_FAILURE() << "no settled view: " << on.program->errorOutput();
        return false;
    }
    if (!on.stopAtStart(&rest->shot)) {
        ADD_FAILURE() << "did not come to rest at the start";
        return false;
    }
    rest->view = on.view;
    rest->label = cameraLabelHeight(rest->shot, rest->view, on.scale);
    kill(on.program->pid(), SIGTERM);
    return on.program->waitForExit(10000) == 0;
}

// The scale a compositor draws at for an output scale: Qt 6.4 draws at whole scales.
class LiveScale : public testing::TestWithParam<Kind> {};

// A change of the output's scale while the program runs, 1 to 2 and back, leaves the same
// picture, labels (the size line among them) and menu bar as a fresh start at the new scale.
TEST_P(LiveScale, OneToTwoAndBackIsAsAFreshStartAtEach) {
    NestedDesktop desktop(GetParam());
    ASSERT_EQ(desktop.error(), "");
    Rest fresh1, fresh2;
    ASSERT_TRUE(freshRest(desktop, 1.0, &fresh1));
    ASSERT_TRUE(desktop.setScale(2.0));
    ASSERT_TRUE(freshRest(desktop, 2.0, &fresh2));
    double shown = desktop.shownScale(2.0);
    EXPECT_EQ(fresh2.view.width(), int(shown * fresh1.view.width()));
    EXPECT_NEAR(fresh2.label, shown * fresh1.label, 3);
    ASSERT_TRUE(desktop.setScale(1.0));

    OnDesktop on(desktop, 1.0);
    ASSERT_TRUE(on.settle()) << on.program->errorOutput();
    Rest live;
    ASSERT_TRUE(on.stopAtStart(&live.shot));
    for (auto [scale, fresh] : {std::pair{2.0, &fresh2}, {1.0, &fresh1}}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(desktop.setScale(scale));
        on.scale = desktop.shownScale(scale);
        bool same = waitFor(
            [&] {
                if (!on.settle(5000) || !on.still(&live.shot)) return false;
                live.view = on.view;
                live.label = cameraLabelHeight(live.shot, live.view, on.scale);
                return restDifference(live, *fresh, on.scale) < live.view.width() / 2;
            },
            20000);
        live.view = on.view;
        EXPECT_TRUE(same) << "the view is " << live.view.width() << " x " << live.view.height()
                          << ", " << fresh->view.width() << " x " << fresh->view.height()
                          << " at a fresh start; " << restDifference(live, *fresh, on.scale)
                          << " pixels differ";
        // The cube drawn at the new scale: as large and as placed as at a fresh start.
        double ink, x, y, freshInk, freshX, freshY;
        cubeIn(live, &ink, &x, &y);
        cubeIn(*fresh, &freshInk, &freshX, &freshY);
        EXPECT_NEAR(ink, freshInk, 0.1);
        EXPECT_NEAR(x, freshX, 0.05);
        EXPECT_NEAR(y, freshY, 0.05);
    }
    kill(on.program->pid(), SIGTERM);
    EXPECT_EQ(on.program->waitForExit(10000), 0);
    EXPECT_EQ(on.program->errorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, LiveScale, testing::Values(Kind::Mutter, Kind::KWin), testName);

// Saves a picture with Ctrl+S and compares it with what the screen shows of the view at rest
// (`shown`): the same width as the main window on the screen, and pixel for pixel.
void expectThePictureShown(OnDesktop& on, const Screenshot& shown, int picture) {
    on.tap("s", {"Control_L"});
    const std::string said = "Picture saved to ";
    auto count = [&] {
        std::string log = on.program->errorOutput();
        int n = 0;
        for (size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return count() >= picture; })) << on.program->errorOutput();
    std::string path = e2e::savedPicturePath(on.program->errorOutput());
    Screenshot saved;
    ASSERT_TRUE(e2e::screenshotFromPNGFile(path, &saved)) << path;
    ASSERT_EQ(saved.width, on.view.width())
        << "the view drew " << saved.width << " x " << saved.height << " pixels where the screen "
        << "shows it " << on.view.width() << " wide";
    // The view's first row on the screen may lie a row off where the menu bar above it is shrunk
    // by the compositor: the best of the three.
    int best = -1;
    for (int dy = -1; dy <= 1; ++dy) {
        Screenshot part;
        part.width = saved.width;
        part.height = std::min(saved.height, shown.height - (on.view.y0 + dy));
        for (int y = 0; y < part.height; ++y)
            for (int x = 0; x < part.width; ++x) {
                Screenshot::Pixel p = shown.at(on.view.x0 + x, on.view.y0 + dy + y);
                part.rgb.insert(part.rgb.end(),
                                {(unsigned char)p.r, (unsigned char)p.g, (unsigned char)p.b});
            }
        int differ = part.differingPixelsIn(saved, 0, 0, part.width, part.height, 2);
        if (best < 0 || differ < best) best = differ;
    }
    EXPECT_LT(best, saved.width * saved.height / 250)
        << "pixels unlike the picture on the screen, of " << saved.width * saved.height;
}

// At a fractional scale of the output (KWin at 1.5) the view draws at that scale: the picture
// Ctrl+S saves is the view as the screen shows it, at its size and pixel for pixel, not a frame
// drawn at the next whole scale for the compositor to shrink. So at a fresh start, and after a
// live change from 1 to 1.5, which Qt follows at 2.
TEST(FractionalScale, TheViewIsDrawnAtTheOutputsScalePixelForPixel) {
    NestedDesktop desktop(Kind::KWin);
    ASSERT_EQ(desktop.error(), "");
    ASSERT_TRUE(desktop.setScale(1.5));
    e2e::PicturesFolder folder;
    OnDesktop on(desktop, desktop.shownScale(1.5), {"XDG_CONFIG_HOME=" + folder.configHome()});
    ASSERT_TRUE(on.settle()) << on.program->errorOutput();
    Screenshot shown;
    ASSERT_TRUE(on.stopAtStart(&shown));
    {
        SCOPED_TRACE("a fresh start at 1.5");
        expectThePictureShown(on, shown, 1);
    }
    for (double scale : {1.0, 1.5}) {
        ASSERT_TRUE(desktop.setScale(scale));
        on.scale = desktop.shownScale(scale);
        // Settled at the new scale: the view as wide as the main window at it.
        ASSERT_TRUE(waitFor(
            [&] {
                return on.settle(5000) &&
                       std::abs(on.view.width() - int(std::lround(640 * on.scale))) <= 2 &&
                       on.still(&shown);
            },
            20000))
            << "the view is " << on.view.width() << " wide at " << scale;
    }
    SCOPED_TRACE("after a live change from 1 to 1.5");
    expectThePictureShown(on, shown, 2);
    kill(on.program->pid(), SIGTERM);
    EXPECT_EQ(on.program->waitForExit(10000), 0);
}

// Where a Help window opens: a dialog of the main window, placed by the compositor with respect
// to it, smaller than it and leaving its menu bar in sight; Escape closes it, the main window is
// shown active again and keys go back to the view.
TEST_P(OnGnomeAndKde, TheHelpWindowsOpenByTheMainWindowAndEscapeGivesTheKeysBack) {
    NestedDesktop desktop(GetParam());
    ASSERT_EQ(desktop.error(), "");
    OnDesktop on(desktop);
    ASSERT_TRUE(on.settle()) << on.program->errorOutput();
    Screenshot before;
    ASSERT_TRUE(on.stopAtStart(&before, true));
    struct Opening {
        const char* name;
        std::function<void()> open;
    };
    for (const Opening& opening :
         {Opening{"Keyboard and Mouse (F1)", [&] { on.tap("F1"); }},
          Opening{"About (Help > About Orbitra)", [&] {
                      on.tap("F10");
                      for (int i = 0; i < 3; ++i)
                          on.tap("Right");
                      ASSERT_TRUE(waitFor([&] { return on.menuShown(before); }, 5000));
                      on.tap("Up");  // the last item
                      on.tap("Return");
                  }}}) {
        SCOPED_TRACE(opening.name);
        opening.open();
        Screenshot shown;
        ASSERT_TRUE(waitFor(
            [&] {
                return desktop.screenshot(&shown) &&
                       before.differingPixels(shown, 20) > 40000 * on.scale * on.scale &&
                       on.still(&shown, true);
            },
            10000))
            << "no window opened";
        // Where it changed, the main window's title bar left out (it shows inactive now), and
        // the message label, which fades over the ten seconds after the start (on a busy
        // machine while a window opens).
        int titleTop = on.view.y0 - int(60 * on.scale), menuTop = on.view.y0 - int(16 * on.scale);
        ViewBox message = on.messageBox(before);
        int x0 = shown.width, y0 = shown.height, x1 = -1, y1 = -1;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x) {
                if (y >= titleTop && y < menuTop && x >= on.view.x0 - 8 && x <= on.view.x1 + 8)
                    continue;
                if (y >= message.y0 && y <= message.y1 && x >= message.x0 && x <= message.x1)
                    continue;
                if (x < kPointerX + kCursorBox && y < kPointerY + kCursorBox) continue;
                Screenshot::Pixel a = before.at(x, y), b = shown.at(x, y);
                // A large change: the main window's frame turns a shade lighter when inactive.
                if (std::abs(a.r - b.r) > 60 || std::abs(a.g - b.g) > 60 ||
                    std::abs(a.b - b.b) > 60)
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x),
                    y1 = std::max(y1, y);
            }
        EXPECT_EQ(before.differingPixelsIn(shown, on.view.x0, menuTop, on.view.width(),
                                           int(16 * on.scale), 30),
                  0)
            << "the menu bar was covered";
        EXPECT_LT(x1 - x0, on.view.width()) << "not smaller than the main window";
        EXPECT_LT(y1 - y0, on.view.height()) << "not smaller than the main window";
        EXPECT_GE(x0, on.view.x0 - 8) << "not placed by the main window";
        EXPECT_LE(x1, on.view.x1 + 8) << "not placed by the main window";
        // Escape: the window goes (where it was shows what it showed before), and the main
        // window's title bar shows it active again.
        on.tap("Escape");
        Screenshot now;
        int area = (x1 - x0 + 1) * (y1 - y0 + 1);
        EXPECT_TRUE(waitFor(
            [&] {
                return desktop.screenshot(&now) &&
                       before.differingPixelsIn(now, x0, y0, x1 - x0 + 1, y1 - y0 + 1, 30) <
                           area / 100 &&
                       on.titleChange(before) == 0;
            },
            5000))
            << before.differingPixelsIn(now, x0, y0, x1 - x0 + 1, y1 - y0 + 1, 30) << " of " << area
            << " pixels where the window was differ; " << on.titleChange(before)
            << " of the title bar's";
        EXPECT_TRUE(on.helpToggles()) << "h did not reach the view";
        ASSERT_TRUE(on.helpToggles());  // the help back, as in before
        ASSERT_TRUE(on.still(&before, true));
    }
}

// The diagnostics name the compositor as its users know it, with its version as the name of its
// library gives it (mutter's major version, KWin's whole), and give the output's pixels, its
// logical size and the scale the compositor set, with the one the program draws at where Qt
// rounds it up.
TEST(Diagnostics, NameTheCompositorAndGiveTheOutputsFigures) {
    struct Case {
        Kind kind;
        double scale;
        std::string compositor, screen;
        bool xwayland = false;  // as an X client of the compositor's Xwayland
    };
    std::string version;  // "mutter 43.8"
    ASSERT_EQ(e2e::runCommand({"mutter", "--version"}, &version), 0);
    std::smatch major;
    ASSERT_TRUE(std::regex_search(version, major, std::regex("mutter ([0-9]+)\\."))) << version;
    const std::string mutter = "Compositor: mutter " + major[1].str() + "\n";
    const std::string kwin = "Compositor: kwin_wayland 5\\.[0-9]+\\.[0-9]+\n";
    // The same line named as the compositor behind an X client's Xwayland.
    auto through = [](const std::string& line) {
        return line.substr(0, line.size() - 1) + " \\(through Xwayland\\)\n";
    };
    for (const Case& c : {
             Case{Kind::Mutter, 1.0, mutter,
                  "LVDS1, 1920 x 1200 pixels \\(1920 x 1200 at scale 1\\), 60 Hz"},
             Case{Kind::Mutter, 2.0, mutter,
                  "LVDS1, 1920 x 1200 pixels \\(960 x 600 at scale 2\\), 60 Hz"},
             Case{Kind::MutterFractional, 1.5, mutter,
                  "LVDS1, 1920 x 1200 pixels \\(1280 x 800 at scale 1.5, drawn at scale 2\\), "
                  "60 Hz"},
             Case{Kind::KWin, 1.5, kwin,
                  "X11-0, 1920 x 1200 pixels \\(1280 x 800 at scale 1.5, the menu bar drawn at "
                  "scale 2\\), 60 Hz"},
             Case{Kind::KWin, 2.0, kwin,
                  "X11-0, 1920 x 1200 pixels \\(960 x 600 at scale 2\\), 60 Hz"},
             Case{Kind::Mutter, 1.0, "Window manager: .+\n" + through(mutter),
                  "XWAYLAND0, 1920 x 1200 pixels \\(1920 x 1200 at scale 1\\), [0-9.]+ Hz", true},
             Case{Kind::KWin, 1.0, "Window manager: .+\n" + through(kwin),
                  "XWAYLAND0, 1920 x 1200 pixels \\(1920 x 1200 at scale 1\\), [0-9.]+ Hz", true},
         }) {
        SCOPED_TRACE(nameOf(c.kind) + " at " + std::to_string(c.scale) +
                     (c.xwayland ? " through Xwayland" : ""));
        NestedDesktop desktop(c.kind, c.xwayland);
        ASSERT_EQ(desktop.error(), "");
        if (c.scale != 1.0) {
            ASSERT_TRUE(desktop.setScale(c.scale));
        }
        Program program(c.xwayland ? desktop.xwaylandEnvironment() : desktop.clientEnvironment(),
                        {"--diagnostics"});
        EXPECT_EQ(program.waitForExit(20000), 0) << program.errorOutput();
        std::string out = program.output();
        EXPECT_TRUE(std::regex_search(out, std::regex(c.compositor))) << out;
        EXPECT_TRUE(std::regex_search(out, std::regex("Screen 1: " + c.screen + "\n"))) << out;
    }
}

// The compositor killed early in the program's start-up, and while it draws: one line of the
// program's own and status 1, never a crash, a hang or the toolkit's words.
TEST_P(OnGnomeAndKde, TheCompositorDyingAtStartOrWhileRunningEndsWithOneLine) {
    for (int run = 0; run < 8; ++run) {
        int delay = (run * 37 + 13) % 100;
        SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
        NestedDesktop desktop(GetParam());
        ASSERT_EQ(desktop.error(), "");
        Program program(desktop.clientEnvironment());
        sleepMilliseconds(delay);
        desktop.killNow();
        EXPECT_EQ(program.waitForExit(30000), 1);
        std::string err = program.errorOutput();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("orbitra: ", 0), 0u) << err;
    }
    NestedDesktop desktop(GetParam());
    ASSERT_EQ(desktop.error(), "");
    OnDesktop on(desktop);
    ASSERT_TRUE(on.settle()) << on.program->errorOutput();
    desktop.killNow();
    EXPECT_EQ(on.program->waitForExit(10000), 1);
    EXPECT_EQ(on.program->errorOutput(),
              "orbitra: the display connection was lost (Wayland display wayland-0)\n");
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnGnomeAndKde, testing::Values(Kind::Mutter, Kind::KWin),
                         testName);

}  // namespace
