// The built program where its surroundings are hostile, on the virtual X display: a window asked
// larger than any screen, every descriptor limit from 3 to 64, the signals a terminal or a session
// sends (also during start-up, and under nohup), standard descriptors closed or full, and a
// machine without a single font. Each ends as a desktop user expects: the program
// runs and ends with status 0, or says in one line why it cannot and ends with status 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/ProgramDriver.h"

namespace {

using e2e::Desktop;
using e2e::Program;

int lineCount(const std::string& s) {
    return int(std::count(s.begin(), s.end(), '\n'));
}

class Hostile : public testing::Test {
  protected:
    Desktop desktop;
    void SetUp() override { ASSERT_TRUE(desktop.ok()) << "no X display"; }

    // The program's window is up and its view drawn: the cube's ink in the middle of the view.
    ::testing::AssertionResult drawing(Program& program, Window* top = nullptr) {
        Window window = desktop.waitForWindow(15000, program.pid());
        if (!window) return ::testing::AssertionFailure() << "no window: " << program.errorOutput();
        if (top) *top = window;
        Window view = desktop.viewWindow(window);
        for (int attempt = 0; attempt < 100; ++attempt) {
            e2e::Screenshot shot = desktop.screenshot(view);
            if (shot.width > 0 &&
                shot.inkIn(shot.width / 2 - 20, shot.height / 2 - 20, 40, 40) > 0.9)
                return ::testing::AssertionSuccess();
            e2e::sleepMilliseconds(100);
        }
        return ::testing::AssertionFailure() << "the view shows no cube: " << program.errorOutput();
    }
};

// Either option asks for 100000 x 100000 on a 1280 x 1024 screen: the window stays within the
// screen, draws, and a SIGTERM ends it at once with nothing said (no "out of memory").
TEST_F(Hostile, AWindowAskedLargerThanTheScreenStaysWithinIt) {
    for (const char* option : {"-qwindowgeometry", "-geometry"}) {
        SCOPED_TRACE(option);
        Program program({}, {option, "100000x100000"});
        Window top = 0;
        ASSERT_TRUE(drawing(program, &top));
        int x, y, width, height;
        desktop.originOf(top, &x, &y, &width, &height);
        EXPECT_LE(width, 1280);
        EXPECT_LE(height, 1024);
        EXPECT_GE(width, 1000) << "the size asked for is bounded, not ignored";
        desktop.originOf(desktop.viewWindow(top), &x, &y, &width, &height);
        EXPECT_LE(width, 1280);
        EXPECT_LE(height, 1024);
        kill(program.pid(), SIGTERM);
        EXPECT_EQ(program.waitForExit(10000), 0);
        EXPECT_EQ(program.errorOutput(), "");
    }
}

// Every limit from 3 to 64 (soft and hard alike, so that nothing can be raised): below what the
// program needs, the one line naming the limit and the need; from there on, a program that
// draws and ends on SIGTERM with status 0. Never a hang, an abort or another cause; at 3 the
// dynamic loader fails before the program starts.
TEST_F(Hostile, EveryDescriptorLimitEndsInOneLineOrInAProgramThatRuns) {
    int needs = 0;
    for (int limit = 3; limit <= 64; ++limit) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        std::string nofile = "--nofile=" + std::to_string(limit) + ":" + std::to_string(limit);
        Program program({}, {nofile, ORBITRA_BINARY}, "prlimit");
        if (limit == 3) {
            // Standard input, output and error take all three: the dynamic loader cannot open
            // the program's libraries, and says so in its own words, before the program runs.
            EXPECT_EQ(program.waitForExit(15000), 127);
            EXPECT_NE(program.errorOutput().find("error while loading shared libraries"),
                      std::string::npos)
                << program.errorOutput();
            continue;
        }
        if (needs == 0 || limit < needs) {
            int status = program.waitForExit(15000);
            std::string err = program.errorOutput();
            std::smatch m;
            if (status == 1 &&
                std::regex_match(err, m,
                                 std::regex("orbitra: too few file descriptors \\(limit ([0-9]+), "
                                            "needs at least ([0-9]+)\\)\n"))) {
                EXPECT_EQ(std::stoi(m[1]), limit);
                if (needs == 0) needs = std::stoi(m[2]);
                EXPECT_EQ(std::stoi(m[2]), needs);
                continue;
            }
            ADD_FAILURE() << "status " << status << ": " << err;
            continue;
        }
        ASSERT_TRUE(drawing(program));
        kill(program.pid(), SIGTERM);
        EXPECT_EQ(program.waitForExit(10000), 0);
        EXPECT_EQ(program.errorOutput(), "");
    }
    EXPECT_GT(needs, 3);
    EXPECT_LE(needs, 64) << "the table reaches no limit that lets the program run";
}

