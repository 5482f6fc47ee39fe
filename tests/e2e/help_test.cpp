// The Help menu and the diagnostics of the built program, under a real window manager (openbox,
// which reparents, focuses and names itself as desktops do), driven with real keys: F1 shows the
// inputs in a window of its own, focused, one however often it is asked for, and Escape gives
// the keys back to the view; Help > About opens "About Orbitra"; Help > Copy Diagnostics puts on
// the clipboard exactly what `orbitra --diagnostics` prints, which names openbox with its version
// and the driver glxinfo names; without a display --diagnostics says so in one line.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

#include "e2e/Compositor.h"
#include "e2e/ProgramDriver.h"

namespace {

using e2e::Desktop;
using e2e::Program;
using e2e::Screenshot;
using e2e::waitFor;

std::vector<unsigned long> windowsProperty(Display* d, Window w, const char* name) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> windows;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data)
        windows.assign(reinterpret_cast<unsigned long*>(data),
                       reinterpret_cast<unsigned long*>(data) + count);
    if (data) XFree(data);
    return windows;
}

std::string titleOf(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data)
        title.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return title;
}

class UnderOpenbox : public testing::Test {
  protected:
    Desktop desktop;
    std::unique_ptr<Program> wm, program;
    Window top = 0, view = 0;
    int x = 0, y = 0, w = 0, h = 0;

    void SetUp() override {
        ASSERT_TRUE(desktop.ok()) << "no X display";
        // Windows come and go while their properties are read: a window that is gone is none.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Window root = DefaultRootWindow(desktop.display());
        // A window manager that was killed leaves its check behind.
        XDeleteProperty(desktop.display(), root,
                        XInternAtom(desktop.display(), "_NET_SUPPORTING_WM_CHECK", False));
        desktop.sync();
        wm = std::make_unique<Program>(std::vector<std::string>{},
                                       std::vector<std::string>{"--sm-disable"}, "openbox");
        ASSERT_TRUE(waitFor([&] {
            return !windowsProperty(desktop.display(), root, "_NET_SUPPORTING_WM_CHECK").empty();
        })) << "openbox did not start: "
            << wm->errorOutput();
        program = std::make_unique<Program>(std::vector<std::string>{"MESA_DEBUG=1"});
        ASSERT_TRUE(waitFor([&] { return (top = client("Orbitra")) != 0; }))
            << program->errorOutput();
        ASSERT_TRUE(waitFor([&] { return active() == top; })) << "openbox focuses the window";
        view = desktop.viewWindow(top);
        desktop.originOf(view, &x, &y, &w, &h);
        ASSERT_TRUE(e2e::waitUntilShortcutsWork(desktop, view, h));
    }
    // Opens a menu by its mnemonic (Alt+letter) and waits until it takes keys: a pop-up menu is
    // a window of its own that the window manager does not manage (override-redirect), and it
    // grabs the keyboard while open, which the window that had the focus (the view or one of
    // its ancestors) hears as a FocusOut of the grab's mode. Heard, not probed with a grab of the
    // test's own: one held for a moment as the menu opens makes the menu's grab fail for good.
    void openMenu(const char* letter) {
        Display* d = desktop.display();
        Window root = DefaultRootWindow(d), parent, *children = nullptr;
        unsigned count = 0;
        for (Window w = view; w != 0 && w != root; w = parent) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, w, &a))
                XSelectInput(d, w, a.your_event_mask | FocusChangeMask);
            if (!XQueryTree(d, w, &root, &parent, &children, &count)) break;
            if (children) XFree(children);
        }
        desktop.sync();
        XEvent e;
        while (XCheckMaskEvent(d, FocusChangeMask, &e)) {
        }
        desktop.tap(letter, {"Alt_L"});
        bool grabbed = false;
        ASSERT_TRUE(waitFor([&] {
            while (XCheckMaskEvent(d, FocusChangeMask, &e))
                if (e.type == FocusOut && e.xfocus.mode == NotifyGrab) grabbed = true;
            return grabbed && popups() > 0;
        })) << "no menu opened";
    }
    int popups() {
        Display* d = desktop.display();
        Window root = DefaultRootWindow(d), parent, *children = nullptr;
        unsigned count = 0;
        int shown = 0;
        if (XQueryTree(d, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, children[i], &a) && a.override_redirect &&
                    a.map_state == IsViewable)
                    ++shown;
            }
            if (children) XFree(children);
        }
        return shown;
    }
    void TearDown() override {
        if (program && top) {
            desktop.sendDeleteWindow(top);
            EXPECT_EQ(program->waitForExit(5000), 0);
        }
    }
    // The managed windows (openbox's client list) titled so.
    std::vector<Window> clients(const std::string& title) {
        std::vector<Window> found;
        Window root = DefaultRootWindow(desktop.display());
        for (unsigned long c : windowsProperty(desktop.display(), root, "_NET_CLIENT_LIST"))
            if (titleOf(desktop.display(), c) == title) found.push_back(c);
        return found;
    }
    Window client(const std::string& title) {
        std::vector<Window> found = clients(title);
        return found.size() == 1 ? found[0] : 0;
    }
    Window active() {
        auto a = windowsProperty(desktop.display(), DefaultRootWindow(desktop.display()),
                                 "_NET_ACTIVE_WINDOW");
        return a.empty() ? 0 : a[0];
    }
    // The upper third of the view, where the help line is centred, as one row of grey levels.
    std::vector<int> upperThird() {
        Screenshot s = desktop.screenshot(view);
        std::vector<int> grey;
        for (int yy = h / 3 - 10; yy < h / 3 + 30; ++yy)
            for (int xx = w / 2 - 120; xx < w / 2 + 120; ++xx) {
                Screenshot::Pixel p = s.at(xx, yy);
                grey.push_back(p.r + p.g + p.b);
            }
        return grey;
    }
};

