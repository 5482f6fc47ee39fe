// Whole-process figures, Orbitra side by side with its peers on the same virtual display, runs
// alternating: the time from exec to the first presented frame and the peak resident memory
// (minimum, median and maximum of the runs) beside the cheapest Qt program of Orbitra's shape
// (a menu bar over a child OpenGL window; clearing, and drawing a primitive of each of Orbitra's
// kinds), a bare QOpenGLWindow and glxgears, with a warm shader cache and (beside the drawing peer)
// with none; the CPU time per presented frame while spinning (frames counted through the X
// server's damage reports) at the same window size; CPU and wake-ups while idle beside a Qt window
// with no timer and a bare 60 Hz timer loop. Prints "RESULT name value" lines for bench/run.
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e/Compositor.h"
#include "e2e/ProgramDriver.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::Desktop;
using e2e::Program;

struct Peer {
    const char* name;  // in the RESULT lines
    std::vector<std::string> arguments;
    std::string binary;
    const char* title;  // of its top-level window
    bool childView;     // it draws in a child window of its top-level one, under a menu bar
    std::vector<std::string> environment = {};  // settings as Program takes them
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The viewable top-level window of that title.
Window topLevelTitled(Desktop& desktop, const char* title) {
    Window root = DefaultRootWindow(desktop.display()), parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(desktop.display(), root, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes a;
            if (XFetchName(desktop.display(), children[i], &name) && name &&
                std::string(name) == title &&
                XGetWindowAttributes(desktop.display(), children[i], &a) &&
                a.map_state == IsViewable)
                found = children[i];
            if (name) XFree(name);
        }
        if (children) XFree(children);
    }
    return found;
}

// The window the peer draws its frames in.
Window findWindow(Desktop& desktop, const Peer& peer, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        if (Window top = topLevelTitled(desktop, peer.title)) {
            Window view = peer.childView ? desktop.viewWindow(top) : top;
            if (view) return view;
        }
        e2e::sleepMilliseconds(1);
    }
    return 0;
}

// The end of a start-up run, its first frame seen now: the seconds since the spawn, then a second
// more of running before the program is stopped and its peak memory in KiB read.
void finishRun(Program& program, Clock::time_point start, double* seconds, double* peakKiB) {
    *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    e2e::sleepMilliseconds(1000);
    kill(program.pid(), SIGTERM);
    program.waitForExit(5000);
    *peakKiB = double(program.peakResidentKiB());
}

// Seconds from the spawn to the first frame with something drawn; the peak memory in KiB.
bool startOnce(Desktop& desktop, const Peer& peer, double* seconds, double* peakKiB) {
    auto start = Clock::now();
    Program program(peer.environment, peer.arguments, peer.binary);
    auto deadline = start + std::chrono::seconds(10);
    Window window = findWindow(desktop, peer, deadline);
    if (!window) return false;
    while (Clock::now() < deadline) {
        e2e::Screenshot s = desktop.screenshot(window);
        if (s.width > 0 && s.inkIn(0, 0, s.width, s.height) > 0.001) break;
    }
    finishRun(program, start, seconds, peakKiB);
    return true;
}

// The same on sway: seconds from the spawn until the middle of the output shows a frame (neither
// sway's background nor the toolkit's window grey nor black), and the peak memory.
bool startOnceOnSway(const e2e::Compositor& sway, const Peer& peer, double* seconds,
                     double* peakKiB) {
    std::vector<std::string> environment = sway.clientEnvironment();
    environment.insert(environment.end(), peer.environment.begin(), peer.environment.end());
    auto start = Clock::now();
    Program program(environment, peer.arguments, peer.binary);
    auto deadline = start + std::chrono::seconds(10);
    auto differs = [](e2e::Screenshot::Pixel p, int r, int g, int b) {
        return std::abs(p.r - r) + std::abs(p.g - g) + std::abs(p.b - b) > 30;
    };
    bool drawn = false;
    while (!drawn && Clock::now() < deadline) {
        e2e::Screenshot s;
        if (!sway.screenshot(&s, "", "636,508 8x8")) continue;
        e2e::Screenshot::Pixel p = s.at(4, 4);
        drawn =
            differs(p, 0x33, 0x66, 0x99) && differs(p, 0xef, 0xef, 0xef) && p.r + p.g + p.b > 60;
    }
    if (!drawn) return false;
    finishRun(program, start, seconds, peakKiB);
    return true;
}

