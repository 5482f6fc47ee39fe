// The events' constructors: a pointer event, a scroll and a key, each with its modifier flags.
#include "platform/Event.h"

#include <utility>

namespace platform {

// Fields not set here keep the class's defaults, so scroll amounts and gesture values read as 0
// and the text is empty. The scroll and gesture constructors start from this one.
Event Event::mouseEvent(Type type, Point location, uint64_t flags) {
    Event e;
    e.type_ = type;
    e.location_ = location;
    e.modifierFlags_ = flags;
    return e;
}

Event Event::scrollEvent(float dx, float dy, float dz, Point location, uint64_t flags) {
    Event e = mouseEvent(Type::ScrollWheel, location, flags);
    e.deltaX_ = dx;
    e.deltaY_ = dy;
    e.deltaZ_ = dz;
    return e;
}

// The location stays at its default (0, 0): a key event carries no pointer position.
Event Event::keyEvent(std::u16string characters, uint64_t flags) {
    Event e;
    e.type_ = Type::KeyDown;
    e.characters_ = std::move(characters);
    e.modifierFlags_ = flags;
    return e;
}

Event Event::gestureEvent(Type type, double value, Point location, uint64_t flags) {
    Event e = mouseEvent(type, location, flags);
    // Only the matching type stores the value: a Rotate of 5.0 leaves the magnification at 0.
    if (type == Type::Magnify) e.magnification_ = value;
    if (type == Type::Rotate) e.rotation_ = static_cast<float>(value);
    return e;
}

}  // namespace platform
