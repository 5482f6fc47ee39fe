// A menu item as the objects it is connected to see it: a check mark to set and read. The menu
// itself, its title and key equivalent belong to the application, which gives each item the
// means to reach its mark.
#pragma once

#include <functional>

#include "platform/Object.h"

namespace platform {

// Check states of a menu item.
constexpr int OffState = 0;
constexpr int OnState = 1;

class MenuItem : public Object {
  public:
    // setMarked puts the check mark on or takes it off; isMarked tells whether it is on.
    MenuItem(std::function<void(bool)> setMarked, std::function<bool()> isMarked);
    // Sets the check mark: OnState or OffState.
    void setState(int state);
    int state() const;

  private:
    std::function<void(bool)> setMarked_;
    std::function<bool()> isMarked_;
};

}  // namespace platform
