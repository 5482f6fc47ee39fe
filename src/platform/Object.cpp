// The root object's defaults: no action performed, no outlet connected.
#include "platform/Object.h"

namespace platform {

bool Object::tryToPerform(std::string_view, Object*) {
    return false;
}

bool Object::connectOutlet(std::string_view, MenuItem*) {
    return false;
}

}  // namespace platform
