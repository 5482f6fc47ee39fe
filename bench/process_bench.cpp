// Whole-process figures, Orbitra side by side with its peers on the same virtual display, runs
// alternating: the time from exec to the first presented frame and the peak resident memory
// (minimum, median and maximum of the runs) beside the cheapest Qt program of Orbitra's shape
// (a menu bar over a child OpenGL window; clearing, and drawing a primitive of each of Orbitra's
// kinds), a bare QOpenGLWindow and glxgears, with a warm shader cache and (beside the drawing peer)
// with none; the CPU time per presented frame while spinning (frames counted through the X
// server's damage reports) at the same window size; CPU and wake-ups while idle beside a Qt window
// with no timer and a bare 60 Hz timer loop; a drag's latency on X11 and on sway beside a Qt
// program that draws on each motion. Prints "RESULT name value" lines for bench/run.
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/Compositor.h"
#include "e2e/ProgramDriver.h"
#include "e2e/VirtualPointer.h"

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

// Whether a program's frame fills sway's output (of that size in the layout's coordinates, the
// program's window tiled over it) before the deadline: one picture of the output after another,
// each of a column from the middle of the output to its bottom, until the middle shows a frame
// (neither sway's background nor the toolkit's window grey nor black) and the bottom shows the
// view (neither the background nor the grey): a frame at a smaller size than the tiled one, in
// the top left corner, does not count.
bool waitForFrameOnSway(const e2e::Compositor& sway, Clock::time_point deadline, int width = 1280,
                        int height = 1024) {
    auto differs = [](e2e::Screenshot::Pixel p, int r, int g, int b) {
        return std::abs(p.r - r) + std::abs(p.g - g) + std::abs(p.b - b) > 30;
    };
    auto neither = [&differs](e2e::Screenshot::Pixel p) {
        return differs(p, 0x33, 0x66, 0x99) && differs(p, 0xef, 0xef, 0xef);
    };
    int x = width / 2 - 4, y = height / 2 - 4;
    std::string region =
        std::to_string(x) + "," + std::to_string(y) + " 1x" + std::to_string(height - 2 - y);
    while (Clock::now() < deadline) {
        e2e::Screenshot s;
        if (!sway.screenshot(&s, "", region) || s.height < 2) continue;
        e2e::Screenshot::Pixel middle = s.at(0, 0), bottom = s.at(0, s.height - 1);
        if (neither(middle) && middle.r + middle.g + middle.b > 60 && neither(bottom)) return true;
    }
    return false;
}

// The same on sway: seconds from the spawn until the middle of the output shows a frame (neither
// sway's background nor the toolkit's window grey nor black), and the peak memory.
bool startOnceOnSway(const e2e::Compositor& sway, const Peer& peer, double* seconds,
                     double* peakKiB, int width = 1280, int height = 1024) {
    std::vector<std::string> environment = sway.clientEnvironment();
    environment.insert(environment.end(), peer.environment.begin(), peer.environment.end());
    auto start = Clock::now();
    Program program(environment, peer.arguments, peer.binary);
    if (!waitForFrameOnSway(sway, start + std::chrono::seconds(10), width, height)) return false;
    finishRun(program, start, seconds, peakKiB);
    return true;
}

// CPU seconds per frame presented over a few seconds of drawing.
double cpuPerFrame(Desktop& desktop, const Peer& peer, double* framesPerSecond, int seconds = 5) {
    Program program(peer.environment, peer.arguments, peer.binary);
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
    while (Clock::now() - t0 < std::chrono::seconds(seconds)) {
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

// Latencies as RESULT lines: minimum, median and maximum, the 99th percentile and the count.
void reportLatencies(const char* figure, const char* name, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return;
    report(figure, name, v);
    std::printf("RESULT %s_%s_p99 %.4f\nRESULT %s_%s_count %zu\n", figure, name,
                v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))], figure, name, v.size());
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
        // Never where the pointer already is: XTest sends no event for a motion that does not move.
        desktop.moveTo(x + w / 4 + (i % 40 + 1) * 4, y + h / 2 + (i % 7));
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
    for (int p = 0; p < 3; ++p)
        reportLatencies("drag_latency_ms", peers[p].name, latencies[p]);
}

