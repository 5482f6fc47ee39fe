// The first frame at the size asked on the command line: started with -qwindowgeometry or
// -geometry (kept within the screen), the main window and the view are mapped at that size and
// never resized after, so that the first frame drawn has it. Watched from the X server, on a
// display of the test's own with no window manager: every window the program makes, from its
// creation on.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/ProgramDriver.h"

namespace {

struct AskedSize {
    const char* name;
    std::vector<std::string> arguments;
    int width, height;  // of the main window, as the screen bounds it
};

// One window's life as the X server reported it: its size when it was first mapped, and every
// size it was given after that.
struct WindowLife {
    bool mapped = false;
    int mappedWidth = 0, mappedHeight = 0;
    int width = 0, height = 0;
    std::vector<std::string> resizesAfterMapping;
};

class AskedSizeStart : public ::testing::TestWithParam<AskedSize> {};

TEST_P(AskedSizeStart, FirstFrameIsAtThatSizeWithNoResizeAfterTheFirstShow) {
    const AskedSize& asked = GetParam();
    e2e::Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    Display* d = desktop.display();
    // A window watched may be gone before its request reaches the server.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
    e2e::Program program({}, asked.arguments);
    std::map<Window, WindowLife> lives;
    auto note = [&](Window w, int width, int height, bool viewable) {
        WindowLife& life = lives[w];
        if (life.mapped && (width != life.width || height != life.height))
            life.resizesAfterMapping.push_back(std::to_string(width) + " x " +
                                               std::to_string(height));
        life.width = width, life.height = height;
        if (viewable && !life.mapped)
            life.mapped = true, life.mappedWidth = width, life.mappedHeight = height;
    };
    // Each window of the program is watched as soon as it is known: its children too.
    auto watch = [&](Window w) {
        XSelectInput(d, w, StructureNotifyMask | SubstructureNotifyMask);
        Window r, parent, *children = nullptr;
        unsigned n = 0;
        XWindowAttributes a;
        if (XGetWindowAttributes(d, w, &a)) note(w, a.width, a.height, a.map_state == IsViewable);
        if (XQueryTree(d, w, &r, &parent, &children, &n)) {
            for (unsigned i = 0; i < n; ++i) {
                XSelectInput(d, children[i], StructureNotifyMask);
                if (XGetWindowAttributes(d, children[i], &a))
                    note(children[i], a.width, a.height, a.map_state == IsViewable);
            }
            if (children) XFree(children);
        }
    };
    Window top = 0, view = 0;
    bool settled = false;
    // Every millisecond, so that a window made is watched before it is shown; a guard of 15 s
    // against a hang.
    for (int ms = 0; ms < 15000; ++ms, e2e::sleepMilliseconds(1)) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == CreateNotify) {
                Window w = e.xcreatewindow.window;
                note(w, e.xcreatewindow.width, e.xcreatewindow.height, false);
                if (e.xcreatewindow.parent == root)
                    watch(w);
                else
                    XSelectInput(d, w, StructureNotifyMask);
            } else if (e.type == ConfigureNotify) {
                Window w = e.xconfigure.window;
                note(w, e.xconfigure.width, e.xconfigure.height, false);
            } else if (e.type == MapNotify) {
                Window w = e.xmap.window;
                XWindowAttributes a;
                if (XGetWindowAttributes(d, w, &a)) note(w, a.width, a.height, true);
            }
        }
        if (settled) break;
        if (!top) top = desktop.waitForWindow(1, program.pid());
        if (top && !view) view = desktop.viewWindow(top);
        // The main window and the view are shown: what the toolkit would still do to their size
        // (about a fifth of a second after the start) comes within the next second.
        if (view && lives[view].mapped) {
            settled = true;
            e2e::sleepMilliseconds(1000);
            XSync(d, False);
        }
    }
    ASSERT_NE(top, 0u) << "no window";
    ASSERT_NE(view, 0u) << "no view";
    const WindowLife& main = lives[top];
    const WindowLife& shown = lives[view];
    EXPECT_EQ(main.width, asked.width);
    EXPECT_EQ(main.height, asked.height);
    EXPECT_EQ(shown.width, asked.width);
    EXPECT_TRUE(main.mapped);
    EXPECT_EQ(main.mappedWidth, asked.width);
    EXPECT_EQ(main.mappedHeight, asked.height);
    EXPECT_TRUE(main.resizesAfterMapping.empty())
        << "the main window was resized after it was shown, to " << main.resizesAfterMapping[0];
    EXPECT_EQ(shown.mappedWidth, asked.width);
    EXPECT_EQ(shown.mappedHeight, shown.height);
    EXPECT_TRUE(shown.resizesAfterMapping.empty())
        << "the view was mapped at " << shown.mappedWidth << " x " << shown.mappedHeight
        << " and resized after, to " << shown.resizesAfterMapping[0];
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForExit(10000), 0);
}

// The screen is 1280 x 1024 (scripts/with-xvfb).
INSTANTIATE_TEST_SUITE_P(
    Asked, AskedSizeStart,
    ::testing::Values(AskedSize{"qwindowgeometry", {"-qwindowgeometry", "1000x700"}, 1000, 700},
                      AskedSize{"geometry_with_a_place", {"-geometry", "900x650+20+30"}, 900, 650},
                      AskedSize{
                          "larger_than_the_screen", {"-qwindowgeometry", "2000x1500"}, 1280, 1024}),
    [](const ::testing::TestParamInfo<AskedSize>& info) { return std::string(info.param.name); });

}  // namespace
