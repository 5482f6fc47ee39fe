// The view's drawing at the compositor's fractional scale (see FractionalScale.h).
#include "platform/FractionalScale.h"

#include <wayland-client.h>

#include <QWindow>
#include <algorithm>
#include <cstring>
#include <vector>

#include "fractional-scale-v1-client-protocol.h"
#include "platform/CompositorCallback.h"
#include "viewporter-client-protocol.h"

namespace platform {

// The compositor's two globals, bound on Qt's connection from the toolkit's default queue (its
// event loop dispatches the registry's events on the main thread, as it does the followers').
struct FractionalScale::Globals {
    wl_registry* registry = nullptr;
    wp_fractional_scale_manager_v1* manager = nullptr;
    wp_viewporter* viewporter = nullptr;
    std::vector<FractionalScale*> followers;

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t) {
        auto* g = static_cast<Globals*>(data);
        if (!g->manager &&
            std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0)
            g->manager = static_cast<wp_fractional_scale_manager_v1*>(
                wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
        else if (!g->viewporter && std::strcmp(interface, wp_viewporter_interface.name) == 0)
            g->viewporter = static_cast<wp_viewporter*>(
                wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
        else
            return;
        for (FractionalScale* f : g->followers)
            f->attach();
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}
};

FractionalScale::Globals& FractionalScale::globals() {
    // Kept to the end of the process: the connection it was made on goes with Qt's last window.
    static Globals* g = new Globals;
    return *g;
}

void FractionalScale::follow(QWindow* window, std::function<void()> changed) {
    Globals& g = globals();
    window_ = window;
    changed_ = std::move(changed);
    if (std::find(g.followers.begin(), g.followers.end(), this) == g.followers.end())
        g.followers.push_back(this);
    if (!g.registry) {
        wl_display* display = waylandDisplay();
        if (!display) return;
        static const wl_registry_listener listener = {&Globals::global, &Globals::globalRemove};
        g.registry = wl_display_get_registry(display);
        wl_registry_add_listener(g.registry, &listener, &g);
    }
    attach();
}

void FractionalScale::attach() {
    Globals& g = globals();
    if (fractional_ || !window_ || !g.manager || !g.viewporter) return;
    wl_surface* surface = waylandSurfaceOf(window_);
    if (!surface) return;
    static const wp_fractional_scale_v1_listener listener = {&FractionalScale::preferredScale};
    surface_ = surface;
    fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(g.manager, surface);
    wp_fractional_scale_v1_add_listener(fractional_, &listener, this);
    viewport_ = wp_viewporter_get_viewport(g.viewporter, surface);
}

void FractionalScale::detach() {
    if (fractional_) wp_fractional_scale_v1_destroy(fractional_);
    if (viewport_) wp_viewport_destroy(viewport_);
    fractional_ = nullptr;
    viewport_ = nullptr;
    surface_ = nullptr;
    logical_ = drawn_ = QSize();
    preferred120_ = 0;
}

FractionalScale::~FractionalScale() {
    detach();
    Globals& g = globals();
    g.followers.erase(std::remove(g.followers.begin(), g.followers.end(), this), g.followers.end());
}

double FractionalScale::scale(double whole) const {
    if (preferred120_ <= 0) return 0.0;
    double preferred = preferred120_ / 120.0;
    return preferred < whole ? preferred : 0.0;
}

void FractionalScale::present(QSize logical, QSize drawn, int whole) {
    // Qt makes a window's surface anew when the window is hidden and shown again: the frame
    // goes as drawn, and the next is drawn at the new surface's scale.
    if (window_ && waylandSurfaceOf(window_) != surface_) {
        bool had = preferred120_ != 0;
        detach();
        attach();
        if (had && changed_) changed_();
        return;
    }
    if (!viewport_ || whole <= 0 || (logical == logical_ && drawn == drawn_)) return;
    if (drawn.isEmpty()) {
        const wl_fixed_t unset = wl_fixed_from_int(-1);
        wp_viewport_set_source(viewport_, unset, unset, unset, unset);
        wp_viewport_set_destination(viewport_, -1, -1);
    } else {
        // In the surface's units before the viewport, Qt's buffer spans the window's logical
        // size; GL's first row is the buffer's last, so the frame lies at the bottom left.
        const double n = whole;
        wp_viewport_set_source(viewport_, wl_fixed_from_int(0),
                               wl_fixed_from_double(logical.height() - drawn.height() / n),
                               wl_fixed_from_double(drawn.width() / n),
                               wl_fixed_from_double(drawn.height() / n));
        wp_viewport_set_destination(viewport_, logical.width(), logical.height());
    }
    logical_ = logical;
    drawn_ = drawn;
}

void FractionalScale::preferredScale(void* data, wp_fractional_scale_v1*, unsigned int scale) {
    auto* self = static_cast<FractionalScale*>(data);
    if (int(scale) == self->preferred120_) return;
    self->preferred120_ = int(scale);
    if (self->changed_) self->changed_();
}

}  // namespace platform
