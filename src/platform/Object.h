// The root of the objects the window and menu description creates and connects: the delegate,
// the menu items and the view. Actions are sent by name to a receiver, and outlets (references
// to menu items) are connected by name, so the description stays data.
#pragma once

#include <string_view>

namespace platform {

class MenuItem;

class Object {
  public:
    virtual ~Object() = default;
    // Performs the named action with the sender; false when this object has no such action.
    virtual bool tryToPerform(std::string_view action, Object* sender);
    // Connects the named outlet to the item; false when this object has no such outlet.
    virtual bool connectOutlet(std::string_view outlet, MenuItem* item);
    // Called once every object of the description exists and is connected.
    virtual void awakeFromNib() {}
};

}  // namespace platform
