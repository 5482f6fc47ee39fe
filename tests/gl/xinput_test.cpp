// Real input sent through the X server into the running view: buttons reach their handlers,
// drags go on outside the window, the wheel and keys arrive with their amounts and text, the
// menu shortcuts work while the view has the focus, and the timer keeps ticking while a menu is
// open; the camera keys step the camera, once per auto-repeat too, and a quick wheel run back
// undoes a quick run there. It runs alone on the display, so the pointer lands on this
// process's window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>

#include "e2e/ProgramDriver.h"
#include "gl/GLTestSupport.h"
#include "platform/Date.h"

// After gtest: the X headers define None.
#include <X11/extensions/XTest.h>

namespace {

using gltest::view;

class XInput : public ::testing::Test {
  protected:
    e2e::Desktop desktop;
    int x = 0, y = 0, w = 0, h = 0;      // the view on the screen
    int tx = 0, ty = 0, tw = 0, th = 0;  // the whole window

    void SetUp() override {
        gltest::resizeView(400, 300);
        gltest::quietView();
        ASSERT_TRUE(desktop.ok());
        Window top = desktop.waitForWindow(5000, getpid());
        ASSERT_NE(top, 0u);
        desktop.originOf(desktop.viewWindow(top), &x, &y, &w, &h);
        desktop.originOf(top, &tx, &ty, &tw, &th);
        desktop.moveTo(x + w / 2, y + h / 2);
        pump();
    }
    void TearDown() override {
        for (int b : {1, 2, 3, 8})
            desktop.button(b, false);
        for (const char* k : {"Control_L", "Alt_L", "Shift_L", "Super_L"})
            desktop.key(k, false);
        pump();
        platform::Date::setNowForTesting(gltest::kStartTime + 1000.0);
    }
    void pump(int ms = 80) {
        desktop.sync();
        gltest::app()->processEvents(ms);
    }
    bool pumpUntil(const std::function<bool()>& done) {
        desktop.sync();
        return gltest::pumpUntil(done);
    }
    // Taps h, which toggles the help, and pumps until it has: every event sent before it has
    // then been handled.
    bool handledSoFar() {
        bool help = view()->fDrawHelp;
        desktop.tap("h");
        return pumpUntil([&] { return view()->fDrawHelp != help; });
    }
};

TEST_F(XInput, ALeftDragTurnsTheCube) {
    desktop.button(1, true);
    for (int i = 1; i <= 10; ++i) {
        desktop.moveTo(x + w / 2 + i * 6, y + h / 2);
        pump(10);
    }
    EXPECT_TRUE(gTrackball);
    EXPECT_GT(gTrackBallRotation[0], 5.0f);
    desktop.button(1, false);
    pump();
    EXPECT_FALSE(gTrackball);
    // A drag to the right turns the front face to the right: about +y.
    EXPECT_GT(view()->worldRotation[0], 5.0f);
    EXPECT_GT(view()->worldRotation[2], 0.99f);
}

TEST_F(XInput, EachButtonReachesItsHandler) {
    struct Case {
        const char* name;
        int button;
        const char* modifier;
        GLboolean* flag;
    } cases[] = {
        {"left_turns", 1, nullptr, &gTrackball},
        {"right_pans", 3, nullptr, &gPan},
        {"middle_dollies", 2, nullptr, &gDolly},
        {"back_button_dollies", 8, nullptr, &gDolly},
        {"control_left_pans", 1, "Control_L", &gPan},
        {"alt_left_dollies", 1, "Alt_L", &gDolly},
        {"shift_left_turns", 1, "Shift_L", &gTrackball},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.modifier) desktop.key(c.modifier, true);
        desktop.button(c.button, true);
        pump();
        EXPECT_TRUE(*c.flag);
        EXPECT_EQ(gTrackingViewInfo, view());
        desktop.button(c.button, false);
        if (c.modifier) desktop.key(c.modifier, false);
        pump();
        EXPECT_FALSE(gTrackball || gPan || gDolly);
        EXPECT_EQ(gTrackingViewInfo, nullptr);
    }
}

