// The display server killed under the program, on servers of the test's own (a virtual X server,
// sway, Weston): at any moment of the first 100 ms of start-up, and while the program draws.
// Either way the program ends with status 1 and one line of its own, never with a crash, a hang
// or the toolkit's or Xlib's words. ORBITRA_EARLY_KILLS sets the number of early kills per
// server (20 by default; scripts/early-kills runs more).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "e2e/Compositor.h"
#include "e2e/ProgramDriver.h"

namespace {

using e2e::Compositor;
using e2e::Program;
using e2e::sleepMilliseconds;

enum class Server { X11, Sway, Weston };

// One server of any kind, killed as a crash would kill it.
class AnyServer {
  public:
    explicit AnyServer(Server kind) : kind_(kind) {
        if (kind == Server::X11)
            x_ = std::make_unique<e2e::XServer>();
        else
            wayland_ = std::make_unique<Compositor>(
                kind == Server::Sway ? Compositor::Kind::Sway : Compositor::Kind::Weston);
    }
    std::string error() const { return x_ ? x_->error() : wayland_->error(); }
    std::vector<std::string> clientEnvironment() const {
        return x_ ? x_->clientEnvironment() : wayland_->clientEnvironment();
    }
    // What the program names in its line: "X11 display :N" or "Wayland display wayland-N".
    std::string named() const {
        if (x_) return "X11 display " + x_->display();
        std::string socket = wayland_->socketPath();
        return "Wayland display " + socket.substr(socket.rfind('/') + 1);
    }
    // Until the program's window shows its view.
    bool waitForProgram(pid_t pid) const {
        if (x_) {
            e2e::Desktop desktop(x_->display().c_str());  // closed before the server goes
            return desktop.ok() && desktop.waitForWindow(15000, pid) != 0;
        }
        e2e::Screenshot shot;
        e2e::ViewBox box;
        return e2e::waitForView(*wayland_, &shot, &box);
    }
    void killNow() { x_ ? x_->killNow() : wayland_->killNow(); }

  private:
    Server kind_;
    std::unique_ptr<e2e::XServer> x_;
    std::unique_ptr<Compositor> wayland_;
};

const char* nameOf(Server s) {
    return s == Server::X11 ? "X11" : s == Server::Sway ? "sway" : "weston";
}
void PrintTo(Server s, std::ostream* os) {
    *os << nameOf(s);
}

int lineCount(const std::string& s) {
    return int(std::count(s.begin(), s.end(), '\n'));
}

int earlyKills() {
    const char* n = std::getenv("ORBITRA_EARLY_KILLS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 20;
}

class DisplayDies : public testing::TestWithParam<Server> {};

TEST_P(DisplayDies, AtAnyMomentOfStartUpWithOneLineAndStatusOne) {
    // The delays spread over 0 to 99 ms in a fixed order, so that a failing run can be repeated.
    std::map<std::string, int> outcomes;
    int runs = earlyKills();
    for (int run = 0; run < runs; ++run) {
        int delay = (run * 37 + 13) % 100;
        AnyServer server(GetParam());
        ASSERT_EQ(server.error(), "");
        Program program(server.clientEnvironment());
        sleepMilliseconds(delay);
        server.killNow();
        int status = program.waitForExit(30000);
        std::string err = program.errorOutput();
        std::string what = status == 1    ? err.substr(0, err.find('\n'))
                           : status == -1 ? "a hang"
                                          : "status " + std::to_string(status);
        ++outcomes[std::regex_replace(what, std::regex("([:-])[0-9]+"), "$1N")];
        EXPECT_EQ(status, 1) << "run " << run << ", killed after " << delay << " ms: " << err;
        EXPECT_EQ(lineCount(err), 1)
            << "run " << run << ", killed after " << delay << " ms: " << err;
        EXPECT_EQ(err.rfind("orbitra: ", 0), 0u) << "run " << run << ": " << err;
    }
    std::string summary;
    for (const auto& [what, count] : outcomes)
        summary += "\n  " + std::to_string(count) + " x " + what;
    std::printf("%s, %d early kills:%s\n", nameOf(GetParam()), runs, summary.c_str());
}

TEST_P(DisplayDies, WhileRunningWithTheProgramsOwnLineOnce) {
    // Killed just after the window shows, and later while the cube spins.
    for (int wait : {0, 700}) {
        SCOPED_TRACE(wait);
        AnyServer server(GetParam());
        ASSERT_EQ(server.error(), "");
        Program program(server.clientEnvironment());
        ASSERT_TRUE(server.waitForProgram(program.pid())) << program.errorOutput();
        sleepMilliseconds(wait);
        server.killNow();
        EXPECT_EQ(program.waitForExit(10000), 1);
        EXPECT_EQ(program.errorOutput(),
                  "orbitra: the display connection was lost (" + server.named() + ")\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, DisplayDies,
                         testing::Values(Server::X11, Server::Sway, Server::Weston),
                         [](const testing::TestParamInfo<Server>& info) {
                             return std::string(nameOf(info.param));
                         });

}  // namespace
