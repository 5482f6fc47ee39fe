// The application delegate.
#include "shell/AppDelegate.h"

// Holds no state: the answer is constant, the argument unused.
bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed(platform::Application*) {
    return true;
}