// libwayland's debug log stamps each message with the wall clock in microseconds, kept in 32
// bits: the same clock read the same way, so that the two subtract (modulo 2^32).
uint32_t wallMicroseconds() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return uint32_t(uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u);
}

double millisecondsBetween(uint32_t from, uint32_t to) {
    return int32_t(to - from) / 1000.0;
}

// One line of a WAYLAND_DEBUG=client log: "[1234567.890]  -> wl_surface@24.commit()" for a
// request the program sent, the same without the arrow for an event it dispatched.
struct WaylandMessage {
    uint32_t microseconds;
    bool sent;
    std::string object;  // "wl_surface@24"
    std::string name;    // "commit"
    std::string arguments;
};

std::vector<WaylandMessage> parseWaylandLog(const std::string& log) {
    std::vector<WaylandMessage> messages;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        size_t close = line.find("] ");
        if (line.empty() || line[0] != '[' || close == std::string::npos) continue;
        unsigned long whole = 0, fraction = 0;
        if (std::sscanf(line.c_str(), "[%lu.%lu]", &whole, &fraction) != 2) continue;
        size_t at = line.find_first_not_of(' ', close + 1);
        if (at == std::string::npos) continue;
        WaylandMessage m{uint32_t(whole * 1000 + fraction), line.compare(at, 3, "-> ") == 0, "", "",
                         ""};
        if (m.sent) at += 3;
        size_t dot = line.find('.', at), open = line.find('(', at);
        if (dot == std::string::npos || open == std::string::npos || open < dot) continue;
        m.object = line.substr(at, dot - at);
        m.name = line.substr(dot + 1, open - dot - 1);
        m.arguments = line.substr(open + 1, line.size() > open + 1 ? line.size() - open - 2 : 0);
        messages.push_back(std::move(m));
    }
    return messages;
}

// A drag's figures on Wayland, in milliseconds, from each motion sent: to the commit of the
// view's next frame; to the motion's dispatch in the program; and from that dispatch, how long
// the toolkit still had to wait for the compositor's frame callback of the last frame.
struct WaylandDragFigures {
    std::vector<double> latency, delivery, frameWait;
};

// The figures of each motion sent at those times, read from the program's log. The view is the
// surface made a subsurface (the OpenGL child under the menu bar); its frame is the first commit
// after an attach of a new buffer. A motion whose frame did not come before the next motion
// counts with the time to that next motion, a bound below its latency.
// The view's surfaces in a protocol log: those the program made subsurfaces of (one for each
// time the view's window was made).
std::vector<std::string> viewSurfaces(const std::vector<WaylandMessage>& log) {
    std::vector<std::string> views;
    static const std::regex subsurface(R"(wl_subsurface@\d+, (wl_surface@\d+), )");
    for (const WaylandMessage& m : log) {
        std::smatch match;
        if (m.sent && m.name == "get_subsurface" &&
            std::regex_search(m.arguments, match, subsurface))
            views.push_back(match[1]);
    }
    return views;
}

