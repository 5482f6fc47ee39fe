// Fontconfig's configuration and caches load on a thread of their own while the toolkit connects
// to the display, so that the menu bar and the labels find them ready; and the warning when no
// font is installed, which that thread finds out too (listing every font takes a few
// milliseconds with a desktop's thousands of them, off the way to the first frame).
#include "platform/FontconfigPreload.h"

#include <pthread.h>

#include <fontconfig/fontconfig.h>

#include <thread>

#include "platform/Log.h"

namespace platform {

namespace {

// Fontconfig is thread-safe, and the thread touches nothing else; its name shows in ps -L and
// debuggers. It is joined before the first font is asked for (the menus, as the description
// loads) or, should none ever be, at exit: nothing of it outlives the application.
class FontconfigLoader {
  public:
    void start() {
        if (thread_.joinable() || answered_) return;
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "fontconfig");
            FcInit();
            noFonts_ = noFontInstalled();
            answered_ = true;
        });
    }
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    // Whether fontconfig finds no font at all: the thread's answer once it is joined, else asked
    // now.
    bool noFonts() {
        finish();
        return answered_ ? noFonts_ : noFontInstalled();
    }
    ~FontconfigLoader() { finish(); }

  private:
    static bool noFontInstalled() {
        // Qt lists fontconfig's generic names (Sans Serif, Monospace) even with no font behind
        // them: fontconfig itself is asked.
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, properties);
        bool none = !fonts || fonts->nfont == 0;
        if (fonts) FcFontSetDestroy(fonts);
        FcObjectSetDestroy(properties);
        FcPatternDestroy(pattern);
        return none;
    }

    std::thread thread_;
    // Written by the thread before it ends, read after it is joined.
    bool noFonts_ = false, answered_ = false;
};
FontconfigLoader gFontconfig;

}  // namespace

void startFontconfigPreload() {
    gFontconfig.start();
}

void finishFontconfigPreload() {
    gFontconfig.finish();
}

void warnIfNoFonts() {
    if (gFontconfig.noFonts())
        reportFailure("labels and menus will show boxes instead of text",
                      "fontconfig finds no fonts (install fonts-dejavu-core or fonts-urw-base35)");
}

}  // namespace platform
