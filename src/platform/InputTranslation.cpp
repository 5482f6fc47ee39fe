// The translation of Qt's input into the view's events, as pure functions (see
// InputTranslation.h).
#include "platform/InputTranslation.h"

namespace platform {

// Flags add up: Shift with Control gives ShiftKeyMask | ControlKeyMask. Other Qt modifiers, such
// as the keypad's, are dropped, so an arrow from the keypad carries the same flags as a plain one.
uint64_t modifierFlagsOf(Qt::KeyboardModifiers m) {
    uint64_t flags = 0;
    if (m & Qt::ShiftModifier) flags |= ShiftKeyMask;
    if (m & Qt::ControlModifier) flags |= ControlKeyMask;
    if (m & Qt::AltModifier) flags |= AlternateKeyMask;
    if (m & Qt::MetaModifier) flags |= CommandKeyMask;
    return flags;
}

Event::KeyCode keyCodeOf(int key) {
    switch (key) {
        case Qt::Key_Left:
            return Event::KeyCode::LeftArrow;
        case Qt::Key_Right:
            return Event::KeyCode::RightArrow;
        case Qt::Key_Up:
            return Event::KeyCode::UpArrow;
        case Qt::Key_Down:
            return Event::KeyCode::DownArrow;
        case Qt::Key_PageUp:
            return Event::KeyCode::PageUp;
        case Qt::Key_PageDown:
            return Event::KeyCode::PageDown;
        // Other keys are still delivered: keyPressEvent sends the key's text along with this code.
        default:
            return Event::KeyCode::Other;
    }
}

Event::Type mouseDownTypeOf(Qt::MouseButton button) {
    return button == Qt::LeftButton    ? Event::Type::LeftMouseDown
           : button == Qt::RightButton ? Event::Type::RightMouseDown
                                       : Event::Type::OtherMouseDown;
}

// Must sort buttons as mouseDownTypeOf does, so that a release pairs with its press.
Event::Type mouseUpTypeOf(Qt::MouseButton button) {
    return button == Qt::LeftButton    ? Event::Type::LeftMouseUp
           : button == Qt::RightButton ? Event::Type::RightMouseUp
                                       : Event::Type::OtherMouseUp;
}

// A move names no button of its own, so the held set decides, left before right: both held give
// LeftMouseDragged. An empty set would come out as OtherMouseDragged; mouseMoveEvent returns
// before that.
Event::Type mouseDraggedTypeOf(Qt::MouseButtons buttons) {
    return (buttons & Qt::LeftButton)    ? Event::Type::LeftMouseDragged
           : (buttons & Qt::RightButton) ? Event::Type::RightMouseDragged
                                         : Event::Type::OtherMouseDragged;
}

Point windowLocationOf(QPointF position, int windowHeight) {
    // In a window 600 high, y 150 from the top becomes 450 from the bottom.
    return Point{position.x(), windowHeight - position.y()};
}

QPointF wheelNotchesOf(QPoint angleDelta) {
    // Converted before the division because QPoint would round to integers: a delta of 40 has to
    // stay a third of a notch.
    return QPointF(angleDelta) / 120.0;
}

bool isWholeNotchWheel(QPoint angleDelta, Qt::ScrollPhase phase, QPoint pixelDelta) {
    // Zero passes too, so an unused axis doesn't disqualify the other; for a delta of (0, 0)
    // wheelEvent checks before it divides.
    bool wholeNotches = angleDelta.x() % 120 == 0 && angleDelta.y() % 120 == 0;
    return wholeNotches && phase == Qt::NoScrollPhase && pixelDelta.isNull();
}

std::optional<GestureTranslation> gestureOf(Qt::NativeGestureType type, double value) {
    switch (type) {
        case Qt::BeginNativeGesture:
            return GestureTranslation{Event::Type::BeginGesture, value};
        case Qt::EndNativeGesture:
            return GestureTranslation{Event::Type::EndGesture, value};
        case Qt::ZoomNativeGesture:
            return GestureTranslation{Event::Type::Magnify, value};
        case Qt::RotateNativeGesture:
            // Qt passes on the window system's angle, clockwise on the screen; the view's window
            // coordinates have y up, where counterclockwise is the positive turn.
            return GestureTranslation{Event::Type::Rotate, -value};
        // With no translation, nativeGestureEvent dispatches nothing and returns false.
        default:
            return std::nullopt;
    }
}

}  // namespace platform
