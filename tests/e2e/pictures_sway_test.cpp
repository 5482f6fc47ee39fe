// Pictures out of the built program on Wayland (sway, headless, software rendering), with keys
// from a virtual keyboard: Ctrl+S saves what the output shows of the view, within the
// compositor's conversion of the view's buffer, and Ctrl+C puts the same picture on the
// clipboard as image/png, read back with wl-paste (sway's data-control protocol); the
// diagnostics name the compositor and its version, on sway and on Weston.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/Compositor.h"
#include "e2e/ProgramDriver.h"

namespace {

using e2e::Compositor;
using e2e::Program;
using e2e::Screenshot;
using e2e::waitFor;

// How far two pictures of the same frame may differ in a sample: the compositor composes the
// view's buffer into its output.
const int kConversion = 2;

class PicturesOnSway : public testing::Test {
  protected:
    Compositor compositor{Compositor::Kind::Sway};
    std::unique_ptr<Program> program;
    e2e::PicturesFolder folder;
    const std::string& pictures = folder.pictures();
    int top = -1;  // the view's first row on the output: sway tiles the window over all of it

    void SetUp() override {
        ASSERT_EQ(compositor.error(), "");
        std::vector<std::string> env = compositor.clientEnvironment();
        env.push_back("XDG_CONFIG_HOME=" + folder.configHome());
        for (const std::string& setting : moreEnvironment())
            env.push_back(setting);
        program = std::make_unique<Program>(env);
        // The view is black: its first row is the first one that is black all across.
        ASSERT_TRUE(waitFor([&] {
            Screenshot s = shot();
            for (int y = 0; y < s.height / 2 && top < 0; ++y) {
                int x = 0;
                while (x < s.width && s.at(x, y).r + s.at(x, y).g + s.at(x, y).b == 0)
                    ++x;
                if (x == s.width) top = y;
            }
            return top > 0;
        })) << program->errorOutput();
        ASSERT_TRUE(e2e::waitUntilShortcutsWork(
            [&] { key("i"); }, [&] { return shot().inkIn(12, 1024 - 58, 150, 46); }));
    }
    virtual std::vector<std::string> moreEnvironment() { return {}; }
    void TearDown() override {
        EXPECT_TRUE(compositor.swaymsg("[app_id=orbitra] kill"));
        EXPECT_EQ(program->waitForExit(5000), 0) << program->errorOutput();
    }
    Screenshot shot() {
        Screenshot s;
        compositor.screenshot(&s);
        return s;
    }
    // Ctrl with the letter, or the letter alone.
    void key(const char* letter, bool ctrl = true) {
        if (ctrl)
            compositor.type({"-M", "ctrl", letter, "-m", "ctrl"});
        else
            compositor.type({letter});
    }
    // The view's part of an output's picture.
    Screenshot viewOf(const Screenshot& output) {
        Screenshot v;
        v.width = output.width;
        v.height = output.height - top;
        v.rgb.assign(output.rgb.begin() + long(top) * output.width * 3, output.rgb.end());
        return v;
    }
    // The spin stopped and every message faded, the help toggled twice to redraw without the
    // last faint fade: the view's picture, standing still.
    Screenshot still() {
        key("a");
        EXPECT_TRUE(waitFor([&] { return shot().inkIn(10, top + 33, 120, 22) == 0.0; }, 30000));
        key("h", false);
        key("h", false);
        Screenshot last;
        EXPECT_TRUE(waitFor([&] {
            Screenshot now = shot();
            bool same = now.width > 0 && now.differingPixels(last, 0) == 0;
            last = now;
            return same;
        }));
        return viewOf(last);
    }
    void logged(const std::string& message) {
        EXPECT_TRUE(waitFor([&] {
            return program->errorOutput().find(message) != std::string::npos;
        })) << program->errorOutput();
    }
};

TEST_F(PicturesOnSway, CtrlSSavesWhatTheOutputShows) {
    Screenshot shown = still();
    key("s");
    logged("Picture saved to " + pictures + "/Orbitra ");
    std::string path = e2e::savedPicturePath(program->errorOutput());
    Screenshot saved;
    ASSERT_TRUE(e2e::screenshotFromPNGFile(path, &saved)) << path;
    ASSERT_EQ(saved.width, shown.width);
    ASSERT_EQ(saved.height, shown.height);
    EXPECT_EQ(saved.differingPixels(shown, kConversion), 0);
    EXPECT_GT(saved.inkIn(12, 12, 280, 16), 0.9) << "the camera label is in the picture";
}

TEST_F(PicturesOnSway, CtrlCPutsTheSamePictureOnTheClipboardAsPNG) {
    Screenshot shown = still();
    key("c");
    logged("Picture copied to the clipboard");
    std::vector<std::string> env = compositor.clientEnvironment();
    std::string types, png;
    ASSERT_EQ(e2e::runCommand({"wl-paste", "--list-types"}, &types, env), 0);
    EXPECT_NE(types.find("image/png"), std::string::npos) << types;
    ASSERT_EQ(e2e::runCommand({"wl-paste", "-t", "image/png"}, &png, env), 0);
    std::ofstream(folder.root() + "/clipboard.png", std::ios::binary) << png;
    Screenshot copied;
    ASSERT_TRUE(e2e::screenshotFromPNGFile(folder.root() + "/clipboard.png", &copied));
    ASSERT_EQ(copied.width, shown.width);
    ASSERT_EQ(copied.height, shown.height);
    EXPECT_EQ(copied.differingPixels(shown, kConversion), 0);
}

// A key pressed just before the command, where the view's buffers flip: the picture saved or
// copied is the frame that key made, the one the output shows from then on, not the one before.
TEST_F(PicturesOnSway, APictureTakenRightAfterAKeyIsTheFrameItMade) {
    Screenshot before = still();
    for (const char* command : {"s", "c"}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(compositor.type({"-k", command[0] == 's' ? "Right" : "Up"}));
        key(command);
        std::string path = folder.root() + "/clipboard.png";
        if (command[0] == 's') {
            logged("Picture saved to ");
            path = e2e::savedPicturePath(program->errorOutput());
        } else {
            logged("Picture copied to the clipboard");
            std::string png;
            ASSERT_EQ(e2e::runCommand({"wl-paste", "-t", "image/png"}, &png,
                                      compositor.clientEnvironment()),
                      0);
            std::ofstream(path, std::ios::binary) << png;
        }
        Screenshot taken;
        ASSERT_TRUE(e2e::screenshotFromPNGFile(path, &taken)) << path;
        EXPECT_GT(taken.differingPixels(before), 1000) << "the picture from before the key";
        // The output shows that picture from then on, below the labels at the view's top (the
        // message the command wrote, fading).
        EXPECT_TRUE(waitFor([&] {
            Screenshot now = viewOf(shot());
            return now.differingPixelsIn(taken, 0, 60, now.width, now.height - 60, kConversion) ==
                   0;
        })) << "the picture is not the one shown from then on";
        before = taken;
    }
}

// The memory of a replaced clipboard is given back: once the first copies are made, the resident
// memory stays within a few MB over 30, where each copy kept its decoded picture (5 MB) before.
// In a sanitized build the allocator keeps what is freed out of use for a while (its
// quarantine, 256 MB): there it reuses it at once, so that what is given back shows. The leak
// check at exit is left to the other tests: without the quarantine it reports two of
// fontconfig's own allocations (288 bytes) as lost.
class ClipboardMemory : public PicturesOnSway {
  protected:
    std::vector<std::string> moreEnvironment() override {
        return {"ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0"};
    }
};

TEST_F(ClipboardMemory, CopiesGiveBackTheMemoryOfTheClipboardTheyReplace) {
    auto residentKiB = [&] {
        std::ifstream status("/proc/" + std::to_string(program->pid()) + "/status");
        long kib = -1;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) kib = std::stol(line.substr(6));
        return kib;
    };
    auto copies = [&] {
        std::string log = program->errorOutput();
        int count = 0;
        for (size_t at = log.find("Picture copied to the clipboard"); at != std::string::npos;
             at = log.find("Picture copied to the clipboard", at + 1))
            ++count;
        return count;
    };
    auto copy = [&](int n) {
        int before = copies();
        key("c");
        EXPECT_TRUE(waitFor([&] { return copies() > before; })) << "copy " << n << ":\n"
                                                                << program->errorOutput();
    };
    key("a");  // the spin off: nothing but the copies allocates
    // The heap gives a picture's worth back now and then: the peaks of early and late copies
    // are compared.
    long early = 0, late = 0;
    for (int n = 1; n <= 30; ++n) {
        copy(n);
        long kib = residentKiB();
        if (n > 2 && n <= 10) early = std::max(early, kib);
        if (n > 22) late = std::max(late, kib);
    }
    ASSERT_GT(early, 0);
    EXPECT_LT(late - early, 8 * 1024) << early << " KiB at most after copies 3 to 10, " << late
                                      << " KiB at most after copies 23 to 30";
}

