// The outputs on a Wayland connection of the platform's own, read from the event loop through a
// socket notifier on that connection.
#include "platform/WaylandOutputs.h"

#include <wayland-client.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cstring>

namespace platform {

// Gathers what wl_output events tell into one report per output, which callers receive as copies.
// State owns the connection and everything made on it, and the C callbacks reach it through their
// data pointers. connect() either makes two round trips at once or leaves the replies to the
// notifier that the first listen() creates. Callbacks don't call listeners themselves: they raise
// scaleChanged, and read() tells the listeners once dispatching has ended.
struct WaylandOutputs::State {
    struct Output {
        State* state = nullptr;
        wl_output* proxy = nullptr;
        // The registry's number for this output, by which globalRemove finds it again.
        uint32_t global = 0;
        OutputReport report;
        int lastScale = 0;  // as of the last done event (none yet: 0)
    };
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    // Held by pointer because libwayland keeps each Output's address as listener data, which must
    // not move when the vector grows.
    std::vector<std::unique_ptr<Output>> outputs;
    std::unique_ptr<QSocketNotifier> notifier;
    std::vector<std::pair<int, std::function<void()>>> listeners;
    int lastListener = 0;
    bool scaleChanged = false;
    bool fractionalScale = false, viewporter = false;  // globals the compositor offers

    ~State() {
        // The notifier goes first, as it watches a descriptor that the disconnect closes; the
        // proxies go before the connection they belong to.
        notifier.reset();
        for (auto& o : outputs)
            if (o->proxy) wl_output_destroy(o->proxy);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
    }

    // Takes what the compositor sent, then tells of a new scale.
    void read() {
        // A non-zero result means events are already queued: the socket is left alone and the
        // dispatch below handles them first.
        if (wl_display_prepare_read(display) == 0) {
            wl_display_read_events(display);
        }
        // A broken connection's socket stays readable, so the notifier would fire without end if
        // left enabled.
        if (wl_display_dispatch_pending(display) < 0) {
            // The compositor is gone: Qt's own connection reports that.
            notifier->setEnabled(false);
            return;
        }
        // Sends requests made while dispatching, such as the bind of an output just plugged in,
        // without which its events would not come.
        wl_display_flush(display);
        if (!scaleChanged) return;
        scaleChanged = false;
        // A listener may forget itself, or another, while told.
        auto told = listeners;
        for (auto& [id, changed] : told)
            changed();
    }
};

namespace {

using State = WaylandOutputs::State;

void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {}

void outputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                int32_t refresh) {
    // An output may list several modes; only the current one belongs in the report.
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    auto* o = static_cast<State::Output*>(data);
    o->report.pixelWidth = width;
    o->report.pixelHeight = height;
    o->report.refreshMillihertz = refresh;
}

// Compares scales only here, where a group of changes is complete. A first done with scale 2 turns
// lastScale from 0 to 2 silently; a later scale 1 and its done differ from 2 and raise the flag. A
// new mode alone does not.
void outputDone(void* data, wl_output*) {
    auto* o = static_cast<State::Output*>(data);
    if (o->lastScale != 0 && o->lastScale != o->report.scale) o->state->scaleChanged = true;
    o->lastScale = o->report.scale;
}

void outputScale(void* data, wl_output*, int32_t factor) {
    static_cast<State::Output*>(data)->report.scale = factor;
}

void outputName(void* data, wl_output*, const char* name) {
    static_cast<State::Output*>(data)->report.name = name;
}

void outputDescription(void*, wl_output*, const char*) {}

// Entries follow the protocol's event order. libwayland aborts on an event whose entry is null,
// hence the empty functions.
const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone,
                                            outputScale,    outputName, outputDescription};