TEST_F(XInput, ADragThatLeavesTheWindowKeepsReportingUntilTheRelease) {
    desktop.button(3, true);
    pump();
    ASSERT_TRUE(gPan);
    desktop.moveTo(x + w + 90, y + h / 2);  // w/2 + 90 pixels right, outside the window
    pump();
    EXPECT_NEAR(view()->camera.viewPos.x, (w / 2 + 90.0) / 90.0, 0.05);
    desktop.button(3, false);
    pump();
    EXPECT_FALSE(gPan);
}

TEST_F(XInput, OneWheelNotchIsOneUnitOfScroll) {
    usleep(350 * 1000);  // no notch of an earlier test counts as part of a quick run
    desktop.button(4, true);
    desktop.button(4, false);
    pump();
    EXPECT_NEAR(view()->camera.aperture, 39.8, 1e-6) << "one notch up narrows by half a percent";
    desktop.button(5, true);
    desktop.button(5, false);
    pump();
    EXPECT_NEAR(view()->camera.aperture, 39.8 * 1.005, 1e-6);
}

TEST_F(XInput, TenQuickWheelNotchesAtLeastHalveTheAperture) {
    usleep(350 * 1000);
    for (int i = 0; i < 10; ++i) {
        desktop.button(4, true);
        desktop.button(4, false);
        desktop.sync();
        usleep(40 * 1000);
    }
    pump();
    EXPECT_LE(view()->camera.aperture, 20.0);
}

TEST_F(XInput, KeysAndMenuShortcutsWhileTheViewHasTheFocus) {
    BasicOpenGLView* v = view();
    bool help = v->fDrawHelp;
    desktop.tap("h");
    pump();
    EXPECT_NE(v->fDrawHelp, help) << "h toggles the help";
    desktop.tap("h", {"Shift_L"});
    pump();
    EXPECT_NE(v->fDrawHelp, help) << "H does nothing";

    bool info = v->fInfo;
    desktop.tap("i", {"Control_L"});
    pump();
    EXPECT_NE(v->fInfo, info) << "Ctrl+I";
    EXPECT_EQ(v->infoMenuItem->state(), v->fInfo ? platform::OnState : platform::OffState);
    desktop.tap("i", {"Super_L"});
    pump();
    EXPECT_EQ(v->fInfo, info) << "Meta+I";

    bool animate = v->fAnimate;
    desktop.tap("a", {"Control_L"});
    pump();
    EXPECT_NE(v->fAnimate, animate) << "Ctrl+A";
    EXPECT_EQ(v->animateMenuItem->state(), v->fAnimate ? platform::OnState : platform::OffState);
    desktop.tap("a", {"Super_L"});
    pump();
    EXPECT_EQ(v->fAnimate, animate) << "Meta+A";
}

TEST_F(XInput, TheMenusAnswerToTheirMnemonicsAndF10) {
    BasicOpenGLView* v = view();
    bool animate = v->fAnimate;
    desktop.tap("v", {"Alt_L"});
    pump(150);
    desktop.tap("a");
    pump(150);
    EXPECT_NE(v->fAnimate, animate) << "Alt+V, then A: View > Animate";

    bool info = v->fInfo;
    desktop.tap("F10");
    pump(150);
    desktop.tap("Right");  // from File past Edit to View
    pump(100);
    desktop.tap("Right");
    pump(100);
    desktop.tap("Down");
    pump(100);
    desktop.tap("i");
    pump(150);
    EXPECT_NE(v->fInfo, info) << "F10, Right, then I: View > Show Info";

    // F10 opens the menu bar: keys go to it, not to the view, until Escape closes it.
    bool help = v->fDrawHelp;
    desktop.tap("F10");
    pump(150);
    desktop.tap("h");  // in the menu bar, the mnemonic of Help
    pump(100);
    EXPECT_EQ(v->fDrawHelp, help) << "h went to the open menu";
    desktop.tap("Escape");  // closes the Help menu, back to the menu bar
    pump(150);
    desktop.tap("Escape");  // leaves the menu bar
    pump(150);
    desktop.tap("h");
    pump(100);
    EXPECT_NE(v->fDrawHelp, help) << "the menu closed and the view has the keys back";
}

