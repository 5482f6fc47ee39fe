// How the built program starts where a launcher or a desktop starts it otherwise than a shell
// does: with its Wayland connection handed over in WAYLAND_SOCKET (and no WAYLAND_DISPLAY), it
// runs as a plain Qt program does, says what Qt says, and is not taken for having lost its
// display; and the variables it sets for the libraries it loads are set before any thread
// exists and are gone from its environment once it runs, on X11 and on sway.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/Compositor.h"
#include "e2e/ProgramDriver.h"

namespace {

using e2e::Compositor;
using e2e::Program;

struct HandedCase {
    const char* name;
    Compositor::Kind kind;
    std::vector<std::string> environment;
    // What the program says on standard error, all of it.
    const char* says;
};

void PrintTo(const HandedCase& c, std::ostream* os) {
    *os << c.name;
}

class HandedSocket : public testing::TestWithParam<HandedCase> {};

// The view shows and the program ends on SIGTERM with status 0, having said what Qt says: a
// shell integration Qt cannot find is Qt's warning, said once start-up is over, and no loss.
TEST_P(HandedSocket, RunsAsAPlainQtProgramDoes) {
    const HandedCase& c = GetParam();
    Compositor compositor(c.kind);
    ASSERT_EQ(compositor.error(), "");
    std::vector<std::string> environment = compositor.clientEnvironment();
    environment.insert(environment.end(), {"WAYLAND_DISPLAY", "WAYLAND_SOCKET=3"});
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    e2e::Descriptors descriptors;
    descriptors.handOver = e2e::connectToSocket(compositor.socketPath());
    ASSERT_GE(descriptors.handOver, 0);
    Program program(environment, {}, ORBITRA_BINARY, descriptors);
    close(descriptors.handOver);
    e2e::Screenshot shot;
    e2e::ViewBox box;
    ASSERT_TRUE(e2e::waitForView(compositor, &shot, &box)) << program.errorOutput();
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForExit(10000), 0);
    EXPECT_EQ(program.errorOutput(), c.says);
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, HandedSocket,
    testing::Values(HandedCase{"sway", Compositor::Kind::Sway, {}, ""},
                    HandedCase{"weston", Compositor::Kind::Weston, {}, ""},
                    HandedCase{"sway_with_a_warning_of_qts",
                               Compositor::Kind::Sway,
                               {"QT_WAYLAND_SHELL_INTEGRATION=bogus;xdg-shell"},
                               "qt.qpa.wayland: No shell integration named \"bogus\" found\n"}),
    [](const testing::TestParamInfo<HandedCase>& info) { return info.param.name; });

// With the environment watched from inside the program (environment_watch.cpp): nothing added to
// it once a second thread exists, and neither LP_NUM_THREADS nor
// QT_WAYLAND_DISABLE_WINDOWDECORATION (set on sway, which draws the decorations) left in it once
// the window is up, where the programs it starts would inherit them.
class Environment : public testing::TestWithParam<const char*> {};

TEST_P(Environment, GrowsBeforeAnyThreadAndKeepsNothingOfTheLibrariesOnceRunning) {
    std::vector<std::string> watch = {
        std::string("LD_PRELOAD=") + ENVIRONMENT_WATCH, "LP_NUM_THREADS",
        "QT_WAYLAND_DISABLE_WINDOWDECORATION",
        "ORBITRA_ABSENT_AT_EXIT=LP_NUM_THREADS:QT_WAYLAND_DISABLE_WINDOWDECORATION"};
    std::unique_ptr<Compositor> compositor;
    std::vector<std::string> environment;
    if (std::string(GetParam()) == "sway") {
        compositor = std::make_unique<Compositor>(Compositor::Kind::Sway);
        ASSERT_EQ(compositor->error(), "");
        environment = compositor->clientEnvironment();
    }
    environment.insert(environment.end(), watch.begin(), watch.end());
    Program program(environment);
    if (compositor) {
        e2e::Screenshot shot;
        e2e::ViewBox box;
        ASSERT_TRUE(e2e::waitForView(*compositor, &shot, &box)) << program.errorOutput();
    } else {
        e2e::Desktop desktop;
        ASSERT_TRUE(desktop.ok());
        ASSERT_NE(desktop.waitForWindow(15000, program.pid()), 0u) << program.errorOutput();
    }
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForExit(10000), 0);
    EXPECT_EQ(program.errorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Platforms, Environment, testing::Values("x11", "sway"));

}  // namespace
