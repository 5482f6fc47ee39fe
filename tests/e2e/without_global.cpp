// Preloaded into a Wayland client: hides one global of the compositor's registry, named by
// ORBITRA_HIDDEN_GLOBAL ("wl_data_device_manager"), as a compositor without it would offer
// none. libwayland calls a registry's listener for each global; the listener given for a
// registry is replaced by one that passes on every global but that one.
#include <dlfcn.h>
#include <wayland-client-core.h>

#include <cstdlib>
#include <cstring>

namespace {

struct RegistryListener {
    void (*global)(void* data, wl_proxy* registry, uint32_t name, const char* interface,
                   uint32_t version);
    void (*globalRemove)(void* data, wl_proxy* registry, uint32_t name);
};

// The listeners the client gave, for the registries it made (the toolkit's, the driver's).
const RegistryListener* gGiven[8];
wl_proxy* gRegistries[8];

const RegistryListener* givenFor(wl_proxy* registry) {
    for (int i = 0; i < 8; ++i)
        if (gRegistries[i] == registry) return gGiven[i];
    return nullptr;
}

void global(void* data, wl_proxy* registry, uint32_t name, const char* interface,
            uint32_t version) {
    const char* hidden = std::getenv("ORBITRA_HIDDEN_GLOBAL");
    if (hidden && std::strcmp(interface, hidden) == 0) return;
    if (const RegistryListener* given = givenFor(registry))
        given->global(data, registry, name, interface, version);
}

void globalRemove(void* data, wl_proxy* registry, uint32_t name) {
    if (const RegistryListener* given = givenFor(registry))
        given->globalRemove(data, registry, name);
}

const RegistryListener kFiltering = {global, globalRemove};

}  // namespace

extern "C" int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data) {
    using AddListener = int (*)(wl_proxy*, void (**)(void), void*);
    static auto real = reinterpret_cast<AddListener>(dlsym(RTLD_NEXT, "wl_proxy_add_listener"));
    if (std::strcmp(wl_proxy_get_class(proxy), "wl_registry") == 0) {
        // A registry that is gone may leave its address to a new one: that one's entry serves.
        int slot = -1;
        for (int i = 0; i < 8 && slot < 0; ++i)
            if (gRegistries[i] == proxy) slot = i;
        for (int i = 0; i < 8 && slot < 0; ++i)
            if (!gRegistries[i]) slot = i;
        if (slot >= 0) {
            gRegistries[slot] = proxy;
            gGiven[slot] = reinterpret_cast<const RegistryListener*>(implementation);
            return real(
                proxy,
                reinterpret_cast<void (**)(void)>(const_cast<RegistryListener*>(&kFiltering)),
                data);
        }
    }
    return real(proxy, implementation, data);
}