TEST_F(UnderOpenbox, F1ShowsEveryInputInAWindowOfItsOwnAndEscapeGivesTheKeysBack) {
    const std::string title = "Keyboard and Mouse — Orbitra";
    desktop.tap("F1");
    Window controls = 0;
    ASSERT_TRUE(waitFor([&] { return (controls = client(title)) != 0; }));
    EXPECT_TRUE(waitFor([&] { return active() == controls; })) << "it has the keyboard";
    desktop.tap("F1");
    ASSERT_TRUE(waitFor([&] { return active() == controls; }));
    EXPECT_EQ(clients(title).size(), 1u) << "asked again, the same window";
    desktop.tap("Escape");
    EXPECT_TRUE(waitFor([&] { return clients(title).empty(); })) << "Escape closes it";
    EXPECT_TRUE(waitFor([&] { return active() == top; }));
    // The view has the keys again: with the spin stopped, h hides the help line.
    desktop.tap("a", {"Control_L"});
    std::vector<int> before;
    ASSERT_TRUE(waitFor([&] {
        std::vector<int> now = upperThird();
        bool still = now == before;
        before = now;
        e2e::sleepMilliseconds(200);
        return still;
    }));
    desktop.tap("h");
    EXPECT_TRUE(waitFor([&] { return upperThird() != before; })) << "h did not reach the view";
}

TEST_F(UnderOpenbox, AboutOpensAWindowTitledAboutOrbitra) {
    openMenu("h");     // &Help
    desktop.tap("a");  // &About Orbitra
    Window about = 0;
    ASSERT_TRUE(waitFor([&] { return (about = client("About Orbitra")) != 0; }));
    EXPECT_TRUE(waitFor([&] { return active() == about; }));
    desktop.tap("Escape");
    EXPECT_TRUE(waitFor([&] { return clients("About Orbitra").empty(); }));
}

