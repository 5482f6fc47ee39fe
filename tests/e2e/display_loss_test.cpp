// The display server killed under the program, on servers of the test's own (a virtual X server,
// sway, Weston): at any moment of the first 100 ms of start-up, and while the program draws.
// Either way the program ends with status 1 and one line of its own, never with a crash, a hang
// or the toolkit's or Xlib's words. ORBITRA_EARLY_KILLS sets the number of early kills per
// server (20 by default; scripts/early-kills runs more). A display that hangs up at a chosen
// message of the server's puts that moment exactly where the toolkit's connection is made, which
// a kill at a time only reaches now and then. And with the server alive, a crash is
// a crash: a SIGSEGV sent at any moment of start-up, or a fault of the driver's, ends the
// program as it would without the guard of the display's loss.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>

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
    // A connection to the compositor's socket, as a launcher hands one to a client; -1 on X11.
    int connectClient() const { return x_ ? -1 : e2e::connectToSocket(wayland_->socketPath()); }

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

// An X display of its own in front of a virtual X server: it passes everything on both ways and
// hangs up on its one client just after the server's Nth message (the reply to the connection's
// set-up is the first), closing its socket as a server that dies does. Should the client come
// to rest before that many, it hangs up there (after 2 s without a message).
class HangingUpDisplay {
  public:
    HangingUpDisplay(const std::string& server, int messages) : messages_(messages) {
        // A display number no server holds: its lock file, made as the X server makes its own,
        // keeps Xvfb -displayfd off it.
        for (int n = 300; n < 1000 && lockPath_.empty(); ++n) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (fd < 0) continue;
            std::string pid = std::to_string(getpid());
            std::string text = std::string(10 - std::min<size_t>(10, pid.size()), ' ') + pid + "\n";
            ssize_t ignored = write(fd, text.data(), text.size());
            (void)ignored;
            close(fd);
            lockPath_ = lock;
            display_ = ":" + std::to_string(n);
            socketPath_ = "/tmp/.X11-unix/X" + std::to_string(n);
        }
        serverPath_ = "/tmp/.X11-unix/X" + server.substr(server.find(':') + 1);
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath_.c_str());
        unlink(socketPath_.c_str());
        if (lockPath_.empty() || listener_ < 0 ||
            bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0) {
            error_ = "cannot make a display of its own";
            return;
        }
        thread_ = std::thread([this] { pass(); });
    }
    ~HangingUpDisplay() {
        if (thread_.joinable()) thread_.join();
        hangUp();
        if (!lockPath_.empty()) unlink(lockPath_.c_str());
    }
    const std::string& error() const { return error_; }
    const std::string& display() const { return display_; }
    std::vector<std::string> clientEnvironment() const {
        return {"DISPLAY=" + display_, "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    }

  private:
    void hangUp() {
        for (int* fd : {&listener_, &client_, &upstream_})
            if (*fd >= 0) close(std::exchange(*fd, -1));
        unlink(socketPath_.c_str());
    }
    // Whole messages at the front of what the server sent: the set-up reply (8 bytes and its
    // length in 4-byte units), then 32 bytes each, replies and generic events with more.
    size_t wholeMessage(const std::string& sent, bool bigEndian) const {
        auto word16 = [&](size_t at) {
            auto b = [&](size_t i) { return unsigned(uint8_t(sent[at + i])); };
            return bigEndian ? b(0) << 8 | b(1) : b(1) << 8 | b(0);
        };
        auto word32 = [&](size_t at) {
            return bigEndian ? uint32_t(word16(at)) << 16 | word16(at + 2)
                             : uint32_t(word16(at + 2)) << 16 | word16(at);
        };
        size_t length = 0;
        if (passed_ == 0)
            length = sent.size() >= 8 ? 8 + 4 * size_t(word16(6)) : 0;
        else if (sent.size() >= 32)
            length = 32 + (sent[0] == 1 || (sent[0] & 0x7f) == 35 ? 4 * size_t(word32(4)) : 0);
        return length > 0 && sent.size() >= length ? length : 0;
    }
    void pass() {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 30000) != 1) return;
        client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        upstream_ = e2e::connectToSocket(serverPath_);
        if (client_ < 0 || upstream_ < 0) return;
        std::string fromServer;
        bool bigEndian = false, started = false;
        char buffer[65536];
        while (passed_ < messages_) {
            pollfd fds[2] = {{client_, POLLIN, 0}, {upstream_, POLLIN, 0}};
            if (poll(fds, 2, 2000) <= 0) break;
            if (fds[0].revents) {
                ssize_t n = read(client_, buffer, sizeof buffer);
                if (n <= 0) return;
                if (!started) bigEndian = buffer[0] == 'B';
                started = true;
                if (write(upstream_, buffer, size_t(n)) != n) return;
            }
            if (fds[1].revents) {
                ssize_t n = read(upstream_, buffer, sizeof buffer);
                if (n <= 0) return;
                fromServer.append(buffer, size_t(n));
                while (passed_ < messages_) {
                    size_t length = wholeMessage(fromServer, bigEndian);
                    if (length == 0) break;
                    if (write(client_, fromServer.data(), length) != ssize_t(length)) return;
                    fromServer.erase(0, length);
                    ++passed_;
                }
            }
        }
        hangUp();
    }

    int messages_;
    int passed_ = 0;  // the server's messages passed on, on the thread alone
    std::string display_, lockPath_, socketPath_, serverPath_, error_;
    int listener_ = -1, client_ = -1, upstream_ = -1;
    std::thread thread_;
};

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

