// The soak: the real program's window spinning on its real timer for a long while, with real X
// input every second (drags of every kind, wheel notches, the help key, the two commands, and
// every eight seconds Save Picture or Copy Picture in turn), the resident memory sampled all
// along. It reports the memory's slope (least squares over the second half of the run, after
// start-up has settled), the number of live textures, and the saves and copies that said they
// were done (each saved file checked in a pictures folder of its own) against those asked for.
// Built with AddressSanitizer, the soak runs with the sanitizer's quarantine off: the quarantine
// holds freed memory back (some 250 MiB before it recycles any), which would show as a slope of its
// own. Usage: soak [SECONDS]   (600 by default)
#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/ProgramDriver.h"
#include "harness/StartUp.h"
#include "platform/Log.h"

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_UNDER_ASAN 1
#endif
#endif

#ifdef SOAK_UNDER_ASAN
// The sanitizer reads its defaults from here; ASAN_OPTIONS still overrides them.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}
#endif

namespace {

// What the memory's slope measures, said with the verdict.
const char* whatIsMeasured() {
#ifdef SOAK_UNDER_ASAN
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options && std::strstr(options, "quarantine_size_mb"))
        return "AddressSanitizer's quarantine as ASAN_OPTIONS sets it";
    return "the program's own memory (AddressSanitizer's quarantine off)";
#else
    return "the program's own memory";
#endif
}

double residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024.0);
}

int liveTextures() {
    int n = 0;
    for (GLuint name = 1; name < 4096; ++name)
        if (glIsTexture(name)) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    e2e::PicturesFolder pictures;
    setenv("XDG_CONFIG_HOME", pictures.configHome().c_str(), 1);
    int saved = 0, copied = 0, failed = 0, savesAsked = 0, copiesAsked = 0;
    platform::setLogObserverForTesting([&](const std::string& message) {
        if (message.rfind("Picture saved to ", 0) == 0) ++saved;
        if (message == "Picture copied to the clipboard") ++copied;
        if (message.rfind("Cannot ", 0) == 0) {
            ++failed;
            std::fprintf(stderr, "soak: %s\n", message.c_str());
        }
    });
    std::string error;
    int qtArgc = 1;
    platform::Application* app = harness::startApplication(qtArgc, argv, &error);
    if (!app) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return 1;
    }
    BasicOpenGLView* view = harness::mainView();
    e2e::Desktop desktop;
    Window top = desktop.waitForWindow(5000, getpid());
    int x, y, w, h;
    desktop.originOf(desktop.viewWindow(top), &x, &y, &w, &h);

    std::vector<std::pair<double, double>> samples;  // seconds, KiB
    for (int s = 0; s < seconds; ++s) {
        int cx = x + w / 2, cy = y + h / 2;
        switch (s % 8) {
            case 0:
            case 1:
            case 2: {
                int button = s % 8 == 0 ? 1 : s % 8 == 1 ? 3 : 2;
                desktop.moveTo(cx, cy);
                desktop.button(button, true);
                for (int i = 1; i <= 5; ++i) {
                    desktop.moveTo(cx + (s % 3 - 1) * i * 4, cy + (s % 5 - 2) * i * 3);
                    app->processEvents(20);
                }
                desktop.button(button, false);
                break;
            }
            case 3:
                desktop.button(s % 16 < 8 ? 4 : 5, true), desktop.button(s % 16 < 8 ? 4 : 5, false);
                break;
            case 4:
                desktop.tap("h");
                break;
            case 5:
                desktop.tap("i", {"Control_L"});
                break;
            case 6:
                desktop.tap("a", {"Control_L"});
                break;
            case 7:
                if (s % 16 == 7) {
                    desktop.tap("s", {"Control_L"});
                    ++savesAsked;
                } else {
                    desktop.tap("c", {"Control_L"});
                    ++copiesAsked;
                }
                break;
        }
        desktop.sync();
        app->processEvents(1000 - (s % 8 < 3 ? 100 : 0));
        if (!view->fAnimate && s % 8 == 7) desktop.tap("a", {"Control_L"});  // keep it spinning
        samples.emplace_back(s + 1.0, residentKiB());
    }

    std::vector<std::pair<double, double>> tail(samples.begin() + samples.size() / 2,
                                                samples.end());
    double n = tail.size(), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (auto [t, kib] : tail)
        sx += t, sy += kib, sxx += t * t, sxy += t * kib;
    double slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0.0;  // KiB per second
    view->openGLContext()->makeCurrentContext();
    int textures = liveTextures();
    std::printf(
        "soak: %d s, resident %.0f KiB at the end, slope %.1f KiB/min over the second half, "
        "%d live textures\n",
        seconds, samples.back().second, slope * 60.0, textures);
    int files = int(e2e::filesIn(pictures.pictures()).size());
    std::printf("soak: %d of %d saves (%d files), %d of %d copies, %d failed\n", saved, savesAsked,
                files, copied, copiesAsked, failed);
    app->unload();
    platform::setLogObserverForTesting(nullptr);
    bool ok = slope * 60.0 < 100.0 && textures <= 5 && saved == savesAsked && files == saved &&
              copied == copiesAsked && failed == 0;
    std::printf("soak: %s; the slope measures %s\n",
                ok ? "within limits (under 100 KiB/min, at most 5 textures, every save and copy "
                     "done)"
                   : "OUT OF LIMITS",
                whatIsMeasured());
    return ok ? 0 : 1;
}
