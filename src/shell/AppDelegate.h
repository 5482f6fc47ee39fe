// The application delegate: lets the application end when its last window has closed.
#pragma once

#include "platform/Application.h"

class AppDelegate : public platform::ApplicationDelegate {
  public:
    // Always true; changes nothing.
    bool applicationShouldTerminateAfterLastWindowClosed(
        platform::Application* application) override;
};
