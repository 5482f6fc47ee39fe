// Pointer and keyboard input: the drag state machine over a table of event sequences with its
// invariants after every step, the figures of dolly, pan, scroll and keys.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gl/GLTestSupport.h"
#include "platform/WheelAcceleration.h"

namespace {

using gltest::view;
using platform::Event;
using Type = Event::Type;

// The three drag flags seen as one value, so that a step can name the state it must lead to.
enum class State { Idle, Trackball, Pan, Dolly };

// Reads the flags in a fixed order and returns at the first one set. With gPan and gDolly both set
// it answers Pan, so it can't reveal two drags at once; expectInvariants has to run beside it for
// that.
State dragState() {
    if (gTrackball) return State::Trackball;
    if (gPan) return State::Pan;
    if (gDolly) return State::Dolly;
    return State::Idle;
}

// Turns a state into text so that a failed comparison prints "Pan" instead of a bare number. The
// "?" after the switch is reached only by a value outside the enumeration.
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

// A null result means that every invariant holds. The text is streamed only when the expectation
// fails, and then the pointer is not null.
void expectInvariants() {
    const char* violation = dragStateViolation();
    EXPECT_EQ(violation, nullptr) << violation;
}

// One event at a pointer location (x right, y down from the view's top).
struct Step {
    Type type;
    double x, y;
    // The modifier bits held during this one event; they do not carry over to the next step.
    uint64_t modifiers;
    // The state expected once the event is handled. send does not look at it: only the
    // parameterised test compares it, so elsewhere it just tells the reader what to expect.
    State after;
};

// Flips y, because steps count it down from the top and events count it up from the bottom: in a
// view 300 high, a step at y 10 is sent at 290. The height is read on each call, so the view must
// have its size before the first step.
void send(const Step& s) {
    double height = view()->camera.viewHeight;
    Event e = Event::mouseEvent(s.type, {s.x, height - s.y}, s.modifiers);
    view()->dispatchEvent(&e);
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Sequence. Without it a failure would show the parameter as raw bytes.
void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        gltest::resizeView(400, 300);
        gltest::quietView();
        // Comes last, so that a drawing request left by the two calls above is cleared and a later
        // one stems from the test's own events.
        view()->setNeedsDisplay(false);
    }
};

// Input supplies the prepared view, the parameter interface supplies GetParam.
class DragStateMachine : public Input, public ::testing::WithParamInterface<Sequence> {};

const uint64_t kCtrl = platform::ControlKeyMask, kAlt = platform::AlternateKeyMask;
const uint64_t kShift = platform::ShiftKeyMask, kCmd = platform::CommandKeyMask;

TEST_P(DragStateMachine, FollowsTheTransitionsAndKeepsItsInvariants) {
    int i = 0;
    for (const Step& s : GetParam().steps) {
        // Steps are counted from 0, and the trace lasts for one pass of the loop, so a failure
        // names the step that caused it.
        SCOPED_TRACE(testing::Message() << "step " << i++);
        send(s);
        EXPECT_STREQ(nameOf(dragState()), nameOf(s.after));
        expectInvariants();
        // While a drag runs, the view must be its owner. The opposite case, an owner left behind
        // when idle, is one of the things dragStateViolation reports.
        if (s.after != State::Idle) {
            EXPECT_EQ(gTrackingViewInfo, view());
        }
    }
}

// The table fixes who wins. Control beats Alt, while Shift and Command change nothing. A new press
// takes over from the running drag, and the release of any button ends whatever drag is active: in
// right_press_during_a_turn_pans the left release stops the pan begun by the right button, and the
// right drag that follows finds the machine idle and leaves it so.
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
        // Whether gTrackingViewInfo points to the view or is null.
        bool owned;
        // The value for element 0 of gTrackBallRotation.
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
        // The globals are written directly instead of through events, so that broken combinations
        // such as two drags at once can be set up. Flags, owner and rotation are assigned anew for
        // each case, so none of them leaks into the next.
        gTrackball = c.trackball, gPan = c.pan, gDolly = c.dolly;
        gTrackingViewInfo = c.owned ? view() : nullptr;
        gTrackBallRotation[0] = c.rotation;
        // A rotation of 12 is stored as 12 in element 0 and 1 in element 2; a rotation of 0 clears
        // both.
        gTrackBallRotation[2] = c.rotation != 0.0f ? 1.0f : 0.0f;
        const char* violation = dragStateViolation();
        if (!c.mentions) {
            EXPECT_EQ(violation, nullptr) << violation;
        } else {
            // Must stop the test here, since the next line builds a string from the pointer.
            ASSERT_NE(violation, nullptr);
            // Looks only for a key phrase, so the rest of the wording is free to change.
            EXPECT_NE(std::string(violation).find(c.mentions), std::string::npos) << violation;
        }
    }
}

TEST_F(Input, ARightPressDuringATurnFoldsTheTurnIntoTheWorldRotation) {
    send({Type::LeftMouseDown, 200, 150, 0, State::Trackball});
    send({Type::LeftMouseDragged, 260, 150, 0, State::Trackball});
    // Copied before the right press, which ends the turn and may change the global.
    float turn[4] = {gTrackBallRotation[0], gTrackBallRotation[1], gTrackBallRotation[2],
                     gTrackBallRotation[3]};
    // Guards the comparison below: without a turn, two zeros would match and prove nothing.
    ASSERT_GT(turn[0], 0.0f);
    EXPECT_TRUE(view()->needsDisplay());
    send({Type::RightMouseDown, 260, 150, 0, State::Pan});
    // Onto the all-zero world rotation the fold gives the turn back, up to rounding.
    EXPECT_NEAR(view()->worldRotation[0], turn[0], 1e-4);
    EXPECT_NEAR(view()->worldRotation[2], turn[2], 1e-5);
    EXPECT_EQ(gDollyPanStartPoint[0], 260);
    EXPECT_EQ(gDollyPanStartPoint[1], 150);
}

