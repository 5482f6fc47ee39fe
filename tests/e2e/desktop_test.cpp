// The program under a real window manager (openbox, started on the virtual display here), where
// the focus moves as on a desktop: however a menu closes, and after the first click in the view,
// keys reach the view at once; F10 opens and closes the menus, and with them closed Escape leaves
// full screen.
#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <memory>

#include "e2e/ProgramDriver.h"

namespace {

using e2e::Desktop;
using e2e::Screenshot;
using e2e::sleepMilliseconds;

// Polls until the condition holds; false when it has not within the time.
bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        sleepMilliseconds(20);
    }
    return condition();
}

// The main window's place (tx, ty) is inside openbox's frame.
class UnderOpenbox : public testing::Test, protected e2e::ProgramWindows {
  protected:
    Desktop desktop;
    pid_t openbox = -1;

    void SetUp() override {
        ASSERT_TRUE(desktop.ok()) << "no X display";
        openbox = e2e::spawnProcess({"openbox", "--sm-disable"}, e2e::environmentWith({}));
        ASSERT_GT(openbox, 0);
        // openbox manages the screen once it has named itself on the root window.
        Atom check = XInternAtom(desktop.display(), "_NET_SUPPORTING_WM_CHECK", False);
        ASSERT_TRUE(waitUntil(
            [&] {
                Atom type;
                int format;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                bool set =
                    XGetWindowProperty(desktop.display(), DefaultRootWindow(desktop.display()),
                                       check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                       &after, &data) == Success &&
                    count == 1;
                if (data) XFree(data);
                return set;
            },
            10000))
            << "openbox did not start";
    }
    void TearDown() override {
        stopProgram();
        e2e::stopProcess(&openbox, SIGTERM);
    }
    void startProgram() {
        ASSERT_EQ(start(desktop), "");
        ASSERT_GT(w, 300);
        // Keys sent before the program is active would go astray.
        ASSERT_TRUE(e2e::waitUntilShortcutsWork(desktop, view, h));
        // The spin stops (a menu shortcut, which works wherever the keys go in the window).
        desktop.tap("a", {"Control_L"});
    }
    void stopProgram() { EXPECT_EQ(stop(desktop, 5000), ""); }
    // The view's picture once it has stopped changing outside the top-left corner, where the
    // message label may still be fading.
    Screenshot settled() {
        desktop.sync();
        Screenshot last = desktop.screenshot(view);
        for (int i = 0; i < 100; ++i) {
            sleepMilliseconds(50);
            Screenshot next = desktop.screenshot(view);
            int x0, y0, x1, y1;
            if (!next.differenceBounds(last, &x0, &y0, &x1, &y1, 200, 60)) return next;
            last = next;
        }
        return last;
    }
    // h reaches the view: the help, centred in the upper third, hides or shows.
    bool hReachesTheView() {
        Screenshot before = settled();
        desktop.tap("h");
        // 10 s, not the default: a run with a workaround switched off waits it out four times.
        return waitUntil(
            [&] {
                return desktop.screenshot(view).differingPixelsIn(before, w / 2 - 80, h / 3 - 20,
                                                                  160, 40, 20) > 500;
            },
            10000);
    }
    void click(int atX, int atY) {
        desktop.moveTo(atX, atY);
        desktop.button(1, true);
        desktop.button(1, false);
        desktop.sync();
    }
};

TEST_F(UnderOpenbox, KeysReachTheViewHoweverAMenuClosesAndAfterTheFirstClick) {
    struct Case {
        const char* name;
        std::function<void()> open;  // none: no menu, the first click in the view
        std::function<void()> close;
    } cases[] = {
        {"f10_then_escape", [&] { desktop.tap("F10"); }, [&] { desktop.tap("Escape"); }},
        {"f10_twice", [&] { desktop.tap("F10"); }, [&] { desktop.tap("F10"); }},
        {"alt_v_then_escape", [&] { desktop.tap("v", {"Alt_L"}); }, [&] { desktop.tap("Escape"); }},
        {"alt_v_then_reset_view", [&] { desktop.tap("v", {"Alt_L"}); }, [&] { desktop.tap("r"); }},
        {"f10_then_a_click_in_the_view", [&] { desktop.tap("F10"); },
         [&] { click(x + w / 2, y + h - 40); }},
        {"f10_then_a_click_on_the_title_bar", [&] { desktop.tap("F10"); },
         [&] { click(tx + tw / 2, ty - 8); }},
        {"the_first_click_in_the_view", nullptr, [&] { click(x + w / 2, y + h - 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startProgram();
        if (HasFatalFailure()) return;
        if (c.open) {
            c.open();
            ASSERT_TRUE(waitUntil([&] { return desktop.popupShown(); })) << "no menu opened";
        }
        c.close();
        ASSERT_TRUE(waitUntil([&] { return !desktop.popupShown(); })) << "the menu stayed open";
        EXPECT_TRUE(hReachesTheView()) << "h went elsewhere";
        EXPECT_TRUE(hReachesTheView()) << "the second h went elsewhere";
        stopProgram();
    }
}

// In full screen, F10 opens the menu and a second F10 closes it; then Escape leaves full screen.
TEST_F(UnderOpenbox, F10TogglesTheMenuAndThenEscapeLeavesFullScreen) {
    startProgram();
    if (HasFatalFailure()) return;
    int screenWidth = DisplayWidth(desktop.display(), DefaultScreen(desktop.display()));
    auto mainWidth = [&] {
        int ax, ay, aw, ah;
        desktop.originOf(top, &ax, &ay, &aw, &ah);
        return aw;
    };
    desktop.tap("F11");
    ASSERT_TRUE(waitUntil([&] { return mainWidth() == screenWidth; })) << "not in full screen";
    desktop.tap("F10");
    ASSERT_TRUE(waitUntil([&] { return desktop.popupShown(); })) << "F10 opened no menu";
    desktop.tap("F10");
    ASSERT_TRUE(waitUntil([&] { return !desktop.popupShown(); })) << "the second F10 left it open";
    desktop.tap("Escape");
    EXPECT_TRUE(waitUntil([&] { return mainWidth() < screenWidth; })) << "still in full screen";
    EXPECT_FALSE(desktop.popupShown());
}

}  // namespace
