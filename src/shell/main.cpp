// Process entry: hands the arguments unchanged to the application, which loads the window and
// menu description and runs until the window closes.
#include "Application.h"
#include "MainDescription.h"

int main(int argc, char** argv) {
    return platform::Application::main(argc, argv, mainDescription());
}