void analyseWaylandLog(const std::vector<WaylandMessage>& log, const std::vector<uint32_t>& sent,
                       WaylandDragFigures* figures) {
    std::vector<std::string> views = viewSurfaces(log);
    auto isView = [&views](const std::string& object) {
        return std::find(views.begin(), views.end(), object) != views.end();
    };
    // The view's frame callbacks: when each was asked for and when it was done.
    struct Callback {
        uint32_t asked, done;
        bool answered;
    };
    std::vector<Callback> callbacks;
    std::map<std::string, size_t> pending;
    for (const WaylandMessage& m : log) {
        if (m.sent && m.name == "frame" && isView(m.object)) {
            size_t id = m.arguments.find("wl_callback@");
            if (id == std::string::npos) continue;
            pending[m.arguments.substr(id)] = callbacks.size();
            callbacks.push_back({m.microseconds, 0, false});
        } else if (!m.sent && m.name == "done" && pending.count(m.object)) {
            Callback& callback = callbacks[pending[m.object]];
            callback.done = m.microseconds;
            callback.answered = true;
            pending.erase(m.object);
        }
    }
    auto after = [](uint32_t t, uint32_t since) { return int32_t(t - since) >= 0; };
    size_t first = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        bool last = i + 1 == sent.size();
        while (first < log.size() && !after(log[first].microseconds, sent[i]))
            ++first;
        bool received = false, shown = false;
        std::vector<std::string> attached;
        for (size_t k = first; k < log.size() && !shown; ++k) {
            const WaylandMessage& m = log[k];
            if (!last && after(m.microseconds, sent[i + 1])) break;
            if (!received && !m.sent && m.name == "motion" &&
                m.object.rfind("wl_pointer@", 0) == 0) {
                received = true;
                figures->delivery.push_back(millisecondsBetween(sent[i], m.microseconds));
                // The last frame asked for before the motion, and whether it was still awaited.
                for (size_t c = callbacks.size(); c-- > 0;)
                    if (!after(callbacks[c].asked, m.microseconds)) {
                        if (callbacks[c].answered)
                            figures->frameWait.push_back(std::max(
                                0.0, millisecondsBetween(m.microseconds, callbacks[c].done)));
                        break;
                    }
            } else if (m.sent && m.name == "attach" && isView(m.object)) {
                attached.push_back(m.object);
            } else if (m.sent && m.name == "commit" &&
                       std::find(attached.begin(), attached.end(), m.object) != attached.end()) {
                figures->latency.push_back(millisecondsBetween(sent[i], m.microseconds));
                shown = true;
            }
        }
        if (!shown && !last) figures->latency.push_back(millisecondsBetween(sent[i], sent[i + 1]));
    }
}

// A left drag of the virtual pointer on sway, one motion every 40 ms, the program's protocol log
// kept; Orbitra first has its spin switched off and its first message faded, so that only the
// motions draw.
void swayDrag(const e2e::Compositor& sway, e2e::VirtualPointer& pointer, const Peer& peer,
              bool orbitra, int motions, WaylandDragFigures* figures) {
    std::vector<std::string> environment = sway.clientEnvironment();
    environment.insert(environment.end(), peer.environment.begin(), peer.environment.end());
    environment.push_back("WAYLAND_DEBUG=client");
    Program program(environment, peer.arguments, peer.binary);
    const int width = 1280, height = 1024;  // sway's layout; the window fills it
    const int x = width / 4, y = height / 2;
    std::vector<uint32_t> sent;
    if (waitForFrameOnSway(sway, Clock::now() + std::chrono::seconds(10))) {
        pointer.moveTo(x, y, width, height);
        e2e::sleepMilliseconds(500);
        if (orbitra) {
            sway.type({"-M", "ctrl", "a", "-m", "ctrl"});
            e2e::sleepMilliseconds(11000);
        }
        pointer.button(e2e::VirtualPointer::kLeft, true);
        e2e::sleepMilliseconds(200);
        for (int i = 0; i < motions; ++i) {
            auto start = Clock::now();
            sent.push_back(wallMicroseconds());
            pointer.moveTo(x + (i % 40 + 1) * 4, y + (i % 7), width, height);
            std::this_thread::sleep_until(start + std::chrono::milliseconds(40));
        }
        pointer.button(e2e::VirtualPointer::kLeft, false);
    }
    kill(program.pid(), SIGTERM);
    program.waitForExit(5000);
    analyseWaylandLog(parseWaylandLog(program.errorOutput()), sent, figures);
}

// A drag's latency on sway, Orbitra beside the motion peer in alternating rounds of 200 motions,
// 600 each: the time to the program's commit of the frame that shows the motion (what the
// compositor then shows at its next output frame), the motion's way to the program and the
// program's wait for a frame callback.
void measureSwayDragLatency(const e2e::Compositor& sway) {
    e2e::VirtualPointer pointer(sway.socketPath());
    if (!pointer.error().empty()) {
        std::fprintf(stderr, "process_bench: no pointer on sway: %s\n", pointer.error().c_str());
        return;
    }
    const Peer peers[] = {
        {"orbitra", {}, ORBITRA_BINARY, "Orbitra", true},
        {"motion_peer", {"--still"}, MENUBAR_PEER, "menubar-peer", true},
    };
    WaylandDragFigures figures[2];
    for (int round = 0; round < 3; ++round)
        for (int p = 0; p < 2; ++p)
            swayDrag(sway, pointer, peers[p], p == 0, 200, &figures[p]);
    for (int p = 0; p < 2; ++p) {
        reportLatencies("sway_drag_latency_ms", peers[p].name, figures[p].latency);
        reportLatencies("sway_drag_delivery_ms", peers[p].name, figures[p].delivery);
        reportLatencies("sway_drag_frame_wait_ms", peers[p].name, figures[p].frameWait);
    }
}

