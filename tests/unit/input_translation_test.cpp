// The translation of Qt's input into the view's events, as tables of what Qt reports and what
// the view is to get: modifiers, keys, buttons, wheel notches, gestures and locations.
#include <gtest/gtest.h>

#include "platform/InputTranslation.h"

namespace {

using platform::Event;

// Flags are compared as whole words, so a stray extra bit fails a row just as a missing one does.
// The combined row shows that the four translations add up without disturbing each other.
TEST(InputTranslation, Modifiers) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers qt;
        // The exact set expected; zero for the keypad flag, which Qt sets to tell where a key
        // sits, so keypad keys act like their plain counterparts.
        uint64_t flags;
    } cases[] = {
        {"none", Qt::NoModifier, 0},
        {"shift", Qt::ShiftModifier, platform::ShiftKeyMask},
        {"control", Qt::ControlModifier, platform::ControlKeyMask},
        {"alt", Qt::AltModifier, platform::AlternateKeyMask},
        {"meta_is_command", Qt::MetaModifier, platform::CommandKeyMask},
        {"all_four", Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier,
         platform::ShiftKeyMask | platform::ControlKeyMask | platform::AlternateKeyMask |
             platform::CommandKeyMask},
        {"keypad_is_no_modifier", Qt::KeypadModifier, 0},
    };
    for (const Case& c : cases) {
        // Adds the row's name to any failure reported in this pass of the loop; the expectations
        // themselves don't say which row they belong to.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::modifierFlagsOf(c.qt), c.flags);
    }
}

// Six navigation keys have codes of their own; the letter and Home rows show keys without one
// falling to Other instead of being taken for a neighbouring key.
TEST(InputTranslation, Keys) {
    struct Case {
        const char* name;
        int qt;
        Event::KeyCode code;
    } cases[] = {
        {"left", Qt::Key_Left, Event::KeyCode::LeftArrow},
        {"right", Qt::Key_Right, Event::KeyCode::RightArrow},
        {"up", Qt::Key_Up, Event::KeyCode::UpArrow},
        {"down", Qt::Key_Down, Event::KeyCode::DownArrow},
        {"page_up", Qt::Key_PageUp, Event::KeyCode::PageUp},
        {"page_down", Qt::Key_PageDown, Event::KeyCode::PageDown},
        {"letter", Qt::Key_A, Event::KeyCode::Other},
        {"home", Qt::Key_Home, Event::KeyCode::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::keyCodeOf(c.qt), c.code);
    }
}

// Left and right have their own event types, while middle and back share the Other types, so the
// type alone cannot tell those two apart.
TEST(InputTranslation, Buttons) {
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Event::Type down, up, dragged;
    } cases[] = {
        {"left", Qt::LeftButton, Event::Type::LeftMouseDown, Event::Type::LeftMouseUp,
         Event::Type::LeftMouseDragged},
        {"right", Qt::RightButton, Event::Type::RightMouseDown, Event::Type::RightMouseUp,
         Event::Type::RightMouseDragged},
        {"middle", Qt::MiddleButton, Event::Type::OtherMouseDown, Event::Type::OtherMouseUp,
         Event::Type::OtherMouseDragged},
        {"back", Qt::BackButton, Event::Type::OtherMouseDown, Event::Type::OtherMouseUp,
         Event::Type::OtherMouseDragged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::mouseDownTypeOf(c.button), c.down);
        EXPECT_EQ(platform::mouseUpTypeOf(c.button), c.up);
        // Unlike the press and release translations, this one also accepts several buttons
        // combined, since a drag can happen with more than one held; a single button is simply a
        // set of one.
        EXPECT_EQ(platform::mouseDraggedTypeOf(c.button), c.dragged);
    }
    // With several held, the left button's drag wins over the right's, the right's over others.
    EXPECT_EQ(platform::mouseDraggedTypeOf(Qt::LeftButton | Qt::RightButton),
              Event::Type::LeftMouseDragged);
    EXPECT_EQ(platform::mouseDraggedTypeOf(Qt::RightButton | Qt::MiddleButton),
              Event::Type::RightMouseDragged);
}

