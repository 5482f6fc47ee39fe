// The translation of Qt's input into the view's events: modifiers, keys, buttons, wheel notches,
// touchpad gestures and locations. Pure functions of what Qt reports, so that they are tested as
// a table; the view's window (GLWindowInput.cpp) delivers the events they describe.
#pragma once

#include <QPoint>
#include <QPointF>
#include <Qt>
#include <cstdint>
#include <optional>

#include "platform/Event.h"
#include "platform/Geometry.h"

namespace platform {

// Shift, Control, Alt and Meta as the view's modifier flags.
uint64_t modifierFlagsOf(Qt::KeyboardModifiers modifiers);
// The arrows and the page keys; Other for every other key.
Event::KeyCode keyCodeOf(int qtKey);
// A press, a release (of this button) and a drag (with these buttons held).
Event::Type mouseDownTypeOf(Qt::MouseButton button);
Event::Type mouseUpTypeOf(Qt::MouseButton button);
Event::Type mouseDraggedTypeOf(Qt::MouseButtons buttons);
// A position in a window of this height (logical pixels, y down) in window coordinates (y up).
Point windowLocationOf(QPointF position, int windowHeight);

// Qt reports 120 per wheel notch; a notch is 1.0 here, and finer steps keep their fraction.
QPointF wheelNotchesOf(QPoint angleDelta);
// Whether the wheel event is whole notches of a plain wheel (which speed up with the speed of
// scrolling): not a touchpad's (a scroll phase or pixel deltas), not a fine wheel's.
bool isWholeNotchWheel(QPoint angleDelta, Qt::ScrollPhase phase, QPoint pixelDelta);

struct GestureTranslation {
    Event::Type type;
    double value;
};
// A touchpad's pinch and turn; none for the gestures the view has no use for.
std::optional<GestureTranslation> gestureOf(Qt::NativeGestureType type, double value);

}  // namespace platform
