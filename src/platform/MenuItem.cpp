// The menu item's check state, kept by the menu that shows it.
#include "platform/MenuItem.h"

#include <utility>

namespace platform {

MenuItem::MenuItem(std::function<void(bool)> setMarked, std::function<bool()> isMarked)
    : setMarked_(std::move(setMarked)), isMarked_(std::move(isMarked)) {}

void MenuItem::setState(int state) {
    setMarked_(state == OnState);
}

int MenuItem::state() const {
    return isMarked_() ? OnState : OffState;
}

}  // namespace platform