// The test above takes the program's own word for what it needs, and so would accept a program
// that ran from 16 descriptors on. Every limit from 16 to 31 is refused, whatever was inherited,
// and at once: before any display is looked for (none is set here, which would otherwise be the
// line), with the one line that names the limit and a need of at least 32.
TEST(DescriptorLimit, EveryLimitFrom16To31IsRefusedAtOnceInOneLine) {
    for (int limit = 16; limit <= 31; ++limit) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        std::string nofile = "--nofile=" + std::to_string(limit) + ":" + std::to_string(limit);
        Program program({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, {nofile, ORBITRA_BINARY},
                        "prlimit");
        EXPECT_EQ(program.waitForExit(15000), 1);
        std::string err = program.errorOutput();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(
            err, m,
            std::regex("orbitra: too few file descriptors \\(limit ([0-9]+), needs at least "
                       "([0-9]+)\\)\n")))
            << err;
        EXPECT_EQ(std::stoi(m[1]), limit);
        EXPECT_GE(std::stoi(m[2]), 32);
        EXPECT_EQ(program.output(), "");
    }
}

// A low soft limit under a higher hard one is raised: the program runs.
TEST_F(Hostile, ALowSoftDescriptorLimitIsRaisedToTheHardOne) {
    Program program({}, {"--nofile=14:4096", ORBITRA_BINARY}, "prlimit");
    ASSERT_TRUE(drawing(program));
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForExit(10000), 0);
    EXPECT_EQ(program.errorOutput(), "");
}

// Ctrl-C, kill and a closed terminal or ended session end the program as closing its window
// does: status 0, nothing printed.
TEST_F(Hostile, TerminationSignalsEndItAsClosingTheWindowDoes) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Program program;
        ASSERT_TRUE(drawing(program));
        kill(program.pid(), sig);
        EXPECT_EQ(program.waitForExit(10000), 0);
        EXPECT_EQ(program.errorOutput(), "");
    }
}

// The process's /proc/PID/status, read at once: its threads and its signals.
struct ProcessStatus {
    int threads = 0;
    unsigned long long caught = 0, ignored = 0;  // SigCgt, SigIgn
    bool catches(int sig) const { return (caught >> (sig - 1)) & 1; }
    bool ignores(int sig) const { return (ignored >> (sig - 1)) & 1; }
};

ProcessStatus statusOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::stringstream whole;
    whole << in.rdbuf();
    ProcessStatus s;
    std::string line;
    while (std::getline(whole, line)) {
        if (line.rfind("Threads:", 0) == 0) s.threads = std::stoi(line.substr(8));
        if (line.rfind("SigCgt:", 0) == 0) s.caught = std::stoull(line.substr(7), nullptr, 16);
        if (line.rfind("SigIgn:", 0) == 0) s.ignored = std::stoull(line.substr(7), nullptr, 16);
    }
    return s;
}

