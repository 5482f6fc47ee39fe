// The built program started and ended from outside: the clear one-line failures, and closing the
// window or Quit ending it with status 0, quickly and silently, also while the cube spins.
#include <gtest/gtest.h>

#include <algorithm>

#include "ProgramDriver.h"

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
        FailureCase{"unreachable_display", {"DISPLAY=:4711", "WAYLAND_DISPLAY"}, ":4711"},
        FailureCase{"unknown_platform", {}, "\"nonexistent\"", {"-platform", "nonexistent"}, "xcb"},
        FailureCase{"no_wayland_compositor",
                    {"WAYLAND_DISPLAY=orbitra-no-compositor", "XDG_RUNTIME_DIR=/tmp"},
                    "wl_display",
                    {"-platform", "wayland"}},
        FailureCase{"no_opengl_on_the_platform", {"QT_QPA_PLATFORM=minimal"}, "OpenGL"},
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

TEST_F(Ending, ClosingTheWindowEndsWithStatusZeroWhileSpinning) {
    Program program;
    Window window = desktop.waitForWindow(10000, program.pid());
    ASSERT_NE(window, 0u) << program.errorOutput();
    e2e::sleepMilliseconds(500);  // spinning and drawing on every tick
    desktop.sendDeleteWindow(window);
    EXPECT_EQ(program.waitForExit(1000), 0);
    EXPECT_EQ(program.errorOutput(), "");
}

TEST_F(Ending, QuitFromTheKeyboardEndsWithStatusZero) {
    Program program;
    Window window = desktop.waitForWindow(10000, program.pid());
    ASSERT_NE(window, 0u) << program.errorOutput();
    int x, y, w, h;
    desktop.originOf(desktop.viewWindow(window), &x, &y, &w, &h);
    desktop.moveTo(x + w / 2, y + h / 2);
    e2e::sleepMilliseconds(300);
    desktop.tap("q", {"Control_L"});
    EXPECT_EQ(program.waitForExit(2000), 0);
    EXPECT_EQ(program.errorOutput(), "");
}

}  // namespace
