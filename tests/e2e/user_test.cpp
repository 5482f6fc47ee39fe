// The program as a person uses it, driven only from outside with real X input and judged by
// screenshots: the overlay at start, the help and overlay switches and the menu's check mark,
// the drags and the wheel, the spin stopping and starting, and closing. Every session runs with
// Mesa's own error reporting on, and neither Mesa nor the program may report anything.
#include <gtest/gtest.h>

#include <chrono>

#include "e2e/ProgramDriver.h"

namespace {

using e2e::Desktop;
using e2e::Screenshot;

class User : public testing::Test, protected e2e::ProgramWindows {
  protected:
    Desktop desktop;

    void SetUp() override {
        ASSERT_TRUE(desktop.ok()) << "no X display";
        ASSERT_EQ(start(desktop), "");
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 480);
        desktop.moveTo(x + w / 2, y + h / 2);
        desktop.sync();
    }
    // Keys sent before the program is active would go astray: the tests that send keys wait
    // for it first (it toggles the overlay twice, which the state at start must not see).
    bool shortcutsWork() { return e2e::waitUntilShortcutsWork(desktop, view, h); }
    void TearDown() override { EXPECT_EQ(stop(desktop, 2000), ""); }
    Screenshot shot() {
        desktop.sync();
        return desktop.screenshot(view);
    }
    static bool differ(const Screenshot& a, const Screenshot& b, int leftOutX1, int leftOutY1) {
        int x0, y0, x1, y1;
        return a.differenceBounds(b, &x0, &y0, &x1, &y1, leftOutX1, leftOutY1);
    }
    // With the spin off: the picture once it has stopped changing (outside the top-left corner
    // where the first message may still be fading) for five looks in a row, a quarter of a
    // second, so a slow machine has caught up.
    Screenshot settled(int leftOutX1 = 200, int leftOutY1 = 60) {
        Screenshot last = shot();
        int same = 0;
        EXPECT_TRUE(e2e::waitFor(
            [&] {
                Screenshot next = shot();
                same = differ(next, last, leftOutX1, leftOutY1) ? 0 : same + 1;
                last = next;
                return same >= 5;
            },
            20000))
            << "the picture did not settle";
        return last;
    }
    // The picture once the input has shown (it differs from before, outside the corner left
    // out) and it has settled.
    Screenshot changedFrom(const Screenshot& before, int leftOutX1 = 200, int leftOutY1 = 60) {
        EXPECT_TRUE(e2e::waitFor([&] { return differ(shot(), before, leftOutX1, leftOutY1); }))
            << "the picture did not change";
        return settled(leftOutX1, leftOutY1);
    }
    void key(const char* keysym, std::vector<const char*> modifiers = {}) {
        desktop.tap(keysym, modifiers);
    }
    void drag(int button, int dx, int dy, std::vector<const char*> modifiers = {}) {
        for (const char* m : modifiers)
            desktop.key(m, true);
        desktop.moveTo(x + w / 2, y + h / 2);
        desktop.button(button, true);
        for (int i = 1; i <= 10; ++i) {
            desktop.moveTo(x + w / 2 + dx * i / 10, y + h / 2 + dy * i / 10);
            e2e::sleepMilliseconds(15);  // a hand's pace: motions over time, not at once
        }
        desktop.button(button, false);
        for (const char* m : modifiers)
            desktop.key(m, false);
        desktop.moveTo(x + w / 2, y + h / 2);
        desktop.sync();
    }
    // The spin stopped and the overlay hidden: the cube alone, standing still.
    void stillCube() {
        key("a", {"Control_L"});
        Screenshot stopped = settled();
        key("i", {"Control_L"});
        changedFrom(stopped, 0, 0);
    }
    static double brightness(const Screenshot& s, int x0, int y0, int x1, int y1) {
        double sum = 0;
        int n = 0;
        for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx, ++n) {
                auto p = s.at(xx, yy);
                sum += p.r + p.g + p.b;
            }
        return n ? sum / n : 0;
    }
};