// CPU seconds per frame presented over a few seconds of drawing.
double cpuPerFrame(Desktop& desktop, const Peer& peer, double* framesPerSecond) {
    Program program({}, peer.arguments, peer.binary);
    Window window = findWindow(desktop, peer, Clock::now() + std::chrono::seconds(10));
    if (!window) return -1;
    int eventBase = 0, errorBase = 0;
    XDamageQueryExtension(desktop.display(), &eventBase, &errorBase);
    Damage damage = XDamageCreate(desktop.display(), window, XDamageReportRawRectangles);
    e2e::sleepMilliseconds(1000);  // past start-up
    XSync(desktop.display(), False);
    while (XPending(desktop.display())) {
        XEvent e;
        XNextEvent(desktop.display(), &e);
    }
    double cpu0 = program.cpuSeconds();
    auto t0 = Clock::now();
    long frames = 0;
    while (Clock::now() - t0 < std::chrono::seconds(5)) {
        while (XPending(desktop.display())) {
            XEvent e;
            XNextEvent(desktop.display(), &e);
            // One presented frame puts its whole image: count the reports that cover the window.
            if (e.type == eventBase + XDamageNotify) {
                auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
                if (d->area.width >= d->geometry.width && d->area.height >= d->geometry.height / 2)
                    ++frames;
            }
        }
        e2e::sleepMilliseconds(1);
    }
    double cpu = program.cpuSeconds() - cpu0;
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    // The damage object goes with its window.
    (void)damage;
    kill(program.pid(), SIGTERM);
    program.waitForExit(5000);
    *framesPerSecond = frames / elapsed;
    return frames ? cpu / frames : -1;
}

// The minimum, median and maximum of a figure's runs as RESULT lines.
void report(const char* figure, const char* name, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return;
    std::printf("RESULT %s_%s_min %.4f\nRESULT %s_%s_median %.4f\nRESULT %s_%s_max %.4f\n", figure,
                name, v.front(), figure, name, median(v), figure, name, v.back());
}

// Idle, the three side by side over the same spans: Orbitra with the spin switched off and past
// its first message's ten seconds, the menu-bar peer drawing one frame and then no timer at all
// (the floor), and a bare 60 Hz timerfd loop; the CPU share of the threads alive at each span's
// end and the wake-ups a second of the main thread, over three spans of ten seconds.
void measureIdle(Desktop& desktop) {
    Program orbitra;
    Program still({}, {"--still"}, MENUBAR_PEER);
    Program loop({}, {}, TIMERFD_LOOP);
    Window top = desktop.waitForWindow(10000, orbitra.pid());
    int x, y, w, h;
    desktop.originOf(desktop.viewWindow(top), &x, &y, &w, &h);
    desktop.moveTo(x + w / 2, y + h / 2);
    e2e::sleepMilliseconds(300);
    desktop.tap("a", {"Control_L"});
    e2e::sleepMilliseconds(11000);
    Program* programs[] = {&orbitra, &still, &loop};
    const char* names[] = {"orbitra", "still_peer", "timerfd_loop"};
    std::vector<double> percents[3], rates[3];
    for (int span = 0; span < 3; ++span) {
        std::map<pid_t, double> cpu0[3];
        double woken0[3];
        for (int p = 0; p < 3; ++p)
            cpu0[p] = programs[p]->cpuSecondsByThread(), woken0[p] = programs[p]->wakeUps();
        auto t0 = Clock::now();
        e2e::sleepMilliseconds(10000);
        double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        for (int p = 0; p < 3; ++p) {
            // Over the threads alive at the end: one that ended in the span takes its time along.
            double cpu = 0.0;
            for (const auto& [thread, used] : programs[p]->cpuSecondsByThread())
                cpu += used - (cpu0[p].count(thread) ? cpu0[p][thread] : 0.0);
            percents[p].push_back(cpu / seconds * 100.0);
            rates[p].push_back((programs[p]->wakeUps() - woken0[p]) / seconds);
        }
    }
    for (int p = 0; p < 3; ++p) {
        report("idle_cpu_percent", names[p], percents[p]);
        report("idle_wakeups_per_s", names[p], rates[p]);
        kill(programs[p]->pid(), SIGTERM);
        programs[p]->waitForExit(5000);
    }
}

