// The window and menu description, as data.
#include "shell/MainDescription.h"

#ifndef ORBITRA_VERSION
// Used when the build defines no version; --version then prints "orbitra unknown".
#define ORBITRA_VERSION "unknown"
#endif

#include "shell/AppDelegate.h"
#include "shell/Controls.h"
#include "shell/Icon.h"
#include "view/BasicOpenGLView.h"

// The lambda is called in place to initialise a function-local static, so the description is built
// on the first call, even if threads race, and later calls return a reference to the same object.
const platform::Description& mainDescription() {
    static const platform::Description description = [] {
        platform::Description d;
        d.identity = {"orbitra",
                      "Orbitra",
                      "orbitra",
                      iconPNG(),
                      ORBITRA_VERSION,
                      "MIT",
                      "https://github.com/orbitra/orbitra"};
        d.makeDelegate = [] { return std::make_unique<AppDelegate>(); };
        d.windowTitle = "Orbitra";
        d.windowFrame = platform::makeRect(0, 0, 640, 480);
        // The return type is spelled out because the two returns differ in type. A view whose
        // initWithFrame fails is destroyed here, and the caller gets a null pointer.
        d.makeView = [](platform::Rect frame) -> std::unique_ptr<platform::OpenGLView> {
            auto view = std::make_unique<BasicOpenGLView>();
            if (!view->initWithFrame(frame)) return nullptr;
            return view;
        };
        // Fields are positional: title, shortcut, action, outlet, two state fields, then an
        // optional separator flag. Actions and outlets are plain strings, so the compiler won't
        // catch a misspelt one; rename them together with whatever answers to them.
        d.menus = {
            {"&File",
             {{"&Save Picture", "S", "savePicture", "", false, platform::OffState},
              {"&Quit", "Q", "terminate", "", false, platform::OffState,
               /*separatorBefore=*/true}}},
            {"&Edit", {{"&Copy Picture", "C", "copyPicture", "", false, platform::OffState}}},
            {"&View",
             {{"&Animate", "A", "animate", "animateMenuItem", true, platform::OnState},
              {"Show &Info", "I", "info", "infoMenuItem", true, platform::OnState},
              {"&Reset View", "R", "resetView", "", false, platform::OffState},
              {"&Full Screen", "F11", "toggleFullScreen", "", true, platform::OffState}}},
            {"&Help",
             {{"&Keyboard and Mouse", "F1", "showHelp", "", false, platform::OffState},
              {"Copy &Diagnostics", "", "copyDiagnostics", "", false, platform::OffState},
              {"&About Orbitra", "", "orderFrontStandardAboutPanel", "", false, platform::OffState,
               /*separatorBefore=*/true}}},
        };
        d.controls = controlsTable();
        return d;
    }();
    return description;
}