TEST_F(User, AtStartTheOverlayShowsItsLabels) {
    Screenshot first;
    EXPECT_TRUE(e2e::waitFor([&] {
        first = shot();
        return first.inkIn(12, 420, 150, 46) > 0.9;
    })) << "the first frame with the labels";
    EXPECT_GT(first.inkIn(12, 12, 280, 16), 0.9) << "camera label at the top left";
    EXPECT_GT(first.inkIn(12, 35, 80, 16), 0.9) << "message label below it";
    EXPECT_GT(first.inkIn(12, 420, 150, 46), 0.9) << "information label at the bottom left";
    EXPECT_LT(first.inkIn(12, 100, 60, 200), 0.05) << "nothing between them";
    Screenshot later;
    EXPECT_TRUE(e2e::waitFor([&] {
        later = shot();
        return brightness(later, 12, 35, 92, 51) < brightness(first, 12, 35, 92, 51) * 0.85;
    })) << "the message fades";
    EXPECT_NEAR(brightness(later, 12, 12, 292, 28), brightness(first, 12, 12, 292, 28), 3)
        << "the camera label does not";
}

TEST_F(User, HTogglesTheHelpCentredInTheUpperThird) {
    ASSERT_TRUE(shortcutsWork());
    key("a", {"Control_L"});
    Screenshot with = settled();
    key("h");
    Screenshot without = changedFrom(with);
    int x0, y0, x1, y1;
    // The message label keeps fading at the top left: leave it out.
    ASSERT_TRUE(with.differenceBounds(without, &x0, &y0, &x1, &y1, 200, 60));
    EXPECT_NEAR((x0 + x1) / 2.0, w / 2.0, 3) << "centred";
    EXPECT_NEAR(y0, (h - (y1 - y0 + 1)) / 3.0, 3) << "a third of the free height above it";
    EXPECT_LT(y1, h / 2);
    key("h");
    Screenshot again = changedFrom(without);
    EXPECT_FALSE(with.differenceBounds(again, &x0, &y0, &x1, &y1, 200, 60)) << "h shows it again";
}

TEST_F(User, CtrlIHidesAndShowsTheOverlayAndTheMenuCheckMarkFollows) {
    ASSERT_TRUE(shortcutsWork());
    key("a", {"Control_L"});
    auto menu = [&] {
        desktop.moveTo(tx + 97, ty + 8);  // "View" in the menu bar, after File and Edit
        desktop.button(1, true);
        desktop.button(1, false);
        EXPECT_TRUE(e2e::waitFor([&] { return desktop.popupShown(); })) << "no menu opened";
        // The menu drawn: where it opens, under "View", the screen the same twice in a row
        // (the message at the view's top left may still be fading).
        Window root = DefaultRootWindow(desktop.display());
        Screenshot s, last;
        EXPECT_TRUE(e2e::waitFor([&] {
            last = s;
            s = desktop.screenshot(root);
            return s.width == last.width &&
                   s.differingPixelsIn(last, tx + 95, ty + 20, 250, 200, 0) == 0;
        }));
        desktop.tap("Escape");
        EXPECT_TRUE(e2e::waitFor([&] { return !desktop.popupShown(); })) << "the menu stayed";
        desktop.moveTo(x + w / 2, y + h / 2);
        desktop.sync();
        return s;
    };
    Screenshot menuOn = menu();
    Screenshot shown = settled();
    key("i", {"Control_L"});
    Screenshot hidden = changedFrom(shown);
    Screenshot menuOff = menu();
    EXPECT_GT(shown.inkIn(12, 420, 150, 46), 0.9);
    EXPECT_LT(hidden.inkIn(12, 420, 150, 46), 0.05) << "the information label is gone";
    EXPECT_LT(hidden.inkIn(12, 12, 280, 16), 0.05) << "the camera label is gone";
    EXPECT_GT(menuOn.differingPixels(menuOff), 10) << "the Show Info check mark did not change";
    key("i", {"Control_L"});
    EXPECT_GT(changedFrom(hidden).inkIn(12, 420, 150, 46), 0.9) << "and back";
}

