// Preloaded into the program: a real fault (SIGSEGV from a write to an address that is not
// mapped) in the first call that makes the view's window a surface of the OpenGL driver's:
// GLX's glXChooseFBConfig on X11, wl_egl_window_create on Wayland. The fault of a driver at
// start-up with the display alive.
#include <cstdint>

namespace {

[[noreturn]] void fault() {
    static volatile std::uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
    for (;;) {
    }
}

}  // namespace

extern "C" void* glXChooseFBConfig(void*, int, const int*, int*) {
    fault();
}

extern "C" void* wl_egl_window_create(void*, int, int) {
    fault();
}