// The window sizes of the rows across sizes, each on a screen (X11) or an output (sway) of its
// own size; on sway the largest at scale 2, as a display of that size is used.
struct WindowSize {
    int width, height;
    const char* name;  // "640x480", in the RESULT lines too
    int swayScale;
};
const WindowSize kSizes[] = {{640, 480, "640x480", 1},
                             {1280, 1024, "1280x1024", 1},
                             {1920, 1080, "1920x1080", 1},
                             {3840, 2160, "3840x2160", 2}};

// Whether the rows across sizes measure this size: all of them, or those PROCESS_BENCH_SIZES
// names ("640x480 1280x1024").
bool sizeMeasured(const WindowSize& size) {
    const char* only = std::getenv("PROCESS_BENCH_SIZES");
    if (!only || !*only) return true;
    std::istringstream names(only);
    for (std::string name; names >> name;)
        if (name == size.name) return true;
    return false;
}

std::string withSize(const char* figure, const WindowSize& size) {
    return std::string(figure) + "_" + size.name;
}

// Other builds or settings of Orbitra measured beside it in the rows across sizes, from
// PROCESS_BENCH_ORBITRAS: entries "name=binary;VAR=value;..." separated by spaces (an earlier
// build, or a workaround switched off), each reported as orbitra_NAME, alternating with the rest.
std::vector<Peer> otherOrbitras(const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment) {
    std::vector<Peer> others;
    static std::deque<std::string> names;  // the RESULT names, for as long as the process runs
    const char* list = std::getenv("PROCESS_BENCH_ORBITRAS");
    std::istringstream entries(list ? list : "");
    std::string entry;
    while (entries >> entry) {
        size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        std::vector<std::string> parts;
        std::istringstream fields(entry.substr(equals + 1));
        for (std::string field; std::getline(fields, field, ';');)
            parts.push_back(field);
        if (parts.empty()) continue;
        std::vector<std::string> settings = environment;
        settings.insert(settings.end(), parts.begin() + 1, parts.end());
        names.push_back("orbitra_" + entry.substr(0, equals));
        others.push_back({names.back().c_str(), arguments, parts[0], "Orbitra", true, settings});
    }
    return others;
}

// Seconds from the spawn to the first frame at full size on X11: the main window at the size
// asked, the view filling it below the menu bar, and the middle of the view showing a frame
// (neither black nor the toolkit's grey; the program's area there is one or the other before its
// view's first frame); the peak memory in KiB.
bool startFullSize(Desktop& desktop, const Peer& peer, const WindowSize& size, double* seconds,
                   double* peakKiB) {
    auto start = Clock::now();
    Program program(peer.environment, peer.arguments, peer.binary);
    auto deadline = start + std::chrono::seconds(15);
    Display* display = desktop.display();
    while (Clock::now() < deadline) {
        Window top = topLevelTitled(desktop, peer.title);
        Window view = top ? desktop.viewWindow(top) : 0;
        XWindowAttributes t, v;
        if (view && XGetWindowAttributes(display, top, &t) &&
            XGetWindowAttributes(display, view, &v) && t.width == size.width &&
            t.height == size.height && v.width == size.width && v.y + v.height == size.height) {
            XImage* image = XGetImage(display, view, v.width / 2 - 4, v.height / 2 - 4, 8, 8,
                                      AllPlanes, ZPixmap);
            if (image) {
                unsigned long p = XGetPixel(image, 4, 4);
                XDestroyImage(image);
                int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
                bool grey = std::abs(r - 0xef) + std::abs(g - 0xef) + std::abs(b - 0xef) < 30;
                if (r + g + b > 60 && !grey) {
                    finishRun(program, start, seconds, peakKiB);
                    return true;
                }
            }
        }
        e2e::sleepMilliseconds(1);
    }
    kill(program.pid(), SIGTERM);
    program.waitForExit(5000);
    return false;
}

