// The built program started and ended from outside: the clear one-line failures, and closing the
// window or Quit ending it with status 0, quickly and silently, also while the cube spins.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "e2e/Compositor.h"
#include "e2e/ProgramDriver.h"
#include "platform/RendererThreads.h"

namespace {

using e2e::Desktop;
using e2e::Program;

int lineCount(const std::string& s) {
    return int(std::count(s.begin(), s.end(), '\n'));
}

struct FailureCase {
    const char* name;
    std::vector<std::string> environment;
    const char* mentions;
    std::vector<std::string> arguments = {};
    const char* alsoMentions = "";
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class CannotStart : public testing::TestWithParam<FailureCase> {};

TEST_P(CannotStart, SaysSoInOneLineAndExitsWithOne) {
    const FailureCase& c = GetParam();
    Program program(c.environment, c.arguments);
    EXPECT_EQ(program.waitForExit(10000), 1);
    std::string err = program.errorOutput();
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_EQ(err.rfind("orbitra: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
    EXPECT_NE(err.find(c.alsoMentions), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CannotStart,
    testing::Values(
        FailureCase{"no_display", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, "DISPLAY"},
        // Never reached: it could not be opened, not lost.
        FailureCase{"unreachable_display",
                    {"DISPLAY=:4711", "WAYLAND_DISPLAY"},
                    "orbitra: could not connect to display :4711\n"},
        FailureCase{"unknown_platform", {}, "\"nonexistent\"", {"-platform", "nonexistent"}, "xcb"},
        FailureCase{"no_wayland_compositor",
                    {"WAYLAND_DISPLAY=orbitra-no-compositor", "XDG_RUNTIME_DIR=/tmp"},
                    "wl_display",
                    {"-platform", "wayland"}},
        FailureCase{"no_opengl_on_the_platform", {"QT_QPA_PLATFORM=minimal"}, "OpenGL"},
        // Without a runtime directory Qt first notes where it put one: the line is the
        // platform's own failure even so.
        FailureCase{"platform_without_its_device",
                    {"XDG_RUNTIME_DIR"},
                    "Failed to open framebuffer /dev/orbitra-no-framebuffer",
                    {"-platform", "linuxfb:fb=/dev/orbitra-no-framebuffer"}},
        FailureCase{"no_rectangle_textures",
                    {"MESA_GL_VERSION_OVERRIDE=2.1",
                     "MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_rectangle -GL_EXT_texture_rectangle "
                     "-GL_NV_texture_rectangle"},
                    "rectangle textures"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// --help and --version answer on standard output and exit 0 without a display, as GNU
// programs do.
TEST(Options, HelpAndVersionAnswerWithoutADisplay) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* startsWith;
        const char* mentions;
    } cases[] = {
        {"help", {"--help"}, "Usage: orbitra", "man orbitra"},
        {"version", {"--version"}, "orbitra 0.", "\n"},
        {"help_after_a_qt_option", {"-platform", "xcb", "--help"}, "Usage: orbitra", "Qt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, c.arguments);
        EXPECT_EQ(program.waitForExit(5000), 0);
        std::string out = program.output();
        EXPECT_EQ(out.rfind(c.startsWith, 0), 0u) << out;
        EXPECT_NE(out.find(c.mentions), std::string::npos) << out;
        EXPECT_EQ(program.errorOutput(), "");
    }
}

class Ending : public testing::Test {
  protected:
    Desktop desktop;
    void SetUp() override { ASSERT_TRUE(desktop.ok()) << "no X display"; }
};

// The names of a process's threads, each with how many carry it.
std::map<std::string, int> threadNames(pid_t pid) {
    std::map<std::string, int> names;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name)) ++names[name];
    }
    closedir(dir);
    return names;
}

int rasteriserThreads(const std::map<std::string, int>& names) {
    int n = 0;
    for (const auto& [name, count] : names)
        if (name.rfind("llvmpipe-", 0) == 0) n += count;
    return n;
}

// Once the first frame is on the screen: Mesa's software renderer runs with the threads that
// suit the screen and the cores (see RendererThreads.h) unless the user chose a number, and the
// thread that loads fontconfig at start is gone. On a small screen of an X server of its own the
// choice is the fewest threads, fewer than llvmpipe's own one per core wherever there are more
// than two cores; on the test's 1280 x 1024 display it is fewer only on more than eight.
TEST_F(Ending, StartsTheRenderersThreadsAsChosenAndNoneOfItsOwnIsLeft) {
    cpu_set_t cores;
    ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    const int coreCount = CPU_COUNT(&cores);
    if (coreCount <= 2)
        std::printf("on %d cores the count chosen for any screen is llvmpipe's own\n", coreCount);
    struct Case {
        const char* name;
        const char* screen;  // the size of an X server of the case's own; none: the test's display
        std::vector<std::string> environment;
        int rasterisers;  // 0: as chosen for the screen and the cores
    } cases[] = {
        {"by_default", nullptr, {"LP_NUM_THREADS"}, 0},
        {"on_a_small_screen", "640x480", {"LP_NUM_THREADS"}, 0},
        {"as_the_user_chose", nullptr, {"LP_NUM_THREADS=3"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<e2e::XServer> server;
        std::unique_ptr<Desktop> own;
        std::vector<std::string> environment = c.environment;
        if (c.screen) {
            server = std::make_unique<e2e::XServer>(c.screen);
            ASSERT_EQ(server->error(), "");
            own = std::make_unique<Desktop>(server->display().c_str());
            ASSERT_TRUE(own->ok());
            for (const std::string& setting : server->clientEnvironment())
                environment.push_back(setting);
        }
        Desktop& screen = own ? *own : desktop;
        Display* d = screen.display();
        const long pixels =
            long(DisplayWidth(d, DefaultScreen(d))) * DisplayHeight(d, DefaultScreen(d));
        const int rasterisers =
            c.rasterisers ? c.rasterisers : platform::rendererThreadsFor(pixels, coreCount);
        Program program(environment);
        Window window = screen.waitForWindow(10000, program.pid());
        ASSERT_NE(window, 0u) << program.errorOutput();
        Window view = screen.viewWindow(window);
        long ink = 0;
        for (int i = 0; i < 200 && ink == 0; ++i) {
            double x, y;
            screen.screenshot(view).inkCentre(&x, &y, &ink);
            if (ink == 0) e2e::sleepMilliseconds(50);
        }
        ASSERT_GT(ink, 0) << "no frame was drawn";
        std::map<std::string, int> names = threadNames(program.pid());
        EXPECT_EQ(rasteriserThreads(names), rasterisers);
        EXPECT_EQ(names.count("fontconfig"), 0u) << "the font loader outlived the start-up";
        screen.sendDeleteWindow(window);
        EXPECT_EQ(program.waitForExit(2000), 0);
    }
}

TEST_F(Ending, ClosingTheWindowEndsWithStatusZeroWhileSpinning) {
    Program program;
    Window window = desktop.waitForWindow(10000, program.pid());
    ASSERT_NE(window, 0u) << program.errorOutput();
    // Spinning and drawing on every tick: the picture changes.
    Window view = desktop.viewWindow(window);
    e2e::Screenshot first = desktop.screenshot(view);
    ASSERT_TRUE(e2e::waitFor([&] { return desktop.screenshot(view).differingPixels(first) > 100; }))
        << "the cube does not spin";
    desktop.sendDeleteWindow(window);
    EXPECT_EQ(program.waitForExit(10000), 0);
    EXPECT_EQ(program.errorOutput(), "");
}

// What the window manager and the task switcher read: the cube icon and the program's class.
TEST_F(Ending, TheWindowCarriesTheProgramsIconAndClass) {
    Program program;
    Window window = desktop.waitForWindow(10000, program.pid());
    ASSERT_NE(window, 0u) << program.errorOutput();
    Display* d = desktop.display();
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20,
                                 False, XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr) << "no icon";
    const unsigned long* icon = reinterpret_cast<const unsigned long*>(data);
    ASSERT_GE(count, 2u);
    EXPECT_EQ(icon[0], 64u);
    EXPECT_EQ(icon[1], 64u);
    ASSERT_EQ(count, 2 + icon[0] * icon[1]);
    // The cube's faces: opaque, saturated colour in the middle of the icon.
    unsigned long middle = icon[2 + 32 * 64 + 32];
    EXPECT_EQ((middle >> 24) & 0xffu, 0xffu) << std::hex << middle;  // 32-bit ARGB in a long
    XFree(data);
    XClassHint hint;
    ASSERT_TRUE(XGetClassHint(d, window, &hint));
    EXPECT_STREQ(hint.res_name, "orbitra");
    XFree(hint.res_name);
    XFree(hint.res_class);
    desktop.sendDeleteWindow(window);
    EXPECT_EQ(program.waitForExit(2000), 0);
}

TEST_F(Ending, QuitFromTheKeyboardEndsWithStatusZero) {
    Program program;
    Window window = desktop.waitForWindow(10000, program.pid());
    ASSERT_NE(window, 0u) << program.errorOutput();
    int x, y, w, h;
    Window view = desktop.viewWindow(window);
    desktop.originOf(view, &x, &y, &w, &h);
    desktop.moveTo(x + w / 2, y + h / 2);
    ASSERT_TRUE(e2e::waitUntilShortcutsWork(desktop, view, h));
    desktop.tap("q", {"Control_L"});
    EXPECT_EQ(program.waitForExit(10000), 0);
    EXPECT_EQ(program.errorOutput(), "");
}

}  // namespace
