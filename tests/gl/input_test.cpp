// Pointer and keyboard input: the drag state machine over a table of event sequences with its
// invariants after every step, the figures of dolly, pan, scroll and keys, pans and dollies at
// fractional pointer positions, and the keys that step the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gl/GLTestSupport.h"
#include "platform/WheelAcceleration.h"
#include "trackball/trackball.h"

namespace {

using gltest::view;
using platform::Event;
using Type = Event::Type;

enum class State { Idle, Trackball, Pan, Dolly };

State dragState() {
    if (gTrackball) return State::Trackball;
    if (gPan) return State::Pan;
    if (gDolly) return State::Dolly;
    return State::Idle;
}

const char* nameOf(State s) {
    switch (s) {
        case State::Idle:
            return "Idle";
        case State::Trackball:
            return "Trackball";
        case State::Pan:
            return "Pan";
        case State::Dolly:
            return "Dolly";
    }
    return "?";
}

void expectInvariants() {
    const char* violation = dragStateViolation();
    EXPECT_EQ(violation, nullptr) << violation;
}

// One event at a pointer location (x right, y down from the view's top).
struct Step {
    Type type;
    double x, y;
    uint64_t modifiers;
    State after;
};

void send(const Step& s) {
    double height = view()->camera.viewHeight;
    Event e = Event::mouseEvent(s.type, {s.x, height - s.y}, s.modifiers);
    view()->dispatchEvent(&e);
}

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        gltest::resizeView(400, 300);
        gltest::quietView();
        view()->setNeedsDisplay(false);
    }
};

class DragStateMachine : public Input, public ::testing::WithParamInterface<Sequence> {};

const uint64_t kCtrl = platform::ControlKeyMask, kAlt = platform::AlternateKeyMask;
const uint64_t kShift = platform::ShiftKeyMask, kCmd = platform::CommandKeyMask;