// Seconds from each pointer motion of a left drag, sent through XTest, to the X server's report
// of the frame that shows it (damage over the whole view), one motion at a time with a pause
// between them. Orbitra first has its spin switched off and its first message faded, so that
// only the motions draw.
std::vector<double> dragLatencies(Desktop& desktop, const Peer& peer, bool orbitra, int motions) {
    Program program(peer.environment, peer.arguments, peer.binary);
    Display* display = desktop.display();
    Window view = findWindow(desktop, peer, Clock::now() + std::chrono::seconds(10));
    std::vector<double> latencies;
    if (!view) return latencies;
    int x, y, w, h;
    desktop.originOf(view, &x, &y, &w, &h);
    desktop.moveTo(x + w / 4, y + h / 2);
    e2e::sleepMilliseconds(500);
    if (orbitra) {
        desktop.tap("a", {"Control_L"});
        e2e::sleepMilliseconds(11000);
    }
    int eventBase = 0, errorBase = 0;
    XDamageQueryExtension(display, &eventBase, &errorBase);
    Damage damage = XDamageCreate(display, view, XDamageReportRawRectangles);
    auto drain = [display] {
        XSync(display, False);
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
        }
    };
    desktop.button(1, true);
    e2e::sleepMilliseconds(200);
    drain();
    for (int i = 0; i < motions; ++i) {
        auto sent = Clock::now();
        desktop.moveTo(x + w / 4 + (i % 40) * 4, y + h / 2 + (i % 7));
        bool shown = false;
        while (!shown && Clock::now() - sent < std::chrono::milliseconds(500)) {
            while (!shown && XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
                if (e.type == eventBase + XDamageNotify && d->area.width >= d->geometry.width &&
                    d->area.height >= d->geometry.height / 2) {
                    latencies.push_back(std::chrono::duration<double>(Clock::now() - sent).count());
                    shown = true;
                }
            }
            if (!shown) {
                pollfd connection{ConnectionNumber(display), POLLIN, 0};
                poll(&connection, 1, 1);
            }
        }
        e2e::sleepMilliseconds(25);  // past the frame, so that each motion has a frame of its own
        drain();
    }
    desktop.button(1, false);
    XDamageDestroy(display, damage);
    kill(program.pid(), SIGTERM);
    program.waitForExit(5000);
    return latencies;
}