// The same signals during start-up. Their handlers are in place before anything can take long:
// before the program's first thread (fontconfig's, as the toolkit connects) exists. From then
// on, at once and at moments spread over the first 100 ms, each ends it quietly with status 0
// once its window is up.
TEST_F(Hostile, TerminationSignalsDuringStartUpEndItQuietly) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        for (int delay : {0, 3, 10, 25, 60, 100}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(delay) + " ms");
            Program program;
            // Watched closely (the whole start takes some 100 ms), up to a guard against a hang.
            ProcessStatus first;
            for (int polls = 0; polls < 100000; ++polls) {
                first = statusOf(program.pid());
                // The three are set one after another: a read between two of them is not
                // the moment to judge.
                bool all = first.catches(SIGTERM) && first.catches(SIGHUP) && first.catches(SIGINT);
                if (first.threads > 1 || all) break;
                usleep(100);
            }
            EXPECT_TRUE(first.catches(SIGTERM) && first.catches(SIGHUP) && first.catches(SIGINT))
                << "a thread of the program's ran before the handlers were in place";
            e2e::sleepMilliseconds(delay);
            kill(program.pid(), sig);
            EXPECT_EQ(program.waitForExit(15000), 0);
            EXPECT_EQ(program.errorOutput(), "");
        }
}

// Under nohup (SIGHUP ignored when the program starts) SIGHUP stays ignored; SIGTERM still ends
// it.
TEST_F(Hostile, AnIgnoredHangUpStaysIgnored) {
    Program program({}, {ORBITRA_BINARY}, "nohup");
    ASSERT_TRUE(drawing(program));
    ProcessStatus status = statusOf(program.pid());
    EXPECT_TRUE(status.ignores(SIGHUP));
    EXPECT_FALSE(status.catches(SIGHUP));
    kill(program.pid(), SIGHUP);
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForExit(10000), 0);
    EXPECT_EQ(program.errorOutput(), "");
}

// Standard input, output and error closed when the program starts are opened on /dev/null:
// nothing it opens later (the display's connection) takes their numbers.
TEST_F(Hostile, ClosedStandardDescriptorsAreOpenedOnDevNull) {
    e2e::Descriptors closed;
    closed.closeInput = closed.closeOutput = closed.closeError = true;
    Program program({}, {}, ORBITRA_BINARY, closed);
    ASSERT_NE(desktop.waitForWindow(15000, program.pid()), 0u);
    for (int fd = 0; fd <= 2; ++fd) {
        char target[256] = {};
        std::string link = "/proc/" + std::to_string(program.pid()) + "/fd/" + std::to_string(fd);
        EXPECT_GT(readlink(link.c_str(), target, sizeof target - 1), 0) << fd;
        EXPECT_STREQ(target, "/dev/null") << "descriptor " << fd;
    }
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForExit(10000), 0);
}

// --diagnostics with standard output closed writes into nothing of the program's and succeeds;
// into a full device, it says that it could not write, with status 1.
TEST_F(Hostile, TheDiagnosticsWithoutAnOutputOrIntoAFullOne) {
    e2e::Descriptors closed;
    closed.closeOutput = true;
    Program withoutOutput({}, {"--diagnostics"}, ORBITRA_BINARY, closed);
    EXPECT_EQ(withoutOutput.waitForExit(15000), 0);
    EXPECT_EQ(withoutOutput.errorOutput(), "");
    e2e::Descriptors full;
    full.outputTo = "/dev/full";
    Program intoFull({}, {"--diagnostics"}, ORBITRA_BINARY, full);
    EXPECT_EQ(intoFull.waitForExit(15000), 1);
    EXPECT_EQ(intoFull.errorOutput(),
              "orbitra: cannot write to standard output: No space left on device\n");
}

// Fontconfig with no font at all: one warning line that says so, and a program that runs.
TEST_F(Hostile, WithoutAnyFontOneWarningAndTheProgramRuns) {
    char dir[] = "/tmp/orbitra-nofonts-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string config = std::string(dir) + "/fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << dir
                          << "</cachedir></fontconfig>\n";
    Program program({"FONTCONFIG_FILE=" + config});
    ASSERT_TRUE(drawing(program));
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForExit(10000), 0);
    std::string err = program.errorOutput();
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_NE(err.find("fontconfig finds no fonts"), std::string::npos) << err;
    unlink(config.c_str());
    std::string cleanup = std::string("rm -rf '") + dir + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

}  // namespace
