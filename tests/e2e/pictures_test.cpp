// Pictures out of the built program on X11, driven with real keys (XTest) and judged against the
// X server's own copy of the view's window: Ctrl+S writes the picture on the screen, pixel for
// pixel, into the pictures folder the user's xdg-user-dirs setting names; Ctrl+C puts the same
// picture on the clipboard as image/png (read back with xclip); quick saves each get a file of
// their own; a read-only folder and a full disk (tmpfs mounts in a mount namespace of the
// program's own) give one message with the cause and leave nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "e2e/Compositor.h"
#include "e2e/ProgramDriver.h"

namespace {

using e2e::Desktop;
using e2e::filesIn;
using e2e::Program;
using e2e::Screenshot;
using e2e::sleepMilliseconds;
using e2e::waitFor;

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class PicturesOnX11 : public testing::Test {
  protected:
    Desktop desktop;
    std::unique_ptr<Program> program;
    Window top = 0, view = 0;
    int x = 0, y = 0, w = 0, h = 0;
    e2e::PicturesFolder folder;
    const std::string& pictures = folder.pictures();

    void SetUp() override { ASSERT_TRUE(desktop.ok()) << "no X display"; }
    void TearDown() override {
        if (program) {
            desktop.sendDeleteWindow(top);
            EXPECT_EQ(program->waitForExit(5000), 0);
        }
    }
    // The program, in a shell command when one is given ("... && exec PROGRAM").
    void start(const std::string& shell = "") {
        std::vector<std::string> env = {"MESA_DEBUG=1", "XDG_CONFIG_HOME=" + folder.configHome()};
        if (shell.empty()) {
            program = std::make_unique<Program>(env);
        } else {
            std::string command = shell;
            command.replace(command.find("PROGRAM"), 7, ORBITRA_BINARY);
            // A mount namespace of the program's own, as root in a user namespace: the mounts
            // go with the program and need no privilege outside.
            program =
                std::make_unique<Program>(env,
                                          std::vector<std::string>{"--user", "--map-root-user",
                                                                   "--mount", "sh", "-c", command},
                                          "unshare");
        }
        top = desktop.waitForWindow(15000, program->pid());
        ASSERT_NE(top, 0u) << program->errorOutput();
        view = desktop.viewWindow(top);
        int vw, vh;
        desktop.originOf(view, &x, &y, &vw, &vh);
        w = vw, h = vh;
        desktop.moveTo(x + w / 2, y + h / 2);
        ASSERT_TRUE(e2e::waitUntilShortcutsWork(desktop, view, h)) << "no shortcut worked";
    }
    // The spin stopped and every message faded: the picture stands still. The label frames of
    // the last faint fade may still be in the picture; toggling the help twice redraws it without
    // them.
    Screenshot still() {
        desktop.tap("a", {"Control_L"});
        auto messageGone = [this] {
            Screenshot s = desktop.screenshot(view);
            return s.inkIn(10, 33, 120, 22) == 0.0;
        };
        EXPECT_TRUE(waitFor(messageGone, 30000)) << "the message never faded";
        desktop.tap("h");
        desktop.tap("h");
        Screenshot last;
        EXPECT_TRUE(waitFor([&] {
            Screenshot now = desktop.screenshot(view);
            bool same = now.width > 0 && now.differingPixels(last, 0) == 0;
            last = now;
            sleepMilliseconds(200);
            return same;
        }));
        return last;
    }
    // Waits for the view to stand still again as the picture given: each message fades, so the
    // picture a command left comes back once its message has gone. The last frame of a fade may
    // keep a trace of the label, faint below the tolerance.
    bool backTo(const Screenshot& picture) {
        Screenshot last;
        return waitFor(
            [&] {
                Screenshot now = desktop.screenshot(view);
                bool back = now.differingPixels(picture, 40) == 0 && now.width == last.width &&
                            now.differingPixels(last, 0) == 0;
                last = now;
                sleepMilliseconds(200);
                return back;
            },
            30000);
    }
    std::string logged(const std::string& prefix, int n = 1) {
        EXPECT_TRUE(waitFor([&] { return count(program->errorOutput(), prefix) >= n; }))
            << program->errorOutput();
        return program->errorOutput();
    }
};

TEST_F(PicturesOnX11, CtrlSSavesThePictureOnTheScreenPixelForPixel) {
    start();
    Screenshot shown = still();
    desktop.tap("s", {"Control_L"});
    std::string log = logged("Picture saved to ");
    std::set<std::string> files = filesIn(pictures);
    ASSERT_EQ(files.size(), 1u) << "the folder is made and holds one picture";
    std::string name = *files.begin();
    EXPECT_EQ(name.rfind("Orbitra 20", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".png");
    EXPECT_NE(log.find("Picture saved to " + pictures + "/" + name + "\n"), std::string::npos)
        << log;
    Screenshot saved;
    ASSERT_TRUE(e2e::screenshotFromPNGFile(pictures + "/" + name, &saved));
    ASSERT_EQ(saved.width, shown.width);
    ASSERT_EQ(saved.height, shown.height);
    EXPECT_EQ(saved.differingPixels(shown, 0), 0);
    EXPECT_GT(saved.inkIn(12, 12, 280, 16), 0.9) << "the camera label is in the picture";
    EXPECT_TRUE(waitFor([&] { return desktop.screenshot(view).inkIn(12, 35, 80, 16) > 0.9; }))
        << "the message label says where it went";
}

TEST_F(PicturesOnX11, CtrlCPutsTheSamePictureOnTheClipboardAsPNG) {
    start();
    Screenshot shown = still();
    desktop.tap("c", {"Control_L"});
    logged("Picture copied to the clipboard");
    std::string targets;
    ASSERT_EQ(
        e2e::runCommand({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}, &targets), 0);
    EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
    std::string png;
    ASSERT_EQ(e2e::runCommand({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, &png),
              0);
    ASSERT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << "not a PNG";
    std::ofstream(folder.root() + "/clipboard.png", std::ios::binary) << png;
    Screenshot copied;
    ASSERT_TRUE(e2e::screenshotFromPNGFile(folder.root() + "/clipboard.png", &copied));
    EXPECT_EQ(copied.differingPixels(shown, 0), 0);
    EXPECT_TRUE(filesIn(pictures).empty()) << "a copy saves nothing";
}

// At rest (the spin off, every message faded, the animation timer resting) the message that
// Ctrl+S or Ctrl+C writes fades as every message does: the picture goes still again and is the
// picture before.
TEST_F(PicturesOnX11, AMessageWrittenAtRestFadesAndThePictureIsAsBefore) {
    start();
    Screenshot before = still();
    struct Command {
        const char* key;
        const char* message;
    } commands[] = {{"s", "Picture saved to "}, {"c", "Picture copied to the clipboard"}};
    for (const Command& c : commands) {
        SCOPED_TRACE(c.message);
        desktop.tap(c.key, {"Control_L"});
        logged(c.message);
        EXPECT_TRUE(waitFor([&] { return desktop.screenshot(view).inkIn(12, 35, 80, 16) > 0.9; }))
            << "the message label says so";
        EXPECT_TRUE(backTo(before)) << "the message never faded";
    }
}

// A key pressed just before the command: the picture saved or copied is the frame that key
// made, the one shown from then on, not the frame before it.
TEST_F(PicturesOnX11, APictureTakenRightAfterAKeyIsTheFrameItMade) {
    start();
    Screenshot before = still();
    for (const char* key : {"s", "c"}) {
        SCOPED_TRACE(key);
        desktop.tap(key[0] == 's' ? "Right" : "Up");
        desktop.tap(key, {"Control_L"});
        Screenshot taken;
        if (key[0] == 's') {
            std::string log = logged("Picture saved to ");
            ASSERT_TRUE(e2e::screenshotFromPNGFile(e2e::savedPicturePath(log), &taken));
        } else {
            logged("Picture copied to the clipboard");
            std::string png;
            ASSERT_EQ(e2e::runCommand({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"},
                                      &png),
                      0);
            std::ofstream(folder.root() + "/clipboard.png", std::ios::binary) << png;
            ASSERT_TRUE(e2e::screenshotFromPNGFile(folder.root() + "/clipboard.png", &taken));
        }
        EXPECT_GT(taken.differingPixels(before), 1000) << "the picture from before the key";
        // The view shows that picture from then on, below the labels at its top (the message
        // the command wrote, fading).
        EXPECT_TRUE(waitFor([&] {
            return desktop.screenshot(view).differingPixelsIn(taken, 0, 60, w, h - 60, 0) == 0;
        })) << "the picture is not the one shown from then on";
        before = taken;
    }
}

// Another client keeps taking the clipboard (as `xclip -loops 1` in a loop does) and the X
// server refuses the program's older claims: a copy refused says so, never that it copied, and
// each copy says one thing. Once the contest ends, a copy is on the clipboard again.
TEST_F(PicturesOnX11, ACopyTheServerRefusedSaysSo) {
    start();
    std::atomic<bool> contest{true};
    std::thread taker([&] {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        while (contest) {
            XSetSelectionOwner(d, clipboard, w, CurrentTime);
            XSync(d, False);
            usleep(500);
        }
        XCloseDisplay(d);
    });
    const std::string copied = "Picture copied to the clipboard",
                      refused = "Cannot copy the picture: ";
    int copies = 0;
    std::string log;
    while (copies < 30 && count(log, refused) == 0) {
        desktop.tap("c", {"Control_L"});
        ++copies;
        EXPECT_TRUE(waitFor([&] {
            log = program->errorOutput();
            return count(log, copied) + count(log, refused) >= copies;
        })) << log;
    }
    contest = false;
    taker.join();
    EXPECT_EQ(count(log, copied) + count(log, refused), copies) << log;
    EXPECT_EQ(count(log, "\n"), copies) << "one line for each copy, the program's own: " << log;
    EXPECT_GT(count(log, refused), 0) << copies << " contested copies all said they copied";
    EXPECT_NE(log.find(refused + "another client holds the clipboard\n"), std::string::npos) << log;

    desktop.tap("c", {"Control_L"});
    logged(copied, count(log, copied) + 1);
    std::string png;
    ASSERT_EQ(e2e::runCommand({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, &png),
              0);
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << "not a PNG";
}

TEST_F(PicturesOnX11, QuickSavesEachGetAFileOfTheirOwnAndTheSpinGoesOn) {
    start();
    for (int i = 0; i < 3; ++i)
        desktop.tap("s", {"Control_L"});
    logged("Picture saved to ", 3);
    std::set<std::string> files = filesIn(pictures);
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& name : files) {
        Screenshot s;
        EXPECT_TRUE(e2e::screenshotFromPNGFile(pictures + "/" + name, &s)) << name;
        EXPECT_EQ(s.width, w);
        EXPECT_EQ(s.height, h);
    }
    Screenshot a = desktop.screenshot(view);
    EXPECT_TRUE(waitFor([&] { return desktop.screenshot(view).differingPixels(a) > 1000; }))
        << "the cube still spins";
}

struct Refusal {
    const char* name;
    const char* mount;  // mount options of a tmpfs over the pictures folder
    const char* cause;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class FolderRefuses : public PicturesOnX11, public testing::WithParamInterface<Refusal> {};

TEST_P(FolderRefuses, OneMessageWithTheCauseAndNothingLeftBehind) {
    mkdir(pictures.c_str(), 0700);
    start(std::string("mount -t tmpfs -o ") + GetParam().mount + " none '" + pictures +
          "' && exec PROGRAM");
    desktop.tap("s", {"Control_L"});
    std::string log = logged("Cannot save the picture: ");
    EXPECT_EQ(count(log, "\n"), 1) << log;
    EXPECT_NE(log.find(GetParam().cause), std::string::npos) << log;
    EXPECT_NE(log.find(pictures), std::string::npos) << "it names the place: " << log;
    // The program goes on: the next command is taken and says so too.
    desktop.tap("s", {"Control_L"});
    logged("Cannot save the picture: ", 2);
    std::string inside;
    e2e::runCommand({"nsenter", "-t", std::to_string(program->pid()), "-U", "-m",
                     "--preserve-credentials", "ls", "-A", pictures},
                    &inside);
    EXPECT_EQ(inside, "") << "a file was left in the folder";
    EXPECT_TRUE(program->running());
}

INSTANTIATE_TEST_SUITE_P(Mounts, FolderRefuses,
                         testing::Values(Refusal{"read_only", "ro", "Read-only file system"},
                                         Refusal{"full", "size=4k", "No space left on device"}),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             return info.param.name;
                         });

}  // namespace