// A drag's latency, Orbitra beside the motion peer (the menu-bar peer drawing on each motion) in
// alternating rounds of 200 motions, 600 each; and Orbitra once more with Qt's delay of an update
// request set to 0, what drawing at once would gain.
void measureDragLatency(Desktop& desktop) {
    const Peer peers[] = {
        {"orbitra", {}, ORBITRA_BINARY, "Orbitra", true},
        {"motion_peer", {"--still"}, MENUBAR_PEER, "menubar-peer", true},
        {"orbitra_at_once", {}, ORBITRA_BINARY, "Orbitra", true, {"QT_QPA_UPDATE_IDLE_TIME=0"}},
    };
    std::vector<double> latencies[3];
    for (int round = 0; round < 3; ++round)
        for (int p = 0; p < 3; ++p) {
            std::vector<double> got = dragLatencies(
                desktop, peers[p], std::string(peers[p].binary) == ORBITRA_BINARY, 200);
            for (double& s : got)
                latencies[p].push_back(s * 1e3);
        }
    for (int p = 0; p < 3; ++p) {
        std::vector<double> v = latencies[p];
        std::sort(v.begin(), v.end());
        if (v.empty()) continue;
        report("drag_latency_ms", peers[p].name, v);
        std::printf("RESULT drag_latency_ms_%s_p99 %.4f\nRESULT drag_latency_ms_%s_count %zu\n",
                    peers[p].name, v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))],
                    peers[p].name, v.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Windows of ended runs may be gone before their last requests are read: not an error here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    // A second argument measures one group of rows alone: the start-up rows on "x11" or "sway",
    // the "idle" ones or the "drag" latency.
    std::string only = argc > 2 ? argv[2] : "";
    Desktop desktop;
    if (!desktop.ok()) {
        std::fprintf(stderr, "process_bench: no X display\n");
        return 1;
    }
    if (only == "idle") {
        measureIdle(desktop);
        return 0;
    }
    if (only == "drag") {
        measureDragLatency(desktop);
        return 0;
    }
    Peer orbitra{"orbitra", {}, ORBITRA_BINARY, "Orbitra", true};
    Peer gears{"glxgears", {"-geometry", "640x480"}, "glxgears", "glxgears", false};
    const Peer peers[] = {
        orbitra,
        {"menubar_peer", {}, MENUBAR_PEER, "menubar-peer", true},
        {"drawing_peer", {"--draw"}, MENUBAR_PEER, "menubar-peer", true},
        {"glwindow_peer", {}, GLWINDOW_PEER, "glwindow-peer", false},
        gears,
    };

    // Start-up and memory, the runs of the five alternating.
    std::vector<std::vector<double>> starts(std::size(peers)), peaks(std::size(peers));
    for (int i = 0; i < runs && only != "sway"; ++i)
        for (size_t p = 0; p < std::size(peers); ++p) {
            double seconds, kib;
            if (startOnce(desktop, peers[p], &seconds, &kib))
                starts[p].push_back(seconds), peaks[p].push_back(kib);
        }
    for (size_t p = 0; p < std::size(peers); ++p) {
        report("startup_s", peers[p].name, starts[p]);
        report("peak_rss_kib", peers[p].name, peaks[p]);
    }
    // With the shader cache disabled, as on the first run after an install: Orbitra and the
    // drawing peer alternating.
    const std::vector<std::string> cold = {"MESA_SHADER_CACHE_DISABLE=true"};
    const Peer coldPeers[] = {
        {"orbitra", {}, ORBITRA_BINARY, "Orbitra", true, cold},
        {"drawing_peer", {"--draw"}, MENUBAR_PEER, "menubar-peer", true, cold}};
    std::vector<std::vector<double>> coldStarts(2);
    for (int i = 0; i < runs && only != "sway"; ++i)
        for (size_t p = 0; p < 2; ++p) {
            double seconds, kib;
            if (startOnce(desktop, coldPeers[p], &seconds, &kib)) coldStarts[p].push_back(seconds);
        }
    for (size_t p = 0; p < 2; ++p)
        report("cold_startup_s", coldPeers[p].name, coldStarts[p]);
    if (only == "x11") return 0;

    // On Wayland (sway, headless, software rendering), where Orbitra's view is a subsurface of
    // the main window's surface: Orbitra and the menu-bar peer, clearing and drawing, alternating.
    {
        e2e::Compositor sway(e2e::Compositor::Kind::Sway);
        if (!sway.error().empty()) {
            std::fprintf(stderr, "process_bench: no sway: %s\n", sway.error().c_str());
        } else {
            const Peer* onSway[] = {&peers[0], &peers[1], &peers[2]};
            std::vector<std::vector<double>> waylandStarts(3), waylandPeaks(3);
            for (int i = 0; i < runs; ++i)
                for (size_t p = 0; p < 3; ++p) {
                    double seconds, kib;
                    if (startOnceOnSway(sway, *onSway[p], &seconds, &kib))
                        waylandStarts[p].push_back(seconds), waylandPeaks[p].push_back(kib);
                }
            for (size_t p = 0; p < 3; ++p) {
                report("sway_startup_s", onSway[p]->name, waylandStarts[p]);
                report("sway_peak_rss_kib", onSway[p]->name, waylandPeaks[p]);
            }
            std::vector<std::vector<double>> waylandColdStarts(2);
            for (int i = 0; i < runs; ++i)
                for (size_t p = 0; p < 2; ++p) {
                    double seconds, kib;
                    if (startOnceOnSway(sway, coldPeers[p], &seconds, &kib))
                        waylandColdStarts[p].push_back(seconds);
                }
            for (size_t p = 0; p < 2; ++p)
                report("sway_cold_startup_s", coldPeers[p].name, waylandColdStarts[p]);
        }
    }
    if (only == "sway") return 0;

    std::vector<double> cpuO, cpuG, fpsO, fpsG;
    for (int i = 0; i < 3; ++i) {
        double fps;
        double c = cpuPerFrame(desktop, orbitra, &fps);
        if (c > 0) cpuO.push_back(c), fpsO.push_back(fps);
        c = cpuPerFrame(desktop, gears, &fps);
        if (c > 0) cpuG.push_back(c), fpsG.push_back(fps);
    }
    auto milliseconds = [](std::vector<double> v) {
        for (double& x : v)
            x *= 1e3;
        return v;
    };
    report("cpu_per_frame_ms", "orbitra", milliseconds(cpuO));
    report("cpu_per_frame_ms", "glxgears", milliseconds(cpuG));
    std::printf("RESULT fps_orbitra %.1f\nRESULT fps_glxgears %.1f\n", median(fpsO), median(fpsG));

    measureIdle(desktop);
    measureDragLatency(desktop);
    return 0;
}