// Across sizes on X11, each on an X server whose screen has the size (the window fills it, no
// window manager): Orbitra asked for the size with -qwindowgeometry beside the drawing peer
// resized to it before it shows, alternating: exec to the first full-size frame and the peak
// memory; then (unless only the start-up is asked for) the CPU per spinning frame, Orbitra's spin
// beside the drawing peer's frames.
void measureSizesOnX11(int runs, bool startUpOnly = false) {
    for (const WindowSize& size : kSizes) {
        if (!sizeMeasured(size)) continue;
        e2e::XServer server(size.name);
        if (!server.error().empty()) {
            std::fprintf(stderr, "process_bench: %s\n", server.error().c_str());
            continue;
        }
        Desktop desktop(server.display().c_str());
        if (!desktop.ok()) continue;
        std::vector<std::string> environment = server.clientEnvironment();
        std::vector<Peer> peers = {{"orbitra",
                                    {"-qwindowgeometry", size.name},
                                    ORBITRA_BINARY,
                                    "Orbitra",
                                    true,
                                    environment},
                                   {"drawing_peer",
                                    {"--draw", "--size", size.name},
                                    MENUBAR_PEER,
                                    "menubar-peer",
                                    true,
                                    environment}};
        for (const Peer& other : otherOrbitras({"-qwindowgeometry", size.name}, environment))
            peers.push_back(other);
        const size_t n = peers.size();
        std::vector<std::vector<double>> starts(n), peaks(n), cpu(n), fps(n);
        for (int i = 0; i < runs; ++i)
            for (size_t p = 0; p < n; ++p) {
                double seconds, kib;
                if (startFullSize(desktop, peers[p], size, &seconds, &kib))
                    starts[p].push_back(seconds * 1e3), peaks[p].push_back(kib);
            }
        for (int i = 0; i < (startUpOnly ? 0 : 2); ++i)
            for (size_t p = 0; p < 2; ++p) {
                double rate;
                double c = cpuPerFrame(desktop, peers[p], &rate, 3);
                if (c > 0) cpu[p].push_back(c * 1e3), fps[p].push_back(rate);
            }
        for (size_t p = 0; p < n; ++p) {
            report(withSize("size_startup_ms", size).c_str(), peers[p].name, starts[p]);
            report(withSize("size_peak_rss_kib", size).c_str(), peers[p].name, peaks[p]);
            if (startUpOnly || p >= 2) continue;
            report(withSize("size_cpu_per_frame_ms", size).c_str(), peers[p].name, cpu[p]);
            std::printf("RESULT %s_%s %.1f\n", withSize("size_fps", size).c_str(), peers[p].name,
                        median(fps[p]));
        }
    }
}

// Across sizes on sway, its output set to each size: Orbitra beside the drawing peer,
// alternating, exec to the first full-size picture seen on the output and the peak memory.
void measureSizesOnSway(const e2e::Compositor& sway, int runs) {
    std::vector<Peer> peers = {{"orbitra", {}, ORBITRA_BINARY, "Orbitra", true},
                               {"drawing_peer", {"--draw"}, MENUBAR_PEER, "menubar-peer", true}};
    for (const Peer& other : otherOrbitras({}, {}))
        peers.push_back(other);
    const size_t n = peers.size();
    for (const WindowSize& size : kSizes) {
        if (!sizeMeasured(size)) continue;
        std::string mode = std::string("output HEADLESS-1 resolution ") + size.name + " scale " +
                           std::to_string(size.swayScale);
        if (!sway.swaymsg(mode)) continue;
        e2e::sleepMilliseconds(300);
        int width = size.width / size.swayScale, height = size.height / size.swayScale;
        std::vector<std::vector<double>> starts(n), peaks(n);
        for (int i = 0; i < runs; ++i)
            for (size_t p = 0; p < n; ++p) {
                double seconds, kib;
                if (startOnceOnSway(sway, peers[p], &seconds, &kib, width, height))
                    starts[p].push_back(seconds * 1e3), peaks[p].push_back(kib);
            }
        for (size_t p = 0; p < n; ++p) {
            report(withSize("size_sway_startup_ms", size).c_str(), peers[p].name, starts[p]);
            report(withSize("size_sway_peak_rss_kib", size).c_str(), peers[p].name, peaks[p]);
        }
    }
    sway.swaymsg("output HEADLESS-1 resolution 1280x1024 scale 1");
    e2e::sleepMilliseconds(300);
}