// Switching to a turn must not write the pan's start point: it stays at (50, 60) and does not
// become (70, 80). The y of 60 also shows that the stored point counts down from the top, as the
// event itself carried the flipped value.
TEST_F(Input, ALeftPressDuringAPanKeepsThePanStartPoint) {
    send({Type::RightMouseDown, 50, 60, 0, State::Pan});
    send({Type::LeftMouseDown, 70, 80, 0, State::Trackball});
    EXPECT_EQ(gDollyPanStartPoint[0], 50);
    EXPECT_EQ(gDollyPanStartPoint[1], 60);
}

// The comparison with 0 is exact: a press and release without a drag must fold nothing at all, not
// just a tiny turn.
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
    // Back on the press pixel there is no movement from which to work out a turn. The rotation of
    // the previous drag stays in place instead of falling to 0.
    send({Type::LeftMouseDragged, 200, 150, 0, State::Trackball});
    EXPECT_EQ(gTrackBallRotation[0], last);
}

TEST_F(Input, ModifiersCountOnlyAtThePress) {
    send({Type::LeftMouseDown, 100, 100, kCtrl, State::Pan});
    send({Type::LeftMouseDragged, 190, 100, 0, State::Pan});  // Control let go
    // 90 units to the right move the camera by 1.0. Had letting go of Control turned the pan into
    // a turn, x would have stayed at 0.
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
            // Moving up lowers y, because steps count it from the top.
            y -= up;
            send({Type::OtherMouseDragged, 100 + up, y, 0, State::Dolly});  // sideways counts not
            EXPECT_TRUE(view()->needsDisplay());
        }
        // The tolerance is a tenth of 0.0001, so a z left at exactly 0 would fail.
        EXPECT_NEAR(view()->camera.viewPos.z, c.wantZ, 1e-5);
        EXPECT_EQ(view()->camera.viewPos.x, 0.0);
        // Ends the drag so that the next case presses from the idle state.
        send({Type::OtherMouseUp, 0, 0, 0, State::Idle});
    }
}

TEST_F(Input, PanFiguresAtTheResetDistance) {
    send({Type::RightMouseDown, 100, 100, 0, State::Pan});
    send({Type::RightMouseDragged, 190, 100, 0, State::Pan});
    EXPECT_NEAR(view()->camera.viewPos.x, 1.0, 1e-6);
    // Only the 90 units since the last drag count, and moving the pointer down raises the camera's
    // y.
    send({Type::RightMouseDragged, 190, 190, 0, State::Pan});
    EXPECT_NEAR(view()->camera.viewPos.y, 1.0, 1e-6);
    // -0.0 and 0.0 compare equal, so the sign is not checked.
    EXPECT_EQ(view()->camera.viewDir.x, -0.0) << "a pan does not turn the camera";
    EXPECT_EQ(view()->camera.viewPos.z, -10.0);
}

// -10.7 becomes -10, where rounding down would give -11. The y of 20.9 becomes 20, which also
// shows that the flip comes before the cut: cutting the flipped 279.1 to 279 first would give 21.
TEST_F(Input, PointerLocationsAreTruncatedTowardZero) {
    send({Type::RightMouseDown, -10.7, 20.9, 0, State::Pan});
    EXPECT_EQ(gDollyPanStartPoint[0], -10);
    EXPECT_EQ(gDollyPanStartPoint[1], 20);
}

// The three amounts are summed and the aperture changes by -aperture * sum / 200: a sum of 1 at 40
// takes off 0.2. The result is held between 0.1 and 179.9. A clamped scroll still requests drawing
// even when the value stays put; a sum of zero or one that is not a number does neither. In the
// overflow case 3e38 + 3e38 exceeds the float range and ends at the narrow limit.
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
        // Cleared for each case, so that draws speaks of this one event.
        view()->setNeedsDisplay(false);
        Event e = Event::scrollEvent(c.dx, c.dy, c.dz, {10, 10}, 0);
        view()->dispatchEvent(&e);
        EXPECT_NEAR(view()->camera.aperture, c.want, 1e-6);
        EXPECT_EQ(view()->needsDisplay(), c.draws);
    }
}

// Unaccelerated, ten notches multiply 40 by 0.995 ten times and end near 38.04, so halving or
// doubling needs WheelAcceleration. Ten notches have nine gaps, hence 0.5 / 9: the last one comes
// half a second after the first.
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
        // A new object for each case, so that the timing of the previous notches has no influence.
        platform::WheelAcceleration wheel;
        view()->camera.aperture = 40.0;
        double slow = 40.0;
        for (int i = 0; i < 10; ++i) {
            float amount = float(wheel.accelerate(c.notch, 10.0 + i * c.interval));
            Event e = Event::scrollEvent(0, amount, 0, {10, 10}, 0);
            view()->dispatchEvent(&e);
            // The reference without acceleration. The cast is needed: 0.2 as a float is off by
            // about 3e-9, more than the tolerance of 1e-9 below.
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
        // The cases share one view and the flag carries over from case to case, so each compares
        // with the value just before its key. "hx" toggles because its first character is the one
        // that counts.
        bool before = view()->fDrawHelp;
        view()->setNeedsDisplay(false);
        Event e = Event::keyEvent(c.characters, 0);
        view()->dispatchEvent(&e);
        EXPECT_EQ(view()->fDrawHelp != before, c.toggles);
        EXPECT_EQ(view()->needsDisplay(), c.toggles);
    }
}

}  // namespace
