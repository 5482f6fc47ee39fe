// Asks the Wayland compositor's registry, on a connection and a thread of its own, for
// xdg-decoration.
#include "platform/ServerDecorations.h"

#include <pthread.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/LibraryVariable.h"
#include "platform/WindowSystemQuirks.h"

namespace platform {

namespace {

// The registry listener sets a flag, reached through its data pointer, when the decoration manager
// is announced, and that flag decides whether the environment variable gets set.
void global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) *static_cast<bool*>(data) = true;
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener = {global, globalRemove};

bool compositorOffersDecorations() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    bool offered = false;
    if (wl_registry* registry = wl_display_get_registry(display)) {
        wl_registry_add_listener(registry, &kListener, &offered);
        wl_display_roundtrip(display);
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    return offered;
}

// "0" until the compositor has answered, which Qt takes as the variable unset.
LibraryVariable& disableVariable() {
    static LibraryVariable variable("QT_WAYLAND_DISABLE_WINDOWDECORATION", "0", 1);
    return variable;
}

// The question's round trip waits on the compositor, which may be drawing a large output: it is
// asked while the toolkit starts, and its answer is taken just before the first window is made.
// The thread touches nothing but its own connection and the answer; it is joined when the answer
// is taken or, should it never be (a start-up that failed), at exit.
class Question {
  public:
    void ask() {
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "decorations");
            offered_ = compositorOffersDecorations();
        });
    }
    bool answer() {
        if (thread_.joinable()) thread_.join();
        return offered_;
    }
    ~Question() { answer(); }

  private:
    std::thread thread_;
    bool offered_ = false;  // written by the thread, read once it is joined
};
Question gQuestion;

}  // namespace

void preferServerDecorations(const char* chosenPlatform) {
    const char* set = std::getenv("QT_WAYLAND_DISABLE_WINDOWDECORATION");
    if (set && *set) return;
    // A socket handed over in WAYLAND_SOCKET is the toolkit's, and libwayland takes it before
    // any name: the question is not asked, and Qt may draw decorations, as it would anyway.
    const char* handed = std::getenv("WAYLAND_SOCKET");
    if (handed && *handed) return;
    if (chosenPlatform && *chosenPlatform) {
        if (!isWaylandPlatform(chosenPlatform)) return;
    } else {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (!wayland || !*wayland) return;
    }
    disableVariable().place();
}

void askServerDecorations() {
    if (disableVariable().placed()) gQuestion.ask();
}

void takeServerDecorationsAnswer() {
    if (disableVariable().placed() && gQuestion.answer()) disableVariable().rewrite("1");
}

void forgetServerDecorationsChoice() {
    disableVariable().remove();
}

}  // namespace platform