TEST_F(UnderOpenbox, CopyDiagnosticsGivesWhatTheOptionPrints) {
    openMenu("h");     // &Help
    desktop.tap("d");  // Copy &Diagnostics
    ASSERT_TRUE(waitFor([&] {
        return program->errorOutput().find("Diagnostics copied to the clipboard") !=
               std::string::npos;
    })) << program->errorOutput();
    std::string copied;
    ASSERT_EQ(e2e::runCommand({"xclip", "-selection", "clipboard", "-o"}, &copied), 0);

    Program option({"MESA_DEBUG=1"}, {"--diagnostics"});
    ASSERT_EQ(option.waitForExit(10000), 0) << option.errorOutput();
    EXPECT_EQ(option.errorOutput(), "");
    EXPECT_EQ(copied, option.output());

    std::string glxinfo, openbox;
    ASSERT_EQ(e2e::runCommand({"glxinfo", "-B"}, &glxinfo), 0);
    ASSERT_EQ(e2e::runCommand({"openbox", "--version"}, &openbox), 0);
    auto value = [](const std::string& text, const std::string& name) {
        size_t at = text.find(name);
        if (at == std::string::npos) return std::string("(none)");
        at += name.size();
        return text.substr(at, text.find('\n', at) - at);
    };
    struct Line {
        const char* name;
        std::string want;
    } lines[] = {
        {"Platform: ", "xcb"},
        // With its version, as openbox itself gives it ("Openbox 3.6.1").
        {"Window manager: ", value(openbox, "")},
        {"OpenGL renderer: ", value(glxinfo, "OpenGL renderer string: ")},
        {"OpenGL vendor: ", value(glxinfo, "OpenGL vendor string: ")},
        {"Rectangle textures: ", "yes"},
        {"Swap interval: ", "1"},
        {"Screen 1: ", "screen, 1280 x 1024 pixels (1280 x 1024 at scale 1), 60 Hz"},
    };
    for (const Line& l : lines)
        EXPECT_EQ(value(copied, l.name), l.want) << l.name;
    EXPECT_EQ(copied.rfind("Orbitra: 0.1.0\nQt: 6.", 0), 0u) << copied;
}

// A value from the environment can neither forge a line of the report nor make one of 100 KB:
// its control characters are escaped and it is cut, marked as cut.
TEST(DiagnosticsOption, AValueFromOutsideStaysOnItsOwnLine) {
    struct Case {
        const char* name;
        std::string desktop;  // XDG_CURRENT_DESKTOP
        std::string line;     // the Desktop line as printed, or its start when cut
        bool cut;
    } cases[] = {
        {"a_line_break", "KDE\nInjected: yes", "Desktop: KDE\\nInjected: yes\n", false},
        {"a_hundred_kilobytes", std::string(100000, 'K'), "Desktop: " + std::string(400, 'K'),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program option({"XDG_CURRENT_DESKTOP=" + c.desktop}, {"--diagnostics"});
        ASSERT_EQ(option.waitForExit(10000), 0) << option.errorOutput();
        std::string out = option.output();
        EXPECT_EQ(out.find("\nInjected"), std::string::npos) << out;
        size_t at = out.find("\nDesktop: ");
        ASSERT_NE(at, std::string::npos) << out;
        std::string line = out.substr(at + 1, out.find('\n', at + 1) - at);
        if (!c.cut) {
            EXPECT_EQ(line, c.line);
            continue;
        }
        EXPECT_EQ(line.rfind(c.line, 0), 0u) << line.substr(0, 100);
        EXPECT_EQ(line.substr(c.line.size()), "... (cut from 100000 bytes)\n");
        EXPECT_NE(out.find("\nOpenGL renderer: "), std::string::npos) << "the rest follows";
    }
}

TEST(DiagnosticsOption, WithoutADisplaySaysSoInOneLine) {
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        const char* mentions;
    } cases[] = {
        {"no_display", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, "DISPLAY"},
        {"unreachable_display", {"DISPLAY=:4711", "WAYLAND_DISPLAY"}, ":4711"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program(c.environment, {"--diagnostics"});
        EXPECT_EQ(program.waitForExit(10000), 1);
        std::string err = program.errorOutput();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("orbitra: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
        EXPECT_EQ(program.output(), "");
    }
}

}  // namespace
