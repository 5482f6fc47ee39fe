// What the Wayland compositor says of its outputs, heard on a connection of the platform's own:
// each output's name, current mode and the scale it asks buffers to be drawn at
// (wl_output.scale), kept up to date from the event loop.
//
// Qt 6.4's Wayland platform takes these events too, but tells the application of a new scale
// only through the screen's geometry, which changes with the scale on some compositors (sway,
// mutter with scale-monitor-framebuffer, KWin: the layout is in logical pixels) and not on
// others (mutter in GNOME's default mode lays its outputs out in device pixels). A connection of
// our own hears every compositor's change the same way, and leaves nothing on Qt's connection.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct OutputReport {
    std::string name;  // wl_output's name (version 4), empty where the compositor gives none
    int pixelWidth = 0, pixelHeight = 0;
    int scale = 1;
    int refreshMillihertz = 0;
};

class WaylandOutputs {
  public:
    WaylandOutputs();
    ~WaylandOutputs();
    WaylandOutputs(const WaylandOutputs&) = delete;
    WaylandOutputs& operator=(const WaylandOutputs&) = delete;

    // Connects to the display WAYLAND_DISPLAY names and reads every output's state (round trips
    // to the compositor); false when no compositor answers. Without readNow it only asks: the
    // answers are read from the event loop once listened for (an output's first state is no
    // change of its scale), and nothing waits for the compositor.
    bool connect(bool readNow = true);
    // The outputs as last told, in the order the compositor announced them.
    std::vector<OutputReport> outputs() const;
    // Whether the compositor offers wp_fractional_scale_v1 and wp_viewporter, by which a surface
    // is drawn at a fractional scale.
    bool offersFractionalScales() const;
    // From now on calls changed from the event loop whenever the compositor has told a new scale
    // of an output (its done event), until forgotten by the number given. Needs a Qt
    // application.
    int listen(std::function<void()> changed);
    void forget(int listener);

    // The connection and the outputs on it (WaylandOutputs.cpp).
    struct State;

  private:
    std::unique_ptr<State> state_;
};

// The output of this Qt screen name among the reports: by name, otherwise the one of the same
// place in the order, otherwise the only one; null when none fits.
const OutputReport* outputNamed(const std::vector<OutputReport>& outputs, const std::string& name,
                                int index);

}  // namespace platform