// Runs for globals present at the start and for those added later. The bind is capped at 4, the
// last version whose events the table covers, and never exceeds what the compositor offers.
void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
    auto* state = static_cast<State*>(data);
    if (std::strcmp(interface, "wp_fractional_scale_manager_v1") == 0)
        state->fractionalScale = true;
    if (std::strcmp(interface, "wp_viewporter") == 0) state->viewporter = true;
    if (std::strcmp(interface, "wl_output") != 0) return;
    auto output = std::make_unique<State::Output>();
    output->state = state;
    output->global = name;
    // Version 2 brings the scale and done, 4 the name.
    output->proxy = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u)));
    wl_output_add_listener(output->proxy, &kOutputListener, output.get());
    state->outputs.push_back(std::move(output));
}

void globalRemove(void* data, wl_registry*, uint32_t name) {
    auto* state = static_cast<State*>(data);
    auto& outputs = state->outputs;
    for (auto it = outputs.begin(); it != outputs.end(); ++it)
        if ((*it)->global == name) {
            // The proxy goes before the Output its listener data points to.
            wl_output_destroy((*it)->proxy);
            outputs.erase(it);
            // Raised without comparing scales, so that listeners look again at the outputs left.
            state->scaleChanged = true;
            return;
        }
}

const wl_registry_listener kRegistryListener = {global, globalRemove};

}  // namespace

// Defaulted here, where State is complete, as unique_ptr needs to delete it.
WaylandOutputs::WaylandOutputs() = default;
WaylandOutputs::~WaylandOutputs() = default;

bool WaylandOutputs::connect(bool readNow) {
    state_ = std::make_unique<State>();
    state_->display = wl_display_connect(nullptr);
    if (!state_->display) {
        state_.reset();
        return false;
    }
    state_->registry = wl_display_get_registry(state_->display);
    wl_registry_add_listener(state_->registry, &kRegistryListener, state_.get());
    if (!readNow) return wl_display_flush(state_->display) >= 0;
    // The globals, then each output's events up to its first done.
    if (wl_display_roundtrip(state_->display) < 0 || wl_display_roundtrip(state_->display) < 0) {
        state_.reset();
        return false;
    }
    // Changes heard during the round trips are already in the reports, so the first read() need
    // not announce them.
    state_->scaleChanged = false;
    return true;
}

bool WaylandOutputs::offersFractionalScales() const {
    return state_ && state_->fractionalScale && state_->viewporter;
}

std::vector<OutputReport> WaylandOutputs::outputs() const {
    std::vector<OutputReport> reports;
    if (state_)
        for (const auto& o : state_->outputs)
            reports.push_back(o->report);
    return reports;
}

// Numbers count up from 1, so 0 means there is no connection and nothing was registered.
int WaylandOutputs::listen(std::function<void()> changed) {
    if (!state_) return 0;
    State* state = state_.get();
    state->listeners.emplace_back(++state->lastListener, std::move(changed));
    if (!state->notifier) {
        state->notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(state->display),
                                                            QSocketNotifier::Read);
        QObject::connect(state->notifier.get(), &QSocketNotifier::activated, state->notifier.get(),
                         [state] { state->read(); });
        wl_display_flush(state->display);
    }
    return state->lastListener;
}

// An unknown number removes nothing. The notifier stays even with no listeners left, so the
// reports keep up to date.
void WaylandOutputs::forget(int listener) {
    if (!state_) return;
    auto& l = state_->listeners;
    l.erase(std::remove_if(l.begin(), l.end(), [&](const auto& p) { return p.first == listener; }),
            l.end());
}

// The result points into the given vector and lasts only as long as its elements do.
const OutputReport* outputNamed(const std::vector<OutputReport>& outputs, const std::string& name,
                                int index) {
    for (const OutputReport& o : outputs)
        if (!o.name.empty() && o.name == name) return &o;
    bool named = std::any_of(outputs.begin(), outputs.end(),
                             [](const OutputReport& o) { return !o.name.empty(); });
    // Order counts only when no report has a name: with two unnamed outputs index 1 gives the
    // second, but with two named ones an unmatched name gives null.
    if (!named && index >= 0 && index < int(outputs.size())) return &outputs[size_t(index)];
    return outputs.size() == 1 ? &outputs[0] : nullptr;
}

}  // namespace platform
