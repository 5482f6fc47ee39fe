// Input events as the view's handlers see them: modifier flags with the window system's mask
// values, the pointer location in window coordinates (y up, in the window system's logical
// pixels, fractions kept; the view's bounds are in device pixels), the scroll amounts
// (one wheel notch is 1.0, fractions of fine wheels and touchpads kept), a key's text, and the
// steps of a touchpad's pinch (magnification) and two-finger turn (rotation).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Geometry.h"

namespace platform {

constexpr uint64_t ShiftKeyMask = 1u << 17;
constexpr uint64_t ControlKeyMask = 1u << 18;
constexpr uint64_t AlternateKeyMask = 1u << 19;  // Option on some keyboards, Alt on ours
constexpr uint64_t CommandKeyMask = 1u << 20;    // the Meta (Super) key

class Event {
  public:
    enum class Type {
        LeftMouseDown,
        LeftMouseUp,
        LeftMouseDragged,
        RightMouseDown,
        RightMouseUp,
        RightMouseDragged,
        OtherMouseDown,
        OtherMouseUp,
        OtherMouseDragged,
        ScrollWheel,
        KeyDown,
        // A touchpad gesture: Begin, then Magnify and Rotate steps in any order, then End.
        BeginGesture,
        Magnify,
        Rotate,
        EndGesture,
    };

    // A pointer event at a location in window coordinates.
    static Event mouseEvent(Type type, Point locationInWindow, uint64_t modifierFlags);
    static Event scrollEvent(float deltaX, float deltaY, float deltaZ, Point locationInWindow,
                             uint64_t modifierFlags);
    // A key event whose text is the given UTF-16 string.
    static Event keyEvent(std::u16string characters, uint64_t modifierFlags);
    // A gesture event at the pointer's location; value is the magnification of a Magnify step,
    // the rotation of a Rotate step, and is not read for Begin and End.
    static Event gestureEvent(Type type, double value, Point locationInWindow,
                              uint64_t modifierFlags);

    Type type() const { return type_; }
    uint64_t modifierFlags() const { return modifierFlags_; }
    Point locationInWindow() const { return location_; }
    float deltaX() const { return deltaX_; }
    float deltaY() const { return deltaY_; }
    float deltaZ() const { return deltaZ_; }
    const std::u16string& characters() const { return characters_; }
    // How far the pinch has spread since the previous step, in shares of the fingers' first
    // distance: 1 plus the sum of a gesture's steps is their distance over the first one.
    double magnification() const { return magnification_; }
    // Degrees the fingers have turned since the previous step, counterclockwise positive.
    float rotation() const { return rotation_; }

  private:
    Type type_ = Type::KeyDown;
    uint64_t modifierFlags_ = 0;
    Point location_;
    float deltaX_ = 0.0f, deltaY_ = 0.0f, deltaZ_ = 0.0f;
    std::u16string characters_;
    double magnification_ = 0.0;
    float rotation_ = 0.0f;
};

}  // namespace platform
