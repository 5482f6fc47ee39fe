// The window and menu description, as data.
#include "shell/MainDescription.h"

#include "shell/AppDelegate.h"
#include "shell/Icon.h"
#include "view/BasicOpenGLView.h"

const platform::Description& mainDescription() {
    static const platform::Description description = [] {
        platform::Description d;
        d.identity = {"orbitra", "Orbitra", "orbitra", iconPNG()};
        d.makeDelegate = [] { return std::make_unique<AppDelegate>(); };
        d.windowTitle = "Orbitra";
        d.windowFrame = platform::makeRect(0, 0, 640, 480);
        d.makeView = [](platform::Rect frame) -> std::unique_ptr<platform::OpenGLView> {
            auto view = std::make_unique<BasicOpenGLView>();
            if (!view->initWithFrame(frame)) return nullptr;
            return view;
        };
        d.menus = {
            {"&File", {{"&Quit", "Q", "terminate", "", false, platform::OffState}}},
            {"&View",
             {{"&Animate", "A", "animate", "animateMenuItem", true, platform::OnState},
              {"Show &Info", "I", "info", "infoMenuItem", true, platform::OnState},
              {"&Reset View", "R", "resetView", "", false, platform::OffState},
              {"&Full Screen", "F11", "toggleFullScreen", "", true, platform::OffState}}},
        };
        return d;
    }();
    return description;
}