TEST_F(XInput, F11EntersAndLeavesFullScreenAndEscapeLeavesIt) {
    // The virtual display has no window manager to give the window the screen: the state and
    // the mark are what the program owns here.
    platform::MenuItem* item = gltest::app()->menuItem("Full Screen");
    ASSERT_NE(item, nullptr);
    for (const char* leave : {"F11", "Escape"}) {
        SCOPED_TRACE(leave);
        desktop.tap("F11");
        pump(300);
        EXPECT_TRUE(gltest::app()->isFullScreen());
        EXPECT_EQ(item->state(), platform::OnState);
        desktop.tap(leave);
        pump(300);
        EXPECT_FALSE(gltest::app()->isFullScreen());
        EXPECT_EQ(item->state(), platform::OffState);
    }
    // Outside full screen Escape is the view's key like any other.
    bool help = view()->fDrawHelp;
    desktop.tap("Escape");
    pump();
    EXPECT_FALSE(gltest::app()->isFullScreen());
    EXPECT_EQ(view()->fDrawHelp, help);
}

TEST_F(XInput, TheTimerKeepsTickingWhileAMenuIsOpenAndDuringADrag) {
    BasicOpenGLView* v = view();
    platform::Date::setNowForTesting(std::nullopt);
    // Spinning: with the spin off and nothing fading the timer rightly rests.
    gltest::app()->activateMenuItem("Animate");
    ASSERT_TRUE(v->fAnimate);
    auto secondsSinceLastTick = [v] {
        return platform::Date::date()->timeIntervalSince1970() - v->time;
    };

    desktop.moveTo(tx + 58, ty + 8);  // "View" in the menu bar
    desktop.button(1, true);
    desktop.button(1, false);
    pump(300);
    EXPECT_LT(secondsSinceLastTick(), 0.1) << "no tick while the menu was open";
    desktop.tap("Escape");
    pump(100);

    desktop.moveTo(x + w / 2, y + h / 2);
    desktop.button(1, true);
    desktop.moveTo(x + w / 2 + 20, y + h / 2);
    pump(300);
    EXPECT_TRUE(gTrackball);
    EXPECT_LT(secondsSinceLastTick(), 0.1) << "no tick during the drag";
    desktop.button(1, false);
    pump();
}

// The aperture after wheel notches of the given amount, by the view's formula.
double afterNotches(double aperture, int n, double each) {
    for (int i = 0; i < n; ++i)
        aperture += float(-aperture * float(each) / 200.0);
    return aperture;
}