// A fast drag's figures: frames presented a second, CPU in percent of a core, and the latency
// from each motion to the first frame presented after it and to the refresh of a 60 Hz display
// that first shows that frame, in milliseconds.
struct FastDragFigures {
    std::vector<double> framesPerSecond, cpuPercent, latency, shownLatency;
};

constexpr int kFastMotions = 2000;  // two seconds at 1000 Hz
constexpr double kRefreshMs = 1000.0 / 60.0;

// The figures of one drag from the times (milliseconds from its start) of its motions and of the
// frames presented during it. A display shows a frame at its next refresh; its phase is unknown
// here (Xvfb has none, sway's frames are its own), so each motion counts once for each of 16
// phases spread over the refresh interval.
void addFastDrag(const std::vector<double>& sent, const std::vector<double>& frames, double cpu,
                 double seconds, FastDragFigures* f) {
    size_t next = 0;
    long counted = 0;
    for (double t : frames)
        if (t >= 0 && t <= seconds * 1e3) ++counted;
    for (double s : sent) {
        while (next < frames.size() && frames[next] < s)
            ++next;
        if (next == frames.size()) break;
        f->latency.push_back(frames[next] - s);
        for (int k = 0; k < 16; ++k) {
            double phase = k * kRefreshMs / 16;
            double shown = phase + std::ceil((frames[next] - phase) / kRefreshMs) * kRefreshMs;
            f->shownLatency.push_back(shown - s);
        }
    }
    f->framesPerSecond.push_back(counted / seconds);
    f->cpuPercent.push_back(cpu / seconds * 100.0);
}

// Where the fast drag's pointer is at motion i: back and forth over 400 pixels, never twice in
// a row at the same place.
int fastDragX(int i) {
    int along = i % 400;
    return (along < 200 ? along : 400 - along) * 2;
}

// A left drag at 1000 motions a second through XTest over the view, three rounds of two seconds
// in one run of the program; the frames are the X server's damage reports over the whole view.
// Orbitra first has its spin switched off and its first message faded, so that only the motions
// draw.
void fastDragOnX11(Desktop& desktop, const Peer& peer, bool orbitra, FastDragFigures* figures) {
    Program program(peer.environment, peer.arguments, peer.binary);
    Display* display = desktop.display();
    Window view = findWindow(desktop, peer, Clock::now() + std::chrono::seconds(15));
    if (!view) return;
    int x, y, w, h;
    desktop.originOf(view, &x, &y, &w, &h);
    x += w / 2 - 200, y += h / 2;
    desktop.moveTo(x, y);
    e2e::sleepMilliseconds(500);
    if (orbitra) {
        desktop.tap("a", {"Control_L"});
        e2e::sleepMilliseconds(11000);
    }
    int eventBase = 0, errorBase = 0;
    XDamageQueryExtension(display, &eventBase, &errorBase);
    Damage damage = XDamageCreate(display, view, XDamageReportRawRectangles);
    auto collect = [&](Clock::time_point t0, std::vector<double>* frames) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
            if (frames && e.type == eventBase + XDamageNotify &&
                d->area.width >= d->geometry.width && d->area.height >= d->geometry.height / 2)
                frames->push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    };
    for (int round = 0; round < 3; ++round) {
        desktop.button(1, true);
        e2e::sleepMilliseconds(300);
        XSync(display, False);
        collect(Clock::now(), nullptr);
        std::vector<double> sent, frames;
        double cpu0 = program.cpuSeconds();
        auto t0 = Clock::now();
        for (int i = 0; i < kFastMotions; ++i) {
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(1000 * i));
            sent.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            desktop.moveTo(x + fastDragX(i), y + i % 7);
            collect(t0, &frames);
        }
        double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        double cpu = program.cpuSeconds() - cpu0;
        // The frames of the last motions.
        auto end = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < end) {
            collect(t0, &frames);
            e2e::sleepMilliseconds(1);
        }
        desktop.button(1, false);
        addFastDrag(sent, frames, cpu, seconds, figures);
        e2e::sleepMilliseconds(300);
    }
    XDamageDestroy(display, damage);
    kill(program.pid(), SIGTERM);
    program.waitForExit(5000);
}

