// Frames at the display's pace: a drag, a wheel run and a key repeat sent through the X server
// far faster than the display refreshes are drawn at most once a refresh, at the rate of the
// screen's mode (set here through RandR to 30 Hz), and the last input of each is drawn; a frame
// after a rest comes at once, not after the toolkit's delay of an update request, which this
// process sets longer than any test's guard. It runs alone on the display, whose mode it changes
// for its own time.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "e2e/Compositor.h"
#include "e2e/ProgramDriver.h"
#include "gl/GLTestSupport.h"

namespace {

using gltest::view;
using Clock = std::chrono::steady_clock;

// Read by Qt at its first update request, after this process has started.
const int gUpdateDelay = setenv("QT_QPA_UPDATE_IDLE_TIME", "600000", 1);

constexpr double kRate = 30.0;
const char* const kMode = "orbitra-pacing-30hz";

// The X server's screen with a mode of its own size refreshing at kRate, for as long as the
// object lives.
class SlowScreen {
  public:
    SlowScreen() {
        Display* d = desktop_.display();
        if (!d) return;
        width_ = DisplayWidth(d, DefaultScreen(d));
        height_ = DisplayHeight(d, DefaultScreen(d));
        int htotal = width_ + 160, vtotal = height_ + 30;
        char clock[32];
        std::snprintf(clock, sizeof clock, "%.4f", kRate * htotal * vtotal / 1e6);
        auto n = [](int v) { return std::to_string(v); };
        size_ = n(width_) + "x" + n(height_);
        // Left from an earlier run that ended early, the mode is taken as it is.
        e2e::runCommand({"xrandr", "--newmode", kMode, clock, n(width_), n(width_ + 40),
                         n(width_ + 80), n(htotal), n(height_), n(height_ + 3), n(height_ + 6),
                         n(vtotal)});
        e2e::runCommand({"xrandr", "--addmode", "screen", kMode});
        set_ = e2e::runCommand({"xrandr", "--output", "screen", "--mode", kMode}) == 0;
    }
    ~SlowScreen() {
        e2e::runCommand({"xrandr", "--output", "screen", "--mode", size_});
        e2e::runCommand({"xrandr", "--delmode", "screen", kMode});
        e2e::runCommand({"xrandr", "--rmmode", kMode});
    }
    bool set() const { return set_; }

  private:
    e2e::Desktop desktop_;
    int width_ = 0, height_ = 0;
    std::string size_;
    bool set_ = false;
};

// The refresh rate the toolkit reports for the view's screen.
double reportedRate() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->refreshRate() : 0.0;
}

struct FastInput {
    const char* name;
    // The input's i-th event, sent through the desktop at the view's middle (x, y).
    std::function<void(e2e::Desktop&, int i, int x, int y)> send;
    std::function<void(e2e::Desktop&, bool start)> hold;  // before and after the run
};

class FramePacing : public ::testing::TestWithParam<FastInput> {
  protected:
    e2e::Desktop desktop;
    int x = 0, y = 0, w = 0, h = 0;  // the view on the screen

    void SetUp() override {
        (void)gUpdateDelay;
        gltest::resizeView(400, 300);
        gltest::quietView();
        ASSERT_TRUE(desktop.ok());
        Window top = desktop.waitForWindow(5000, getpid());
        ASSERT_NE(top, 0u);
        desktop.originOf(desktop.viewWindow(top), &x, &y, &w, &h);
        desktop.moveTo(x + w / 2, y + h / 2);
        pump(200);
    }
    void TearDown() override {
        desktop.button(1, false);
        pump(100);
    }
    void pump(int ms) {
        desktop.sync();
        gltest::app()->processEvents(ms);
    }
    uint64_t swaps() { return view()->openGLContext()->swapCount(); }
};

TEST_P(FramePacing, FastInputIsDrawnAtMostOnceARefreshAndItsLastEventIsDrawn) {
    SlowScreen screen;
    ASSERT_TRUE(screen.set()) << "the X server took no mode of " << kRate << " Hz";
    ASSERT_TRUE(gltest::pumpUntil([] { return std::fabs(reportedRate() - kRate) < 0.5; }))
        << "the toolkit reports " << reportedRate() << " Hz";
    const FastInput& input = GetParam();
    int cx = x + w / 2, cy = y + h / 2;
    if (input.hold) input.hold(desktop, true);
    pump(100);
    uint64_t before = swaps();
    auto start = Clock::now();
    // A thousand events a second for a second, each handled as it comes.
    for (int i = 0; i < 1000; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(i));
        input.send(desktop, i, cx, cy);
        desktop.sync();
        gltest::app()->processEvents(0);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    uint64_t frames = swaps() - before;
    if (input.hold) input.hold(desktop, false);
    EXPECT_GT(frames, 0u) << "the input drew nothing";
    // At most one frame a refresh, the first one at once among them.
    EXPECT_LE(double(frames), kRate * seconds * 1.05 + 1.0)
        << frames << " frames in " << seconds << " s on a display of " << kRate << " Hz";
    // The frame of the last event comes, at the display's pace.
    EXPECT_TRUE(gltest::pumpUntil([] { return !view()->needsDisplay(); }))
        << "the last event's frame was never drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Input, FramePacing,
    ::testing::Values(
        FastInput{"a_drag",
                  [](e2e::Desktop& d, int i, int x, int y) { d.moveTo(x + i % 100 - 50, y); },
                  [](e2e::Desktop& d, bool start) { d.button(1, start); }},
        FastInput{"a_wheel_run",
                  [](e2e::Desktop& d, int i, int, int) {
                      // Up and down in turn: the aperture stays within its bounds.
                      int button = i % 2 ? 5 : 4;
                      d.button(button, true);
                      d.button(button, false);
                  },
                  nullptr},
        FastInput{"a_key_repeat", [](e2e::Desktop& d, int, int, int) { d.tap("h"); }, nullptr}),
    [](const ::testing::TestParamInfo<FastInput>& info) { return std::string(info.param.name); });

// The spin's timer draws every 1/60 s, a refresh of this display (Xvfb's mode has no clock; the
// toolkit takes 60 Hz): a drag then adds no frames of its own between the timer's.
TEST_F(FramePacing, WhileTheSpinDrawsADragAddsNoFramesOfItsOwn) {
    ASSERT_NEAR(reportedRate(), 60.0, 0.5);
    gltest::app()->activateMenuItem("Animate");
    ASSERT_TRUE(view()->fAnimate);
    desktop.button(1, true);
    pump(300);
    uint64_t before = swaps();
    auto start = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(i));
        desktop.moveTo(x + w / 2 + i % 100 - 50, y + h / 2);
        desktop.sync();
        gltest::app()->processEvents(0);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    uint64_t frames = swaps() - before;
    desktop.button(1, false);
    gltest::app()->activateMenuItem("Animate");
    EXPECT_LE(double(frames), 60.0 * seconds * 1.05 + 1.0)
        << frames << " frames in " << seconds << " s of spinning and dragging";
}

TEST_F(FramePacing, AFrameAfterARestIsDrawnWithoutTheToolkitsDelay) {
    desktop.button(1, true);
    pump(300);
    uint64_t before = swaps();
    desktop.moveTo(x + w / 2 + 20, y + h / 2);
    EXPECT_TRUE(gltest::pumpUntil([&] { return swaps() > before; }))
        << "the motion's frame waited for the toolkit's delay";
}

}  // namespace