TEST_P(DragStateMachine, FollowsTheTransitionsAndKeepsItsInvariants) {
    int i = 0;
    for (const Step& s : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++);
        send(s);
        EXPECT_STREQ(nameOf(dragState()), nameOf(s.after));
        expectInvariants();
        if (s.after != State::Idle) {
            EXPECT_EQ(gTrackingViewInfo, view());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, DragStateMachine,
    testing::Values(
        Sequence{"left_press_turns",
                 {{Type::LeftMouseDown, 200, 150, 0, State::Trackball},
                  {Type::LeftMouseDragged, 220, 150, 0, State::Trackball},
                  {Type::LeftMouseUp, 220, 150, 0, State::Idle}}},
        Sequence{"right_press_pans",
                 {{Type::RightMouseDown, 10, 10, 0, State::Pan},
                  {Type::RightMouseDragged, 30, 10, 0, State::Pan},
                  {Type::RightMouseUp, 30, 10, 0, State::Idle}}},
        Sequence{"middle_press_dollies",
                 {{Type::OtherMouseDown, 10, 10, 0, State::Dolly},
                  {Type::OtherMouseDragged, 10, 20, 0, State::Dolly},
                  {Type::OtherMouseUp, 10, 20, 0, State::Idle}}},
        Sequence{"control_left_pans", {{Type::LeftMouseDown, 10, 10, kCtrl, State::Pan}}},
        Sequence{"alt_left_dollies", {{Type::LeftMouseDown, 10, 10, kAlt, State::Dolly}}},
        Sequence{"control_and_alt_left_pans",
                 {{Type::LeftMouseDown, 10, 10, kCtrl | kAlt, State::Pan}}},
        Sequence{"shift_left_turns", {{Type::LeftMouseDown, 10, 10, kShift, State::Trackball}}},
        Sequence{"command_left_turns", {{Type::LeftMouseDown, 10, 10, kCmd, State::Trackball}}},
        Sequence{"right_press_during_a_turn_pans",
                 {{Type::LeftMouseDown, 200, 150, 0, State::Trackball},
                  {Type::LeftMouseDragged, 260, 150, 0, State::Trackball},
                  {Type::RightMouseDown, 260, 150, 0, State::Pan},
                  {Type::LeftMouseDragged, 270, 150, 0, State::Pan},
                  {Type::LeftMouseUp, 270, 150, 0, State::Idle},
                  {Type::RightMouseDragged, 280, 150, 0, State::Idle},
                  {Type::RightMouseUp, 280, 150, 0, State::Idle}}},
        Sequence{"middle_press_during_a_turn_dollies",
                 {{Type::LeftMouseDown, 200, 150, 0, State::Trackball},
                  {Type::OtherMouseDown, 200, 150, 0, State::Dolly},
                  {Type::OtherMouseUp, 200, 150, 0, State::Idle}}},
        Sequence{"left_press_during_a_pan_turns",
                 {{Type::RightMouseDown, 50, 60, 0, State::Pan},
                  {Type::LeftMouseDown, 70, 80, 0, State::Trackball},
                  {Type::RightMouseUp, 70, 80, 0, State::Idle}}},
        Sequence{"drag_and_release_when_idle",
                 {{Type::LeftMouseDragged, 10, 10, 0, State::Idle},
                  {Type::OtherMouseUp, 10, 10, 0, State::Idle}}}),
    [](const testing::TestParamInfo<Sequence>& info) { return info.param.name; });

// The invariants that the machine above is held to, and the fuzzer too, catch each way of
// breaking them.
TEST_F(Input, DragStateViolationsAreEachNamed) {
    struct Case {
        const char* name;
        GLboolean trackball, pan, dolly;
        bool owned;
        GLfloat rotation;
        const char* mentions;  // none: every invariant holds
    } cases[] = {
        {"idle", GL_FALSE, GL_FALSE, GL_FALSE, false, 0.0f, nullptr},
        {"turning", GL_TRUE, GL_FALSE, GL_FALSE, true, 12.0f, nullptr},
        {"panning", GL_FALSE, GL_TRUE, GL_FALSE, true, 0.0f, nullptr},
        {"two_drags", GL_FALSE, GL_TRUE, GL_TRUE, true, 0.0f, "more than one drag"},
        {"owner_while_idle", GL_FALSE, GL_FALSE, GL_FALSE, true, 0.0f, "owner"},
        {"dolly_without_owner", GL_FALSE, GL_FALSE, GL_TRUE, false, 0.0f, "owner"},
        {"rotation_during_a_pan", GL_FALSE, GL_TRUE, GL_FALSE, true, 5.0f, "rotation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gTrackball = c.trackball, gPan = c.pan, gDolly = c.dolly;
        gTrackingViewInfo = c.owned ? view() : nullptr;
        gTrackBallRotation[0] = c.rotation;
        gTrackBallRotation[2] = c.rotation != 0.0f ? 1.0f : 0.0f;
        const char* violation = dragStateViolation();
        if (!c.mentions) {
            EXPECT_EQ(violation, nullptr) << violation;
        } else {
            ASSERT_NE(violation, nullptr);
            EXPECT_NE(std::string(violation).find(c.mentions), std::string::npos) << violation;
        }
    }
}

TEST_F(Input, ARightPressDuringATurnFoldsTheTurnIntoTheWorldRotation) {
    send({Type::LeftMouseDown, 200, 150, 0, State::Trackball});
    send({Type::LeftMouseDragged, 260, 150, 0, State::Trackball});
    float turn[4] = {gTrackBallRotation[0], gTrackBallRotation[1], gTrackBallRotation[2],
                     gTrackBallRotation[3]};
    ASSERT_GT(turn[0], 0.0f);
    EXPECT_TRUE(view()->needsDisplay());
    send({Type::RightMouseDown, 260, 150, 0, State::Pan});
    // Onto the all-zero world rotation the fold gives the turn back, up to rounding.
    EXPECT_NEAR(view()->worldRotation[0], turn[0], 1e-4);
    EXPECT_NEAR(view()->worldRotation[2], turn[2], 1e-5);
    EXPECT_EQ(gDollyPanStartPoint[0], 260);
    EXPECT_EQ(gDollyPanStartPoint[1], 150);
}

TEST_F(Input, ALeftPressDuringAPanKeepsThePanStartPoint) {
    send({Type::RightMouseDown, 50, 60, 0, State::Pan});
    send({Type::LeftMouseDown, 70, 80, 0, State::Trackball});
    EXPECT_EQ(gDollyPanStartPoint[0], 50);
    EXPECT_EQ(gDollyPanStartPoint[1], 60);
}

TEST_F(Input, AReleaseWithoutMovingLeavesTheWorldRotationUnchanged) {
    send({Type::LeftMouseDown, 200, 150, 0, State::Trackball});
    send({Type::LeftMouseUp, 200, 150, 0, State::Idle});
    for (float r : view()->worldRotation)
        EXPECT_EQ(r, 0.0f);
    EXPECT_FALSE(view()->needsDisplay()) << "press and release request no drawing";
}

TEST_F(Input, ATurnBackAtItsStartPixelKeepsTheLastRotation) {
    send({Type::LeftMouseDown, 200, 150, 0, State::Trackball});
    send({Type::LeftMouseDragged, 230, 150, 0, State::Trackball});
    float last = gTrackBallRotation[0];
    ASSERT_GT(last, 0.0f);
    send({Type::LeftMouseDragged, 200, 150, 0, State::Trackball});
    EXPECT_EQ(gTrackBallRotation[0], last);
}

TEST_F(Input, ModifiersCountOnlyAtThePress) {
    send({Type::LeftMouseDown, 100, 100, kCtrl, State::Pan});
    send({Type::LeftMouseDragged, 190, 100, 0, State::Pan});  // Control let go
    EXPECT_NEAR(view()->camera.viewPos.x, 1.0, 1e-6);
}

TEST_F(Input, DollyFigures) {
    struct Case {
        const char* name;
        double startZ;
        std::vector<double> upward;  // pointer units per step, up positive
        double wantZ;
    } cases[] = {
        {"thirty_up_from_ten_out", -10, {30}, -9},
        {"thirty_down_from_ten_out", -10, {-30}, -11},
        {"exactly_three_hundred_up_stops_short_of_zero", -10, {300}, 0.0001},
        {"past_the_plane_and_on", -10, {330, 30}, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view()->camera.viewPos.z = c.startZ;
        double y = 200;
        send({Type::OtherMouseDown, 100, y, 0, State::Dolly});
        for (double up : c.upward) {
            y -= up;
            send({Type::OtherMouseDragged, 100 + up, y, 0, State::Dolly});  // sideways counts not
            EXPECT_TRUE(view()->needsDisplay());
        }
        EXPECT_NEAR(view()->camera.viewPos.z, c.wantZ, 1e-5);
        EXPECT_EQ(view()->camera.viewPos.x, 0.0);
        send({Type::OtherMouseUp, 0, 0, 0, State::Idle});
    }
}

TEST_F(Input, PanFiguresAtTheResetDistance) {
    send({Type::RightMouseDown, 100, 100, 0, State::Pan});
    send({Type::RightMouseDragged, 190, 100, 0, State::Pan});
    EXPECT_NEAR(view()->camera.viewPos.x, 1.0, 1e-6);
    send({Type::RightMouseDragged, 190, 190, 0, State::Pan});
    EXPECT_NEAR(view()->camera.viewPos.y, 1.0, 1e-6);
    EXPECT_EQ(view()->camera.viewDir.x, -0.0) << "a pan does not turn the camera";
    EXPECT_EQ(view()->camera.viewPos.z, -10.0);
}

TEST_F(Input, PointerLocationsAreTruncatedTowardZero) {
    send({Type::RightMouseDown, -10.7, 20.9, 0, State::Pan});
    EXPECT_EQ(gDollyPanStartPoint[0], -10);
    EXPECT_EQ(gDollyPanStartPoint[1], 20);
}

TEST_F(Input, TheFractionIsKeptBesideTheTruncatedPoint) {
    send({Type::RightMouseDown, -10.7, 20.25, 0, State::Pan});
    EXPECT_NEAR(gDollyPanStartFraction[0], -0.7, 1e-12);
    EXPECT_EQ(gDollyPanStartFraction[1], 0.25);
    send({Type::RightMouseDragged, 30, 40, 0, State::Pan});
    EXPECT_EQ(gDollyPanStartFraction[0], 0.0) << "whole pixels keep no fraction";
    EXPECT_EQ(gDollyPanStartFraction[1], 0.0);
}

// A drag from a fractional position, as Wayland's pointers and X11's at a fractional scale give:
// the same drag in 1, 10 or 100 events ends at the same camera, a horizontal one only
// horizontally, and it pans as far as the drag from the whole pixel does.
TEST_F(Input, PansAtFractionalPositionsDependOnTheDragAloneNotOnItsEvents) {
    struct Case {
        const char* name;
        double x, y;    // start, points
        double dx, dy;  // the whole drag
    } cases[] = {
        {"half_a_pixel_right", 100.5, 150.5, 200, 0},
        {"a_quarter_left", 300.25, 80.75, -180, 0},
        {"half_a_pixel_down", 120.5, 50.5, 0, 150},
        {"three_quarters_diagonal", 50.75, 40.25, 120, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double x[3], y[3];
        int i = 0;
        for (int events : {1, 10, 100}) {
            view()->resetCamera();
            send({Type::RightMouseDown, c.x, c.y, 0, State::Pan});
            for (int e = 1; e <= events; ++e)
                send({Type::RightMouseDragged, c.x + c.dx * e / events, c.y + c.dy * e / events, 0,
                      State::Pan});
            send({Type::RightMouseUp, c.x + c.dx, c.y + c.dy, 0, State::Idle});
            x[i] = view()->camera.viewPos.x, y[i] = view()->camera.viewPos.y;
            if (c.dy == 0) {
                EXPECT_EQ(y[i], 0.0) << events << " events moved the camera vertically";
            }
            if (c.dx == 0) {
                EXPECT_EQ(x[i], 0.0) << events << " events moved the camera horizontally";
            }
            // At the reset distance 90 points pan by one unit.
            EXPECT_NEAR(x[i], c.dx / 90.0, 1e-5) << events << " events";
            EXPECT_NEAR(y[i], c.dy / 90.0, 1e-5) << events << " events";
            ++i;
        }
        // Single-precision steps summed: within a rounding of single precision per step.
        EXPECT_NEAR(x[1], x[0], 1e-6 * std::fabs(x[0]) + 1e-7);
        EXPECT_NEAR(x[2], x[0], 1e-5 * std::fabs(x[0]) + 1e-7);
        EXPECT_NEAR(y[1], y[0], 1e-6 * std::fabs(y[0]) + 1e-7);
        EXPECT_NEAR(y[2], y[0], 1e-5 * std::fabs(y[0]) + 1e-7);
    }
}

// A dolly of steps of one point from a half-pixel start goes exactly as from a whole pixel.
TEST_F(Input, DolliesAtFractionalPositionsGoAsAtWholePixels) {
    for (double down : {1.0, -1.0}) {
        SCOPED_TRACE(down > 0 ? "downward" : "upward");
        double z[2];
        for (double start : {200.0, 200.5}) {
            view()->resetCamera();
            send({Type::OtherMouseDown, 100.5, start, 0, State::Dolly});
            for (int e = 1; e <= 100; ++e)
                send({Type::OtherMouseDragged, 100.5 + e, start + down * e, 0, State::Dolly});
            send({Type::OtherMouseUp, 0, 0, 0, State::Idle});
            z[start == 200.0 ? 0 : 1] = view()->camera.viewPos.z;
            EXPECT_EQ(view()->camera.viewPos.x, 0.0);
        }
        EXPECT_EQ(z[1], z[0]);
        // (1 + 1/300)^100 of the reset distance, or (1 - 1/300)^100.
        EXPECT_NEAR(z[0], -10.0 * std::pow(1.0 + down / 300.0, 100), 1e-4);
    }
}

TEST_F(Input, ScrollFigures) {
    struct Case {
        const char* name;
        double aperture;
        float dx, dy, dz;
        double want;
        bool draws;
    } cases[] = {
        {"one_up_narrows", 40, 0, 1, 0, 39.8, true},
        {"one_down_widens", 40, 0, -1, 0, 40.2, true},
        {"all_directions_count", 40, 0.5f, 0.25f, 0.25f, 39.8, true},
        {"cancelling_amounts_do_nothing", 40, 1, -1, 0, 40, false},
        {"clamped_at_the_narrow_end", 0.1, 0, 1, 0, 0.1, true},
        {"off_the_narrow_end", 0.1, 0, -1, 0, 0.1005, true},
        {"clamped_at_the_wide_end", 179.9, 0, -1, 0, 179.9, true},
        {"two_hundred_at_once", 40, 0, 200, 0, 0.1, true},
        {"a_fine_step_keeps_its_fraction", 40, 0, 0.125f, 0, 39.975, true},
        {"huge_amounts_overflow_to_the_narrow_end", 40, 3e38f, 3e38f, -3e38f, 0.1, true},
        {"an_amount_that_is_not_a_number_does_nothing", 40, std::nanf(""), 1, 0, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view()->camera.aperture = c.aperture;
        view()->setNeedsDisplay(false);
        Event e = Event::scrollEvent(c.dx, c.dy, c.dz, {10, 10}, 0);
        view()->dispatchEvent(&e);
        EXPECT_NEAR(view()->camera.aperture, c.want, 1e-6);
        EXPECT_EQ(view()->needsDisplay(), c.draws);
    }
}

TEST_F(Input, TenQuickNotchesHalveOrDoubleTheAperture) {
    struct Case {
        const char* name;
        double notch;     // +1 narrows, -1 widens
        double interval;  // seconds between notches
        bool atLeastHalfOrDouble;
    } cases[] = {
        {"narrowing_within_half_a_second", 1, 0.5 / 9, true},
        {"widening_within_half_a_second", -1, 0.5 / 9, true},
        {"slow_notches_narrow_by_half_a_percent_each", 1, 0.35, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::WheelAcceleration wheel;
        view()->camera.aperture = 40.0;
        double slow = 40.0;
        for (int i = 0; i < 10; ++i) {
            float amount = float(wheel.accelerate(c.notch, 10.0 + i * c.interval));
            Event e = Event::scrollEvent(0, amount, 0, {10, 10}, 0);
            view()->dispatchEvent(&e);
            slow += float(-slow * c.notch / 200.0);
        }
        double ratio = view()->camera.aperture / 40.0;
        if (c.atLeastHalfOrDouble) {
            EXPECT_TRUE(c.notch > 0 ? ratio <= 0.5 : ratio >= 2.0) << "ratio " << ratio;
        } else {
            EXPECT_NEAR(view()->camera.aperture, slow, 1e-9);
        }
    }
}

TEST_F(Input, KeysToggleTheHelpOnlyForALowercaseH) {
    struct Case {
        const char* name;
        std::u16string characters;
        bool toggles;
    } cases[] = {
        {"h", u"h", true},          {"uppercase_H", u"H", false},  {"h_then_more", u"hx", true},
        {"other_key", u"x", false}, {"no_characters", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool before = view()->fDrawHelp;
        view()->setNeedsDisplay(false);
        Event e = Event::keyEvent(c.characters, 0);
        view()->dispatchEvent(&e);
        EXPECT_EQ(view()->fDrawHelp != before, c.toggles);
        EXPECT_EQ(view()->needsDisplay(), c.toggles);
    }
}

// ---- The keys that step the camera ----

using KeyCode = Event::KeyCode;

struct Key {
    const char* name;
    std::u16string characters;
    uint64_t modifiers;
    KeyCode code;
};

const Key kLeft{"left", u"", 0, KeyCode::LeftArrow}, kRight{"right", u"", 0, KeyCode::RightArrow};
const Key kUp{"up", u"", 0, KeyCode::UpArrow}, kDown{"down", u"", 0, KeyCode::DownArrow};
const Key kShiftLeft{"shift_left", u"", kShift, KeyCode::LeftArrow};
const Key kShiftRight{"shift_right", u"", kShift, KeyCode::RightArrow};
const Key kShiftUp{"shift_up", u"", kShift, KeyCode::UpArrow};
const Key kShiftDown{"shift_down", u"", kShift, KeyCode::DownArrow};
const Key kPageUp{"page_up", u"", 0, KeyCode::PageUp};
const Key kPageDown{"page_down", u"", 0, KeyCode::PageDown};
const Key kPlus{"plus", u"+", kShift, KeyCode::Other}, kMinus{"minus", u"-", 0, KeyCode::Other};
const Key kCtrlEqual{"ctrl_equal", u"=", kCtrl, KeyCode::Other};
const Key kCtrlMinus{"ctrl_minus", u"-", kCtrl, KeyCode::Other};

void press(const Key& k) {
    Event e = Event::keyEvent(k.characters, k.modifiers, k.code);
    view()->dispatchEvent(&e);
}

// What the pointer does, to compare the keys with: a drag by (dx, dy) points with a button from
// the middle of the view, and wheel notches of one unit each.
void pointerDrag(Type down, Type drag, Type up, double dx, double dy) {
    send({down, 200, 150, 0, State::Idle});
    send({drag, 200 + dx, 150 + dy, 0, State::Idle});
    send({up, 200 + dx, 150 + dy, 0, State::Idle});
}
void notches(int n, float each) {
    for (int i = 0; i < n; ++i) {
        Event e = Event::scrollEvent(0, each, 0, {10, 10}, 0);
        view()->dispatchEvent(&e);
    }
}

// The direction of the axis of a short trackball drag's rotation from the middle of the view.
void dragAxis(double dx, double dy, float axis[3]) {
    startTrackball(200, 150, 0, 0, 400, 300);
    float rot[4] = {0, 0, 0, 0};
    rollToTrackball(int64_t(200 + dx), int64_t(150 + dy), rot);
    for (int i = 0; i < 3; ++i)
        axis[i] = rot[i + 1];
    resetTrackballForTesting();
}

TEST_F(Input, ArrowKeysTurnFiveDegreesAsADragInTheirDirectionTurns) {
    struct Case {
        Key key;
        double dx, dy;  // the drag that turns the same way
    } cases[] = {{kRight, 10, 0}, {kLeft, -10, 0}, {kUp, 0, -10}, {kDown, 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.name);
        gltest::quietView();
        view()->setNeedsDisplay(false);
        press(c.key);
        EXPECT_TRUE(view()->needsDisplay());
        float axis[3];
        dragAxis(c.dx, c.dy, axis);
        float* w = view()->worldRotation;
        // The record's angle may come out as 5 about the axis or 355 about its opposite.
        double sign = w[0] < 180 ? 1 : -1;
        EXPECT_NEAR(w[0] < 180 ? w[0] : 360 - w[0], 5.0, 1e-4);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(sign * w[i + 1], axis[i], 1e-5) << "axis component " << i;
        EXPECT_FALSE(gTrackball || gPan || gDolly) << "no drag began";
        EXPECT_EQ(gTrackingViewInfo, nullptr);
    }
}

TEST_F(Input, CameraKeysDoWhatTheSamePointerInputDoes) {
    struct Case {
        Key key;
        std::function<void()> pointer;  // the pointer input that moves the camera alike
    } cases[] = {
        {kShiftRight,
         [] {
             pointerDrag(Type::RightMouseDown, Type::RightMouseDragged, Type::RightMouseUp, 30, 0);
         }},
        {kShiftLeft,
         [] {
             pointerDrag(Type::RightMouseDown, Type::RightMouseDragged, Type::RightMouseUp, -30, 0);
         }},
        {kShiftUp,
         [] {
             pointerDrag(Type::RightMouseDown, Type::RightMouseDragged, Type::RightMouseUp, 0, -30);
         }},
        {kShiftDown,
         [] {
             pointerDrag(Type::RightMouseDown, Type::RightMouseDragged, Type::RightMouseUp, 0, 30);
         }},
        {kPageUp,
         [] {
             pointerDrag(Type::OtherMouseDown, Type::OtherMouseDragged, Type::OtherMouseUp, 0, -30);
         }},
        {kPlus, [] { notches(10, 1.0f); }},
        {kCtrlEqual, [] { notches(10, 1.0f); }},
        // Down, the inverse of ten slow notches up.
        {kMinus, [] { notches(10, float(-200.0 / 199.0)); }},
        {kCtrlMinus, [] { notches(10, float(-200.0 / 199.0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.name);
        for (double z : {-10.0, -25.0}) {
            gltest::quietView();
            view()->camera.viewPos.z = z;
            view()->camera.aperture = 30.0;
            c.pointer();
            recCamera byPointer = view()->camera;
            gltest::quietView();
            view()->camera.viewPos.z = z;
            view()->camera.aperture = 30.0;
            view()->setNeedsDisplay(false);
            press(c.key);
            EXPECT_TRUE(view()->needsDisplay());
            EXPECT_EQ(view()->camera.viewPos.x, byPointer.viewPos.x);
            EXPECT_EQ(view()->camera.viewPos.y, byPointer.viewPos.y);
            EXPECT_EQ(view()->camera.viewPos.z, byPointer.viewPos.z);
            EXPECT_EQ(view()->camera.aperture, byPointer.aperture);
            for (float r : view()->worldRotation)
                EXPECT_EQ(r, 0.0f) << "a camera key turns nothing";
        }
    }
    // The figures at the reset camera: 30 points pan by a third of a unit, Page Up dollies to 9
    // and Page Down back out to 10 / 0.9.
    gltest::quietView();
    press(kShiftRight);
    EXPECT_NEAR(view()->camera.viewPos.x, 1 / 3.0, 1e-7);
    press(kPageUp);
    EXPECT_NEAR(view()->camera.viewPos.z, -9.0, 1e-6);
    press(kPageDown);
    press(kPageDown);
    EXPECT_NEAR(view()->camera.viewPos.z, -10.0 / 0.9, 1e-5);
}

TEST_F(Input, EachKeyAndItsOppositeBringThePictureBack) {
    std::pair<Key, Key> pairs[] = {
        {kLeft, kRight},      {kUp, kDown},    {kShiftLeft, kShiftRight}, {kShiftUp, kShiftDown},
        {kPageUp, kPageDown}, {kPlus, kMinus}, {kCtrlEqual, kCtrlMinus},
    };
    for (const auto& [there, back] : pairs) {
        SCOPED_TRACE(std::string(there.name) + " then " + back.name);
        // From a camera and a world rotation of their own, so that nothing cancels by chance.
        gltest::quietView();
        view()->camera.viewPos = {0.4, -0.3, -12.0};
        view()->camera.aperture = 35.0;
        view()->updateProjection();
        float tilt[4] = {30.0f, 0.6f, 0.8f, 0.0f};
        addToRotationTrackball(tilt, view()->worldRotation);
        gltest::Frame before = gltest::renderFrame();
        press(there);
        gltest::Frame moved = gltest::renderFrame();
        press(back);
        gltest::Frame after = gltest::renderFrame();
        int changed = 0, differ = 0;
        for (int y = 0; y < before.height; ++y)
            for (int x = 0; x < before.width; ++x) {
                if (!gltest::near(before.at(x, y), moved.at(x, y))) ++changed;
                if (!gltest::near(before.at(x, y), after.at(x, y))) ++differ;
            }
        EXPECT_GT(changed, 200) << "the step moved the picture";
        EXPECT_LE(differ, 4) << "pixels not back";
        EXPECT_NEAR(view()->camera.viewPos.x, 0.4, 1e-6);
        EXPECT_NEAR(view()->camera.viewPos.y, -0.3, 1e-6);
        EXPECT_NEAR(view()->camera.viewPos.z, -12.0, 1e-5);
        EXPECT_NEAR(view()->camera.aperture, 35.0, 1e-5);
    }
}

TEST_F(Input, ZoomKeysKeepTheApertureWithinItsLimits) {
    struct Case {
        const char* name;
        double aperture;
        Key key;
        double want;
    } cases[] = {
        {"plus_at_the_narrow_end", 0.1, kPlus, 0.1},
        {"minus_at_the_wide_end", 179.9, kMinus, 179.9},
        {"minus_near_the_wide_end", 178.0, kMinus, 179.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view()->camera.aperture = c.aperture;
        press(c.key);
        EXPECT_EQ(view()->camera.aperture, c.want);
    }
}

TEST_F(Input, OtherKeysAndTheHelpKeyAreAsBefore) {
    struct Case {
        Key key;
        bool toggles;
    } cases[] = {
        {{"equal_without_control", u"=", 0, KeyCode::Other}, false},
        {{"underscore", u"_", kShift, KeyCode::Other}, false},
        {{"h", u"h", 0, KeyCode::Other}, true},
        {{"h_with_shift_arrow_text", u"h", kShift, KeyCode::Other}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.name);
        gltest::quietView();
        bool help = view()->fDrawHelp;
        press(c.key);
        EXPECT_EQ(view()->fDrawHelp != help, c.toggles);
        EXPECT_EQ(view()->camera.aperture, 40.0);
        EXPECT_EQ(view()->camera.viewPos.z, -10.0);
        for (float r : view()->worldRotation)
            EXPECT_EQ(r, 0.0f);
    }
}

// A key during a drag: the camera keys add their step and the drag goes on from the pointer
// as before; an arrow's turn is left out while the pointer turns the cube.
TEST_F(Input, AKeyDuringADragLeavesTheDragAsItWas) {
    send({Type::RightMouseDown, 100, 100, 0, State::Pan});
    send({Type::RightMouseDragged, 130, 100, 0, State::Pan});
    press(kShiftRight);
    press(kPageUp);
    EXPECT_EQ(gDollyPanStartPoint[0], 130);
    EXPECT_EQ(gDollyPanStartPoint[1], 100);
    expectInvariants();
    EXPECT_TRUE(gPan);
    double z = view()->camera.viewPos.z;
    double x = view()->camera.viewPos.x;
    send({Type::RightMouseDragged, 160, 100, 0, State::Pan});
    EXPECT_NEAR(view()->camera.viewPos.x, x + 30.0 / (900.0 / -z), 1e-6);
    send({Type::RightMouseUp, 160, 100, 0, State::Idle});

    gltest::quietView();
    send({Type::LeftMouseDown, 200, 150, 0, State::Trackball});
    send({Type::LeftMouseDragged, 240, 150, 0, State::Trackball});
    float turn[4];
    std::copy(gTrackBallRotation, gTrackBallRotation + 4, turn);
    press(kRight);
    press(kUp);
    press(kShiftUp);
    EXPECT_TRUE(gTrackball);
    expectInvariants();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(gTrackBallRotation[i], turn[i]);
        EXPECT_EQ(view()->worldRotation[i], 0.0f) << "no turn under the pointer's";
    }
    EXPECT_NEAR(view()->camera.viewPos.y, -1 / 3.0, 1e-7) << "the pan went through";
    send({Type::LeftMouseUp, 240, 150, 0, State::Idle});
    EXPECT_NEAR(view()->worldRotation[0], turn[0], 1e-4) << "the fold as without the keys";
}

}  // namespace