// The same on sway with the virtual pointer, the frames being the view's commits of a new
// buffer in the program's protocol log (the view is the surface made a subsurface).
void fastDragOnSway(const e2e::Compositor& sway, e2e::VirtualPointer& pointer, const Peer& peer,
                    bool orbitra, int width, int height, FastDragFigures* figures) {
    std::vector<std::string> environment = sway.clientEnvironment();
    environment.push_back("WAYLAND_DEBUG=client");
    Program program(environment, peer.arguments, peer.binary);
    if (!waitForFrameOnSway(sway, Clock::now() + std::chrono::seconds(15), width, height)) {
        kill(program.pid(), SIGTERM);
        program.waitForExit(5000);
        return;
    }
    const int x = width / 2 - 200, y = height / 2;
    pointer.moveTo(x, y, width, height);
    e2e::sleepMilliseconds(500);
    if (orbitra) {
        sway.type({"-M", "ctrl", "a", "-m", "ctrl"});
        e2e::sleepMilliseconds(11000);
    }
    struct Round {
        std::vector<uint32_t> sent;
        double cpu, seconds;
    };
    std::vector<Round> rounds;
    for (int r = 0; r < 3; ++r) {
        pointer.button(e2e::VirtualPointer::kLeft, true);
        e2e::sleepMilliseconds(300);
        Round round;
        double cpu0 = program.cpuSeconds();
        auto t0 = Clock::now();
        for (int i = 0; i < kFastMotions; ++i) {
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(1000 * i));
            round.sent.push_back(wallMicroseconds());
            pointer.moveTo(x + fastDragX(i), y + i % 7, width, height);
        }
        round.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        round.cpu = program.cpuSeconds() - cpu0;
        e2e::sleepMilliseconds(100);
        pointer.button(e2e::VirtualPointer::kLeft, false);
        rounds.push_back(std::move(round));
        e2e::sleepMilliseconds(300);
    }
    kill(program.pid(), SIGTERM);
    program.waitForExit(5000);
    std::vector<WaylandMessage> log = parseWaylandLog(program.errorOutput());
    std::vector<std::string> views = viewSurfaces(log);
    auto isView = [&views](const std::string& object) {
        return std::find(views.begin(), views.end(), object) != views.end();
    };
    std::vector<uint32_t> commits;
    std::set<std::string> attached;
    for (const WaylandMessage& m : log) {
        if (!m.sent || !isView(m.object)) continue;
        if (m.name == "attach") attached.insert(m.object);
        if (m.name == "commit" && attached.erase(m.object)) commits.push_back(m.microseconds);
    }
    for (const Round& round : rounds) {
        if (round.sent.empty()) continue;
        uint32_t t0 = round.sent.front();
        std::vector<double> sent, frames;
        for (uint32_t s : round.sent)
            sent.push_back(millisecondsBetween(t0, s));
        for (uint32_t c : commits) {
            double t = millisecondsBetween(t0, c);
            if (t >= -1000 && t <= round.seconds * 1e3 + 100) frames.push_back(t);
        }
        addFastDrag(sent, frames, round.cpu, round.seconds, figures);
    }
}

void reportFastDrag(const std::string& figure, const char* name, const FastDragFigures& f) {
    report((figure + "_fps").c_str(), name, f.framesPerSecond);
    std::printf("RESULT %s_fps_%s %.1f\n", figure.c_str(), name, median(f.framesPerSecond));
    report((figure + "_cpu_percent").c_str(), name, f.cpuPercent);
    reportLatencies((figure + "_latency_ms").c_str(), name, f.latency);
    reportLatencies((figure + "_shown_latency_ms").c_str(), name, f.shownLatency);
}

