// Preloaded into the program: a line to the file that ORBITRA_COMPILE_LOG names for each module
// the software renderer's LLVM back end is given to compile ("module NAME", Mesa names them after
// the shader variant: "draw_llvm_vs_variant0", "fs158_variant0", "setup_variant_1") and for each
// frame swapped onto an X window ("swap"), in the order they happened.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex gLock;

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
}