// A compositor that offers no clipboard (its registry without wl_data_device_manager, hidden
// from the program by a preloaded library): Copy Picture says so in one message and changes
// nothing else; Save Picture still works.
class WithoutAClipboard : public PicturesOnSway {
  protected:
    std::vector<std::string> moreEnvironment() override {
        // A sanitized build wants its runtime first among the libraries: it is not loaded
        // first here, and need not be, as the preloaded library's calls are not checked. Qt 6.4's
        // Wayland clipboard drops the data it is given, without freeing it, when the compositor
        // offers no data device: the leak check at exit is Qt's to pass, not ours.
        return {std::string("LD_PRELOAD=") + WITHOUT_GLOBAL,
                "ORBITRA_HIDDEN_GLOBAL=wl_data_device_manager",
                "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    }
};

TEST_F(WithoutAClipboard, CopyPictureSaysSoInOneMessage) {
    Screenshot before = shot();
    key("c");
    logged("Cannot copy the picture: ");
    std::string log = program->errorOutput();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("took nothing for its clipboard"), std::string::npos) << log;
    EXPECT_TRUE(waitFor([&] { return shot().differingPixels(before) > 1000; }))
        << "the cube still spins";
    key("s");
    logged("Picture saved to ");
}

// The first line a tool prints of its version ("sway version 1.7"), its last word ("1.7").
std::string versionOf(const std::vector<std::string>& command) {
    std::string out;
    if (e2e::runCommand(command, &out) != 0) return "(" + command[0] + " did not answer)";
    out = out.substr(0, out.find('\n'));
    return out.substr(out.rfind(' ') + 1);
}

// On Wayland the diagnostics name the compositor, the process serving the display's socket, with
// its version as the compositor itself gives it (read by the program without starting anything:
// sway's IPC socket, the name of weston's library), and its output.
TEST(DiagnosticsOnWayland, NameTheCompositorWithItsVersionAndItsOutput) {
    struct Case {
        Compositor::Kind kind;
        std::string compositor, screen;
    } cases[] = {
        {Compositor::Kind::Sway, "sway " + versionOf({"sway", "--version"}),
         "HEADLESS-1, 1280 x 1024 pixels (1280 x 1024 at scale 1), "},
        {Compositor::Kind::Weston, "weston " + versionOf({"weston", "--version"}),
         "headless, 1024 x 768 pixels (1024 x 768 at scale 1), "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(e2e::nameOf(c.kind));
        Compositor compositor(c.kind);
        ASSERT_EQ(compositor.error(), "");
        Program option(compositor.clientEnvironment(), {"--diagnostics"});
        ASSERT_EQ(option.waitForExit(10000), 0) << option.errorOutput();
        std::string out = option.output();
        for (const std::string& line :
             {std::string("\nPlatform: wayland\n"), "\nCompositor: " + c.compositor + "\n",
              "\nScreen 1: " + c.screen, std::string("\nRectangle textures: yes\n")})
            EXPECT_NE(out.find(line), std::string::npos) << line << "\nnot in:\n" << out;
    }
}

}  // namespace
