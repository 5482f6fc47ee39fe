// The start-up that the GL tests, the micro benchmarks, the soak and the event fuzzer share: the
// real application, loaded from the program's own window and menu description, with its window
// exposed on the display and its view's context current. Whoever needs a set clock sets it first.
#pragma once

#include <string>

#include "platform/Application.h"
#include "view/BasicOpenGLView.h"

namespace harness {

// Starts the application on the arguments (Qt takes its own options from them); none, with one
// line in error, when it cannot start, load or show its window.
platform::Application* startApplication(int& argc, char** argv, std::string* error);
// The started application's view, or none.
BasicOpenGLView* mainView();

}  // namespace harness