// Qt reports wheel angles in eighths of a degree and a usual notch is 15 degrees, so 120 units
// make one notch: -240 gives -2.0 and 30 gives 0.25. The sign and the axis are kept.
TEST(InputTranslation, WheelNotches) {
    struct Case {
        const char* name;
        QPoint angle;
        Qt::ScrollPhase phase;
        QPoint pixels;
        double x, y;
        // True only when both axes are multiples of 120, there is no scroll phase and the pixel
        // delta is null. A touchpad can report exactly 120 too, so the angle alone does not settle
        // it; in the diagonal row the 60 on y is enough to make it false.
        bool whole;
    } cases[] = {
        {"one_notch_up", {0, 120}, Qt::NoScrollPhase, {}, 0.0, 1.0, true},
        {"two_notches_down", {0, -240}, Qt::NoScrollPhase, {}, 0.0, -2.0, true},
        {"sideways", {120, 0}, Qt::NoScrollPhase, {}, 1.0, 0.0, true},
        {"fine_wheel_keeps_fraction", {0, 30}, Qt::NoScrollPhase, {}, 0.0, 0.25, false},
        {"touchpad_phase", {0, 120}, Qt::ScrollUpdate, {}, 0.0, 1.0, false},
        {"touchpad_pixels", {0, 120}, Qt::NoScrollPhase, {0, 15}, 0.0, 1.0, false},
        {"diagonal_fraction", {120, 60}, Qt::NoScrollPhase, {}, 1.0, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointF notches = platform::wheelNotchesOf(c.angle);
        EXPECT_DOUBLE_EQ(notches.x(), c.x);
        EXPECT_DOUBLE_EQ(notches.y(), c.y);
        EXPECT_EQ(platform::isWholeNotchWheel(c.angle, c.phase, c.pixels), c.whole);
    }
}

// gestureOf gives an optional pair of type and value, empty for gestures the view does not take. A
// pinch keeps its value, while a rotation changes sign.
TEST(InputTranslation, Gestures) {
    struct Case {
        const char* name;
        Qt::NativeGestureType qt;
        double value;
        bool translated;
        // In rows with translated false, this and out are only fillers and are never compared.
        Event::Type type;
        double out;
    } cases[] = {
        {"begin", Qt::BeginNativeGesture, 0.0, true, Event::Type::BeginGesture, 0.0},
        {"end", Qt::EndNativeGesture, 0.0, true, Event::Type::EndGesture, 0.0},
        {"pinch", Qt::ZoomNativeGesture, 0.25, true, Event::Type::Magnify, 0.25},
        // Clockwise on the screen is a negative turn in y-up window coordinates.
        {"turn_clockwise", Qt::RotateNativeGesture, 15.0, true, Event::Type::Rotate, -15.0},
        {"swipe_is_not_the_views", Qt::SwipeNativeGesture, 1.0, false, Event::Type::KeyDown, 0.0},
        {"smart_zoom_is_not_the_views", Qt::SmartZoomNativeGesture, 1.0, false,
         Event::Type::KeyDown, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gesture = platform::gestureOf(c.qt, c.value);
        // An assertion, not an expectation: on a mismatch it leaves the whole test, later rows
        // included, before a filler type could be compared with a real gesture.
        ASSERT_EQ(gesture.has_value(), c.translated);
        // Reached without a value only when none was expected, so there is nothing to read and the
        // next row follows.
        if (!gesture) continue;
        EXPECT_EQ(gesture->type, c.type);
        EXPECT_DOUBLE_EQ(gesture->value, c.out);
    }
}

// Qt measures y down from the top, the view's events up from the bottom, so y becomes height minus
// y and x passes unchanged: at height 200, 100.25 becomes 99.75. The top edge maps to the full
// height, 480 and not 479, and fractions are not rounded.
TEST(InputTranslation, LocationsHaveYUp) {
    struct Case {
        const char* name;
        QPointF position;
        int height;
        double x, y;
    } cases[] = {
        {"top_left", {0, 0}, 480, 0, 480},
        {"bottom_left", {0, 480}, 480, 0, 0},
        {"fractional", {10.5, 100.25}, 200, 10.5, 99.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Point p = platform::windowLocationOf(c.position, c.height);
        EXPECT_DOUBLE_EQ(p.x, c.x);
        EXPECT_DOUBLE_EQ(p.y, c.y);
    }
}

}  // namespace
