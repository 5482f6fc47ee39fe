// The application delegate.
#include "AppDelegate.h"

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed(platform::Application*) {
    return true;
}