// A session bus that takes connections and never answers, as a bus the X server took with it
// leaves a caller: the D-Bus call waits, and its caller with it.
class SilentSessionBus {
  public:
    SilentSessionBus() {
        char dir[] = "/tmp/orbitra-bus-XXXXXX";
        if (!mkdtemp(dir)) return;
        dir_ = dir;
        path_ = dir_ + "/bus";
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0) {
            close(listener_);
            listener_ = -1;
        }
    }
    ~SilentSessionBus() {
        if (caller_ >= 0) close(caller_);
        if (listener_ >= 0) close(listener_);
        if (!path_.empty()) unlink(path_.c_str());
        if (!dir_.empty()) rmdir(dir_.c_str());
    }
    bool ok() const { return listener_ >= 0; }
    std::string address() const { return "DBUS_SESSION_BUS_ADDRESS=unix:path=" + path_; }
    // Until a client has connected (its call then waits for an answer that never comes).
    bool waitForCaller(int timeoutMilliseconds) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, timeoutMilliseconds) != 1) return false;
        caller_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return caller_ >= 0;
    }

  private:
    std::string dir_, path_;
    int listener_ = -1, caller_ = -1;
};

// The server killed while the main thread waits on the session bus (as Qt's menu bar asks it for
// a global menu): the program learns of the loss all the same, at once.
TEST_P(DisplayDies, WhileTheMainThreadWaitsOnTheSessionBus) {
    AnyServer server(GetParam());
    ASSERT_EQ(server.error(), "");
    SilentSessionBus bus;
    ASSERT_TRUE(bus.ok());
    std::vector<std::string> environment = server.clientEnvironment();
    environment.push_back(bus.address());
    Program program(environment);
    ASSERT_TRUE(bus.waitForCaller(20000)) << program.errorOutput();
    server.killNow();
    // D-Bus gives up on a call after 25 s: a program still waiting at 20 s has not noticed.
    EXPECT_EQ(program.waitForExit(20000), 1) << program.errorOutput();
    EXPECT_EQ(program.errorOutput(),
              "orbitra: the display connection was lost (" + server.named() + ")\n");
}

