// Preloaded into the program: a line to the file that ORBITRA_COMPILE_LOG names for each module
// the software renderer's LLVM back end is given to compile ("module NAME", Mesa names them after
// the shader variant: "draw_llvm_vs_variant0", "fs158_variant0", "setup_variant_1") and for each
// frame swapped onto an X window ("swap"), in the order they happened. On Wayland each frame
// swapped through EGL is "swap WxH", its back buffer's size; where that is not the size the
// toolkit last gave the surface's wl_egl_window, "swap WxH in a window of WxH, lit" (or
// "black"): whether any of the frame's pixels is not black.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::mutex gLock;
// Under gLock: each wl_egl_window's size as last set, and the window of each EGL surface.
std::map<void*, std::pair<int, int>> gWindowSizes;
std::map<void*, void*> gSurfaceWindows;

void logLine(const char* kind, const char* name) {
    const char* path = std::getenv("ORBITRA_COMPILE_LOG");
    if (!path) return;
    std::lock_guard<std::mutex> hold(gLock);
    static FILE* file = std::fopen(path, "w");
    if (!file) return;
    std::fprintf(file, "%s%s%s\n", kind, name ? " " : "", name ? name : "");
    std::fflush(file);
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// wayland-egl's own, from the library itself where the toolkit's plugin loaded it privately
// (RTLD_NEXT sees only the libraries of the global scope).
template <typename F>
F fromWaylandEgl(const char* name) {
    if (F f = next<F>(name)) return f;
    void* library = dlopen("libwayland-egl.so.1", RTLD_LAZY);
    return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

// The surface made on the window, kept as on it.
void* noteSurface(void* surface, void* window) {
    std::lock_guard<std::mutex> hold(gLock);
    if (surface) gSurfaceWindows[surface] = window;
    return surface;
}

}  // namespace

extern "C" {

void* LLVMModuleCreateWithNameInContext(const char* name, void* context) {
    using Create = void* (*)(const char*, void*);
    static Create create = next<Create>("LLVMModuleCreateWithNameInContext");
    logLine("module", name);
    return create ? create(name, context) : nullptr;
}

void glXSwapBuffers(void* display, unsigned long drawable) {
    using Swap = void (*)(void*, unsigned long);
    static Swap swap = next<Swap>("glXSwapBuffers");
    logLine("swap", nullptr);
    if (swap) swap(display, drawable);
}

// wayland-egl's windows and EGL's surfaces on them, as the toolkit makes and sizes them.
void* wl_egl_window_create(void* surface, int width, int height) {
    using Create = void* (*)(void*, int, int);
    static Create create = fromWaylandEgl<Create>("wl_egl_window_create");
    void* window = create ? create(surface, width, height) : nullptr;
    std::lock_guard<std::mutex> hold(gLock);
    if (window) gWindowSizes[window] = {width, height};
    return window;
}

void wl_egl_window_resize(void* window, int width, int height, int dx, int dy) {
    using Resize = void (*)(void*, int, int, int, int);
    static Resize resize = fromWaylandEgl<Resize>("wl_egl_window_resize");
    {
        std::lock_guard<std::mutex> hold(gLock);
        gWindowSizes[window] = {width, height};
    }
    if (resize) resize(window, width, height, dx, dy);
}

void wl_egl_window_destroy(void* window) {
    using Destroy = void (*)(void*);
    static Destroy destroy = fromWaylandEgl<Destroy>("wl_egl_window_destroy");
    {
        std::lock_guard<std::mutex> hold(gLock);
        gWindowSizes.erase(window);
    }
    if (destroy) destroy(window);
}

void* eglCreateWindowSurface(void* display, void* config, void* window, const int* attributes) {
    using Create = void* (*)(void*, void*, void*, const int*);
    static Create create = next<Create>("eglCreateWindowSurface");
    return noteSurface(create ? create(display, config, window, attributes) : nullptr, window);
}

void* eglCreatePlatformWindowSurface(void* display, void* config, void* window,
                                     const intptr_t* attributes) {
    using Create = void* (*)(void*, void*, void*, const intptr_t*);
    static Create create = next<Create>("eglCreatePlatformWindowSurface");
    return noteSurface(create ? create(display, config, window, attributes) : nullptr, window);
}

unsigned eglSwapBuffers(void* display, void* surface) {
    using Swap = unsigned (*)(void*, void*);
    using Query = unsigned (*)(void*, void*, int, int*);
    using ProcAddress = void* (*)(const char*);
    using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
    using GetInteger = void (*)(unsigned, int*);
    using PixelStore = void (*)(unsigned, int);
    static Swap swap = next<Swap>("eglSwapBuffers");
    static Query query = next<Query>("eglQuerySurface");
    static ProcAddress procAddress = next<ProcAddress>("eglGetProcAddress");
    int width = 0, height = 0;
    if (query) {
        query(display, surface, 0x3057 /* EGL_WIDTH */, &width);
        query(display, surface, 0x3056 /* EGL_HEIGHT */, &height);
    }
    std::pair<int, int> window{width, height};
    {
        std::lock_guard<std::mutex> hold(gLock);
        auto s = gSurfaceWindows.find(surface);
        auto w = s == gSurfaceWindows.end() ? gWindowSizes.end() : gWindowSizes.find(s->second);
        if (w != gWindowSizes.end()) window = w->second;
    }
    std::string line = std::to_string(width) + "x" + std::to_string(height);
    if (window != std::make_pair(width, height) && procAddress && width > 0 && height > 0) {
        auto readPixels = reinterpret_cast<ReadPixels>(procAddress("glReadPixels"));
        auto getInteger = reinterpret_cast<GetInteger>(procAddress("glGetIntegerv"));
        auto pixelStore = reinterpret_cast<PixelStore>(procAddress("glPixelStorei"));
        bool lit = false;
        if (readPixels && getInteger && pixelStore) {
            std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
            int alignment = 4;
            getInteger(0x0D05 /* GL_PACK_ALIGNMENT */, &alignment);
            pixelStore(0x0D05, 4);
            readPixels(0, 0, width, height, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */,
                       rgba.data());
            pixelStore(0x0D05, alignment);
            for (size_t i = 0; i < rgba.size() && !lit; i += 4)
                lit = rgba[i] > 32 || rgba[i + 1] > 32 || rgba[i + 2] > 32;
        }
        line += " in a window of " + std::to_string(window.first) + "x" +
                std::to_string(window.second) + (lit ? ", lit" : ", black");
    }
    logLine("swap", line.c_str());
    return swap ? swap(display, surface) : 0;
}
}
