// The shared start-up: initialise, load the program's own description, wait for the exposure.
#include "harness/StartUp.h"

#include "shell/MainDescription.h"

namespace harness {

platform::Application* startApplication(int& argc, char** argv, std::string* error) {
    platform::Application* app =
        platform::Application::initialize(argc, argv, error, mainDescription().identity);
    // The test short-circuits: load is called only on an application that initialize returned, and
    // both receive the same error pointer, so either failure leaves through one null return.
    if (!app || !app->load(mainDescription(), error)) return nullptr;
    if (!app->waitForExposed()) {
        if (error) *error = "the window was never exposed";
        return nullptr;
    }
    mainView()->openGLContext()->makeCurrentContext();
    return app;
}

BasicOpenGLView* mainView() {
    platform::Application* app = platform::Application::sharedApplication();
    // The cast is unchecked, so it holds only while the application's view really is a
    // BasicOpenGLView.
    return app ? static_cast<BasicOpenGLView*>(app->view()) : nullptr;
}

}  // namespace harness