TEST_F(XInput, TheCameraKeysStepTheCamera) {
    struct Case {
        const char* name;
        const char* keysym;
        std::vector<const char*> modifiers;
        std::function<bool(BasicOpenGLView*)> want;
    } cases[] = {
        {"right_turns_about_the_vertical",
         "Right",
         {},
         [](BasicOpenGLView* v) {
             return std::fabs(v->worldRotation[0] - 5.0f) < 1e-4 && v->worldRotation[2] > 0.9999f;
         }},
        {"up_turns_about_the_horizontal",
         "Up",
         {},
         [](BasicOpenGLView* v) {
             return std::fabs(v->worldRotation[0] - 5.0f) < 1e-4 && v->worldRotation[1] > 0.9999f;
         }},
        {"shift_right_pans",
         "Right",
         {"Shift_L"},
         [](BasicOpenGLView* v) { return std::fabs(v->camera.viewPos.x - 1 / 3.0) < 1e-7; }},
        {"shift_down_pans",
         "Down",
         {"Shift_L"},
         [](BasicOpenGLView* v) { return std::fabs(v->camera.viewPos.y - 1 / 3.0) < 1e-7; }},
        {"page_up_dollies_nearer",
         "Prior",
         {},
         [](BasicOpenGLView* v) { return std::fabs(v->camera.viewPos.z + 9.0) < 1e-6; }},
        {"page_down_dollies_away",
         "Next",
         {},
         [](BasicOpenGLView* v) { return std::fabs(v->camera.viewPos.z + 10.0 / 0.9) < 1e-5; }},
        {"plus_narrows",
         "equal",
         {"Shift_L"},
         [](BasicOpenGLView* v) { return v->camera.aperture == afterNotches(40, 10, 1.0); }},
        {"keypad_plus_narrows",
         "KP_Add",
         {},
         [](BasicOpenGLView* v) { return v->camera.aperture == afterNotches(40, 10, 1.0); }},
        {"control_equal_narrows",
         "equal",
         {"Control_L"},
         [](BasicOpenGLView* v) { return v->camera.aperture == afterNotches(40, 10, 1.0); }},
        {"minus_widens",
         "minus",
         {},
         [](BasicOpenGLView* v) {
             return v->camera.aperture == afterNotches(40, 10, -200.0 / 199.0);
         }},
        {"control_minus_widens",
         "minus",
         {"Control_L"},
         [](BasicOpenGLView* v) {
             return v->camera.aperture == afterNotches(40, 10, -200.0 / 199.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gltest::quietView();
        desktop.tap(c.keysym, c.modifiers);
        EXPECT_TRUE(pumpUntil([&] { return c.want(view()); }))
            << "camera at " << view()->camera.viewPos.x << ", " << view()->camera.viewPos.y << ", "
            << view()->camera.viewPos.z << ", aperture " << view()->camera.aperture
            << ", world rotation " << view()->worldRotation[0] << " about "
            << view()->worldRotation[1] << ", " << view()->worldRotation[2] << ", "
            << view()->worldRotation[3];
        EXPECT_FALSE(gTrackball || gPan || gDolly);
    }
}

// A held arrow repeats; each repeat is one step of 5 degrees about the same axis.
TEST_F(XInput, AHeldArrowRepeatsOneStepAtATime) {
    desktop.key("Left", true);
    bool repeated = pumpUntil([] { return view()->worldRotation[0] >= 14.99f; });
    desktop.key("Left", false);
    ASSERT_TRUE(repeated) << "no repeats";
    ASSERT_TRUE(handledSoFar());
    float angle = view()->worldRotation[0];
    EXPECT_NEAR(angle / 5.0f, std::round(angle / 5.0f), 1e-3) << "angle " << angle;
    EXPECT_NEAR(view()->worldRotation[2], -1.0f, 1e-5) << "about the vertical, leftward";
}

// Quick runs of notches, sent together so that the X server stamps them at once: each notch
// narrows by the most a notch may (a fifth), and the run back ends where the run there began.
TEST_F(XInput, AQuickWheelRunBackReturnsTheAperture) {
    usleep(350 * 1000);  // no notch of an earlier test counts as part of this run
    const int n = 20;
    double start = view()->camera.aperture;
    for (int button : {4, 5}) {
        for (int i = 0; i < n; ++i) {
            XTestFakeButtonEvent(desktop.display(), unsigned(button), True, CurrentTime);
            XTestFakeButtonEvent(desktop.display(), unsigned(button), False, CurrentTime);
        }
        desktop.sync();
        ASSERT_TRUE(handledSoFar());
        if (button == 4) {
            // The first notch is a slow one; none of the others narrows by more than 0.8.
            double fastest = start * 0.995 * std::pow(0.8, n - 1);
            EXPECT_GE(view()->camera.aperture, fastest * (1 - 1e-5));
            EXPECT_LT(view()->camera.aperture, start * 0.5) << "the run was accelerated";
        }
    }
    EXPECT_NEAR(view()->camera.aperture / start, 1.0, 0.02) << view()->camera.aperture;
}

}  // namespace
