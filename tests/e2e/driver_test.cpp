// What the program asks of the OpenGL driver as it starts with an empty shader cache, as on the
// first run after an install: the software renderer compiles each of the view's vertex programs
// once, and all that the frames draw before the first frame is shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e/ProgramDriver.h"

namespace {

using e2e::Desktop;
using e2e::Program;

std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

long countStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    long n = 0;
    for (const std::string& line : lines)
        n += line.rfind(prefix, 0) == 0;
    return n;
}

class ColdStart : public testing::Test {
  protected:
    Desktop desktop;
    std::string log;
    void SetUp() override {
        ASSERT_TRUE(desktop.ok()) << "no X display";
        char path[] = "/tmp/orbitra-compiles-XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        log = path;
    }
    void TearDown() override {
        if (!log.empty()) unlink(log.c_str());
    }
};

// The view draws its coloured geometry (the cube's faces and edges) with one vertex program and
// its labels with another. Mesa lays glBegin/glEnd vertices out anew from a context's fifth draw
// on and compiles every vertex program again for that layout: without the start-up's discarded
// draws the first frame compiled the labels' program twice and the second frame the cube's.
TEST_F(ColdStart, CompilesEachVertexProgramOnceAndAllBeforeTheFirstFrameShown) {
    Program program({std::string("LD_PRELOAD=") + COMPILE_LOG, "ORBITRA_COMPILE_LOG=" + log,
                     "MESA_SHADER_CACHE_DISABLE=true",
                     // The preloaded library comes before the sanitizers' runtime in a sanitized
                     // build; its calls are not checked, and need not be.
                     "ASAN_OPTIONS=verify_asan_link_order=0"});
    Window window = desktop.waitForWindow(10000, program.pid());
    ASSERT_NE(window, 0u) << program.errorOutput();
    // The cube spins from the start: frames follow on each tick.
    const long kFrames = 10;
    std::vector<std::string> lines;
    for (int i = 0; i < 600 && countStarting(lines, "swap") < kFrames; ++i) {
        e2e::sleepMilliseconds(50);
        lines = linesOf(log);
    }
    ASSERT_GE(countStarting(lines, "swap"), kFrames) << program.errorOutput();
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForExit(10000), 0);
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    if (countStarting(lines, "module") == 0)
        GTEST_SKIP() << "the OpenGL driver compiles no LLVM modules (not Mesa's llvmpipe)";
    EXPECT_EQ(countStarting(lines, "module draw_llvm_vs_variant"), 2) << all;
    std::vector<std::string> afterFirstFrame;
    bool shown = false;
    for (const std::string& line : lines) {
        shown = shown || line == "swap";
        if (shown && line != "swap") afterFirstFrame.push_back(line);
    }
    EXPECT_TRUE(afterFirstFrame.empty()) << all;
}

}  // namespace