// The server gone at a chosen message of the toolkit's start: while it asks for the connection's
// extensions, the screens and their outputs, makes the windows and the view's context.
TEST(DisplayHangsUp, AtAnyMessageOfStartUpWithOneLineAndStatusOne) {
    e2e::XServer server;
    ASSERT_EQ(server.error(), "");
    for (int messages : {1, 2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256}) {
        int status = -2;
        std::string err, display;
        {
            HangingUpDisplay hangingUp(server.display(), messages);
            ASSERT_EQ(hangingUp.error(), "");
            display = hangingUp.display();
            Program program(hangingUp.clientEnvironment());
            status = program.waitForExit(30000);
            err = program.errorOutput();
        }
        EXPECT_EQ(status, 1) << "hung up after " << messages << " messages: status " << status
                             << "\n"
                             << err;
        EXPECT_EQ(err, "orbitra: the display connection was lost (X11 display " + display + ")\n")
            << "hung up after " << messages << " messages";
    }
}

class DisplayAlive : public testing::TestWithParam<Server> {};

// SIGSEGV sent by kill() in the first 100 ms, before the program's own start, during the toolkit's
// connection, the driver's loading and the window's first frame: each run ends by the signal
// (status 139), with nothing of the program's said. As many runs as early kills.
TEST_P(DisplayAlive, ACrashSignalSentAtAnyMomentOfStartUpEndsItAsACrash) {
    AnyServer server(GetParam());
    ASSERT_EQ(server.error(), "");
    std::map<std::string, int> outcomes;
    int runs = earlyKills();
    for (int run = 0; run < runs; ++run) {
        int delay = (run * 37 + 13) % 100;
        Program program(server.clientEnvironment());
        sleepMilliseconds(delay);
        kill(program.pid(), SIGSEGV);
        int status = program.waitForExit(20000);
        ++outcomes[status == -1 ? "a hang" : "status " + std::to_string(status)];
        EXPECT_EQ(status, 128 + SIGSEGV)
            << "run " << run << ", sent after " << delay << " ms: " << program.errorOutput();
        EXPECT_EQ(program.errorOutput().find("orbitra:"), std::string::npos)
            << program.errorOutput();
    }
    std::string summary;
    for (const auto& [what, count] : outcomes)
        summary += "\n  " + std::to_string(count) + " x " + what;
    std::printf("%s, %d crash signals:%s\n", nameOf(GetParam()), runs, summary.c_str());
}

// A fault of the driver's as the view's window becomes its surface ends the program by SIGSEGV.
// On sway the connection is handed over in WAYLAND_SOCKET, as a launcher does: the server's
// socket is then none that the environment names, and the display is alive all the same
// (Qt's decorations are left off, as the program would choose there by itself).
TEST_P(DisplayAlive, AFaultOfTheDriversAtStartUpIsACrash) {
    AnyServer server(GetParam());
    ASSERT_EQ(server.error(), "");
    std::vector<std::string> environment = server.clientEnvironment();
    environment.push_back(std::string("LD_PRELOAD=") + FAULT_IN_DRIVER);
    e2e::Descriptors descriptors;
    if (GetParam() == Server::Sway) {
        descriptors.handOver = server.connectClient();
        ASSERT_GE(descriptors.handOver, 0);
        environment.insert(environment.end(), {"WAYLAND_DISPLAY", "WAYLAND_SOCKET=3",
                                               "QT_WAYLAND_DISABLE_WINDOWDECORATION=1"});
    }
    Program program(environment, {}, ORBITRA_BINARY, descriptors);
    if (descriptors.handOver >= 0) close(descriptors.handOver);
    EXPECT_EQ(program.waitForExit(20000), 128 + SIGSEGV) << program.errorOutput();
    EXPECT_EQ(program.errorOutput().find("orbitra:"), std::string::npos) << program.errorOutput();
}

INSTANTIATE_TEST_SUITE_P(Servers, DisplayAlive,
                         testing::Values(Server::X11, Server::Sway, Server::Weston),
                         [](const testing::TestParamInfo<Server>& info) {
                             return std::string(nameOf(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Servers, DisplayDies,
                         testing::Values(Server::X11, Server::Sway, Server::Weston),
                         [](const testing::TestParamInfo<Server>& info) {
                             return std::string(nameOf(info.param));
                         });

}  // namespace
