// Fontconfig's configuration and caches load on a thread of their own while the toolkit connects
// to the display, so that the menu bar and the labels find them ready; and the warning when no
// font is installed.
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
        if (thread_.joinable()) return;
        thread_ = std::thread([] {
            pthread_setname_np(pthread_self(), "fontconfig");
            FcInit();
        });
    }
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    ~FontconfigLoader() { finish(); }

  private:
    std::thread thread_;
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
    // Qt lists fontconfig's generic names (Sans Serif, Monospace) even with no font behind them:
    // fontconfig itself is asked.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, properties);
    bool none = !fonts || fonts->nfont == 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(properties);
    FcPatternDestroy(pattern);
    if (none)
        reportFailure("labels and menus will show boxes instead of text",
                      "fontconfig finds no fonts (install fonts-dejavu-core or fonts-urw-base35)");
}

}  // namespace platform