TEST_F(User, DragsTurnPanAndDollyAndTheWheelZooms) {
    ASSERT_TRUE(shortcutsWork());
    stillCube();
    Screenshot start = settled(0, 0);
    double cx0, cy0;
    long ink0;
    start.inkCentre(&cx0, &cy0, &ink0);
    ASSERT_GT(ink0, 10000);

    drag(1, 80, 0);
    Screenshot turned = changedFrom(start, 0, 0);
    EXPECT_GT(start.differingPixels(turned), 5000) << "a left drag turns the cube";

    struct Move {
        const char* name;
        int button, dx, dy;
        std::vector<const char*> modifiers;
        int direction;  // +1: the cube moves right (pans) or grows (dollies)
        bool pans;
    } moves[] = {
        {"right_drag_pans_right", 3, 90, 0, {}, +1, true},
        {"control_left_drag_pans_back", 1, -90, 0, {"Control_L"}, -1, true},
        {"middle_drag_up_dollies_in", 2, 0, -60, {}, +1, false},
        {"alt_left_drag_down_dollies_out", 1, 0, 60, {"Alt_L"}, -1, false},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        double bx, by;
        long before;
        Screenshot b = settled(0, 0);
        b.inkCentre(&bx, &by, &before);
        drag(m.button, m.dx, m.dy, m.modifiers);
        double ax, ay;
        long after;
        changedFrom(b, 0, 0).inkCentre(&ax, &ay, &after);
        if (m.pans) {
            EXPECT_GT((ax - bx) * m.direction, 20) << "from x " << bx << " to " << ax;
        } else {
            EXPECT_GT((double(after) / before - 1.0) * m.direction, 0.1)
                << before << " to " << after;
        }
    }

    long before, after;
    double ignore;
    Screenshot b = settled(0, 0);
    b.inkCentre(&ignore, &ignore, &before);
    for (int i = 0; i < 10; ++i)
        desktop.button(4, true), desktop.button(4, false);
    Screenshot a = changedFrom(b, 0, 0);
    a.inkCentre(&ignore, &ignore, &after);
    EXPECT_GT(after, before * 1.05) << "the wheel up narrows the aperture: the cube grows";
    for (int i = 0; i < 20; ++i)
        desktop.button(5, true), desktop.button(5, false);
    changedFrom(a, 0, 0).inkCentre(&ignore, &ignore, &before);
    EXPECT_LT(before, after * 0.95) << "and down widens it";

    Screenshot withoutOverlay = shot();
    key("i", {"Control_L"});
    changedFrom(withoutOverlay, 0, 0);
    // The camera label's line of text, above where the message may still be fading.
    auto cameraText = [](const Screenshot& s) {
        std::vector<unsigned char> line;
        for (int y = 13; y < 28; ++y)
            for (int x = 12; x < 380; ++x) {
                auto p = s.at(x, y);
                line.push_back((unsigned char)((p.r + p.g + p.b) / 3));
            }
        return line;
    };
    auto textBefore = cameraText(shot());
    desktop.button(4, true), desktop.button(4, false);
    EXPECT_TRUE(e2e::waitFor([&] { return cameraText(shot()) != textBefore; }))
        << "the camera label shows the new aperture";
}

TEST_F(User, WithTheSpinOffAndTheMessageFadedThePictureStandsStill) {
    ASSERT_TRUE(shortcutsWork());
    Screenshot a = shot();
    EXPECT_TRUE(e2e::waitFor([&] { return a.differingPixels(shot()) > 1000; }))
        << "it spins at start";
    key("a", {"Control_L"});
    // The message fades for ten seconds after the key; then nothing changes, pixel for pixel,
    // for a second of looks.
    Screenshot still = shot();
    auto since = std::chrono::steady_clock::now();
    EXPECT_TRUE(e2e::waitFor(
        [&] {
            Screenshot next = shot();
            if (next.differingPixels(still, 0) != 0) {
                still = next;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > std::chrono::seconds(1);
        },
        40000))
        << "the picture never stood still";
    key("a", {"Control_L"});
    EXPECT_TRUE(e2e::waitFor([&] { return still.differingPixels(shot()) > 1000; }))
        << "Ctrl+A starts it again";
}

}  // namespace