// A drag at 1000 Hz at 1280 x 1024 and 3840 x 2160, on X11 (a screen of that size) and on sway
// (an output of that size; the larger at scale 2): Orbitra beside the motion peer, one run of
// three rounds each.
void measureFastDrags() {
    const WindowSize* sizes[] = {&kSizes[1], &kSizes[3]};
    for (const WindowSize* size : sizes) {
        e2e::XServer server(size->name);
        if (!server.error().empty()) continue;
        Desktop desktop(server.display().c_str());
        if (!desktop.ok()) continue;
        std::vector<std::string> environment = server.clientEnvironment();
        const Peer peers[] = {{"orbitra",
                               {"-qwindowgeometry", size->name},
                               ORBITRA_BINARY,
                               "Orbitra",
                               true,
                               environment},
                              {"motion_peer",
                               {"--still", "--size", size->name},
                               MENUBAR_PEER,
                               "menubar-peer",
                               true,
                               environment}};
        for (int p = 0; p < 2; ++p) {
            FastDragFigures figures;
            fastDragOnX11(desktop, peers[p], p == 0, &figures);
            reportFastDrag(withSize("fast_drag", *size), peers[p].name, figures);
        }
    }
    e2e::Compositor sway(e2e::Compositor::Kind::Sway);
    if (!sway.error().empty()) return;
    e2e::VirtualPointer pointer(sway.socketPath());
    if (!pointer.error().empty()) return;
    const Peer peers[] = {{"orbitra", {}, ORBITRA_BINARY, "Orbitra", true},
                          {"motion_peer", {"--still"}, MENUBAR_PEER, "menubar-peer", true}};
    for (const WindowSize* size : sizes) {
        std::string mode = std::string("output HEADLESS-1 resolution ") + size->name + " scale " +
                           std::to_string(size->swayScale);
        if (!sway.swaymsg(mode)) continue;
        e2e::sleepMilliseconds(300);
        int width = size->width / size->swayScale, height = size->height / size->swayScale;
        for (int p = 0; p < 2; ++p) {
            FastDragFigures figures;
            fastDragOnSway(sway, pointer, peers[p], p == 0, width, height, &figures);
            reportFastDrag(withSize("sway_fast_drag", *size), peers[p].name, figures);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Windows of ended runs may be gone before their last requests are read: not an error here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    // A second argument measures one group of rows alone: the start-up rows on "x11" or "sway"
    // (with the drag's latency there), the "idle" ones, the "drag" latency on X11 or on sway
    // alone ("sway-drag"), the rows across window sizes ("sizes", each on an X server and a sway
    // output of its own; "sizes-startup" their start-up and memory alone, "x11-sizes-startup" and
    // "sway-sizes-startup" on one of the two), a drag at 1000 Hz ("fast-drag").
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
    if (only == "sizes") {
        measureSizesOnX11(runs);
        e2e::Compositor sway(e2e::Compositor::Kind::Sway);
        if (sway.error().empty()) measureSizesOnSway(sway, runs);
        return 0;
    }
    if (only == "sizes-startup" || only == "x11-sizes-startup" || only == "sway-sizes-startup") {
        if (only != "sway-sizes-startup") measureSizesOnX11(runs, true);
        if (only == "x11-sizes-startup") return 0;
        e2e::Compositor sway(e2e::Compositor::Kind::Sway);
        if (sway.error().empty()) measureSizesOnSway(sway, runs);
        return 0;
    }
    if (only == "fast-drag") {
        measureFastDrags();
        return 0;
    }
    if (only == "sway-drag") {
        e2e::Compositor sway(e2e::Compositor::Kind::Sway);
        if (!sway.error().empty()) {
            std::fprintf(stderr, "process_bench: no sway: %s\n", sway.error().c_str());
            return 1;
        }
        measureSwayDragLatency(sway);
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
            measureSwayDragLatency(sway);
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
