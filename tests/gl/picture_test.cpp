// Pictures, help and diagnostics inside the real application, each command triggered through its
// menu item: the saved PNG is the frame the view presents, named by the program's clock, never
// replacing a file; a folder that cannot take it gives one message with its cause; every new
// command leaves the spin, the rotations, the camera and a running drag as they were; the Help
// windows show the controls table and the diagnostics, and every menu item is in that table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "e2e/Compositor.h"
#include "gl/GLTestSupport.h"
#include "gl/ViewSnapshot.h"
#include "platform/Date.h"
#include "platform/Diagnostics.h"
#include "shell/Controls.h"
#include "shell/MainDescription.h"

namespace {

using e2e::filesIn;
using gltest::app;
using gltest::view;

// The tests' clock starts at 1e9 s (2001-09-09 01:46:40 UTC); the views run 1000 s after it.
const char* const kName = "Orbitra 2001-09-09 02-03-20";

std::string contentsOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Pictures : public testing::Test {
  protected:
    e2e::PicturesFolder folder;
    const std::string& root = folder.root();
    std::string pictures;
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", folder.configHome().c_str(), 1);
        setPicturesFolder(root + "/My Pictures");
        setenv("TZ", "UTC", 1);
        tzset();
        gltest::quietView();
        view()->fInfo = true;  // the labels are part of the picture
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
    // The user's folder setting, as xdg-user-dirs writes it.
    void setPicturesFolder(const std::string& path) {
        pictures = path;
        folder.use(path);
    }
};

TEST_F(Pictures, TheSavedPictureIsTheFrameThatIsPresented) {
    gltest::Frame frame = gltest::renderFrame();
    gltest::LogCapture log;
    app()->activateMenuItem("Save Picture");
    std::string path = pictures + "/" + kName + ".png";
    ASSERT_EQ(filesIn(pictures), std::set<std::string>{std::string(kName) + ".png"});
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Picture saved to " + path});
    EXPECT_EQ(view()->msgTime, 1000.0) << "the message label shows it from now on";

    e2e::Screenshot png;
    ASSERT_TRUE(e2e::screenshotFromPNGFile(path, &png));
    ASSERT_EQ(png.width, frame.width);
    ASSERT_EQ(png.height, frame.height);
    int differing = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            gltest::Pixel f = frame.at(x, y);
            e2e::Screenshot::Pixel p = png.at(x, y);
            differing += f.r != p.r || f.g != p.g || f.b != p.b;
        }
    EXPECT_EQ(differing, 0) << "the PNG is the frame, top row first, labels and all";
    EXPECT_GT(png.inkIn(12, frame.height - 60, 150, 46), 0.9) << "the information label";
}

TEST_F(Pictures, SavesWithinOneSecondEachGetAFileOfTheirOwn) {
    mkdir(pictures.c_str(), 0700);
    std::string taken = pictures + "/" + kName + ".png";
    std::ofstream(taken) << "a picture of the user's own";
    gltest::LogCapture log;
    app()->activateMenuItem("Save Picture");
    app()->activateMenuItem("Save Picture");
    EXPECT_EQ(filesIn(pictures),
              (std::set<std::string>{std::string(kName) + ".png", std::string(kName) + " (2).png",
                                     std::string(kName) + " (3).png"}));
    EXPECT_EQ(contentsOf(taken), "a picture of the user's own") << "never replaced";
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "Picture saved to " + pictures + "/" + kName + " (2).png",
                                  "Picture saved to " + pictures + "/" + kName + " (3).png"}));
}

TEST_F(Pictures, AFolderThatCannotTakeThePictureGivesOneMessageWithItsCause) {
    struct Case {
        const char* name;
        std::string folder;    // under the test's own directory
        std::string obstacle;  // a plain file put there first
        std::string message;   // empty: saved
    } cases[] = {
        {"missing_folders_are_made", "/new/and deeper", "", ""},
        {"a_file_where_the_folder_should_be", "/taken", "/taken",
         "Cannot save the picture: " + root + "/taken: Not a directory"},
        {"a_file_where_a_parent_should_be", "/blocked/Pictures", "/blocked",
         "Cannot save the picture: " + root + "/blocked: Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPicturesFolder(root + c.folder);
        if (!c.obstacle.empty()) std::ofstream(root + c.obstacle) << "in the way";
        std::set<std::string> before = filesIn(root);
        ViewSnapshot state = ViewSnapshot::of(view());
        gltest::LogCapture log;
        app()->activateMenuItem("Save Picture");
        EXPECT_TRUE(ViewSnapshot::of(view()) == state) << "nothing else changes";
        if (c.message.empty()) {
            EXPECT_EQ(filesIn(pictures), std::set<std::string>{std::string(kName) + ".png"});
            continue;
        }
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(filesIn(root), before) << "no file left behind";
        EXPECT_EQ(contentsOf(root + c.obstacle), "in the way");
    }
}

// With the spin off and the last message faded the timer rests; the message that Save Picture or
// Copy Picture writes then wakes it, and its ticks fade the label over ten seconds on the clock,
// after which the timer rests again.
TEST_F(Pictures, AMessageWrittenAtRestFadesOnTheTicks) {
    BasicOpenGLView* v = view();
    double at = 3000.0;
    for (const char* command : {"Save Picture", "Copy Picture"}) {
        SCOPED_TRACE(command);
        gltest::quietView();
        v->fInfo = true;
        ASSERT_TRUE(gltest::pumpUntil([v] { return v->timer->isResting(); }));
        gltest::setElapsed(at);
        gltest::LogCapture log;
        app()->activateMenuItem(command);
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(log.messages()[0].rfind("Picture ", 0), 0u) << log.messages()[0];
        EXPECT_EQ(v->msgTime, at);
        EXPECT_FALSE(v->timer->isResting()) << "the message left the timer resting";

        uint64_t swaps = v->openGLContext()->swapCount();
        gltest::setElapsed(at + 2.5);
        ASSERT_TRUE(gltest::pumpUntil([&] { return v->time == gltest::kStartTime + at + 2.5; }))
            << "no tick";
        EXPECT_GT(v->openGLContext()->swapCount(), swaps) << "no tick drew the fading label";
        EXPECT_FALSE(v->timer->isResting());

        gltest::setElapsed(at + 10.0);
        ASSERT_TRUE(gltest::pumpUntil([v] { return v->timer->isResting(); }))
            << "the timer kept ticking after the fade";
        EXPECT_EQ(v->time, gltest::kStartTime + at + 10.0) << "the last tick renewed the time";
        at += 100.0;
    }
}

// Where the pictures folder depends on HOME and HOME is unset, empty or relative, the folder
// cannot be known: the message says so and why, and nothing is made or written anywhere (not
// "//Pictures" at the root, not a folder under the working directory). A folder named
// absolutely is known without HOME.
TEST_F(Pictures, WithoutAnAbsoluteHomeTheFolderIsNotKnownAndNothingIsWritten) {
    struct Case {
        const char* name;
        const char* home;     // nullptr: unset
        std::string setting;  // user-dirs.dirs; empty: none
        std::string message;  // empty: saved into root/Named
    } cases[] = {
        {"unset", nullptr, "", "HOME is not set"},
        {"unset_named_relative_to_it", nullptr, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "HOME is not set"},
        {"empty", "", "", "HOME is not set"},
        {"relative", "relative/home", "", "HOME is not an absolute path (relative/home)"},
        {"relative_named_relative_to_it", "relative/home", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "HOME is not an absolute path (relative/home)"},
        {"unset_but_named_absolutely", nullptr, "XDG_PICTURES_DIR=\"" + root + "/Named\"\n", ""},
    };
    const char* savedHome = std::getenv("HOME");
    std::string home = savedHome ? savedHome : "";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    struct stat st;
    bool rootPicturesBefore = stat("/Pictures", &st) == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder.configHome() + "/user-dirs.dirs") << c.setting;
        if (c.home)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        std::set<std::string> here = filesIn(cwd), before = filesIn(root);
        gltest::LogCapture log;
        app()->activateMenuItem("Save Picture");
        if (savedHome) setenv("HOME", home.c_str(), 1);
        bool madeAtRoot = !rootPicturesBefore && stat("/Pictures", &st) == 0;
        if (madeAtRoot) std::filesystem::remove_all("/Pictures");
        EXPECT_FALSE(madeAtRoot) << "a pictures folder was made at the root";
        EXPECT_EQ(filesIn(cwd), here) << "something was made in the working directory";
        if (c.message.empty()) {
            EXPECT_EQ(filesIn(root + "/Named"), std::set<std::string>{std::string(kName) + ".png"});
            continue;
        }
        EXPECT_EQ(log.messages(),
                  std::vector<std::string>{
                      "Cannot save the picture: the pictures folder is not known: " + c.message});
        EXPECT_EQ(filesIn(root), before);
    }
}

// The setting names the folder in bytes, as xdg-user-dirs writes it: not every name is UTF-8,
// a backslash takes the next byte as it is, and the last line that names one counts. The
// folder named is the folder used, even where a folder of a similar name exists; the message
// shows the bytes that are not UTF-8 escaped.
TEST_F(Pictures, TheFolderTheSettingNamesIsTheFolderUsed) {
    struct Case {
        const char* name;
        std::string setting;  // user-dirs.dirs
        std::string folder;   // the folder it names, under the test's own directory
        std::string shown;    // the folder as the message shows it
    } cases[] = {
        {"bytes_that_are_not_utf8", "XDG_PICTURES_DIR=\"" + root + "/pic\xff\xfeX\"\n",
         "/pic\xff\xfeX", "/pic\\xff\\xfeX"},
        {"escaped_quote_and_backslash",
         "XDG_PICTURES_DIR=\"" + root + "/say \\\"cheese\\\" \\\\o/\"\n", "/say \"cheese\" \\o",
         "/say \"cheese\" \\o"},
        {"relative_to_home_spaced_and_the_last_counts",
         "# written by hand\nXDG_PICTURES_DIR=\"" + root +
             "/first\"\n  XDG_PICTURES_DIR = "
             "\"$HOME/Last/\"\nXDG_PICTURES_DIR=\"not/absolute\"\n",
         "/home/Last", "/home/Last"},
    };
    const char* savedHome = std::getenv("HOME");
    std::string home = savedHome ? savedHome : "";
    setenv("HOME", (root + "/home").c_str(), 1);
    // What a lossy reading of the name would make of it, there beforehand.
    mkdir((root + "/pic\xef\xbf\xbd\xef\xbf\xbdX").c_str(), 0700);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder.configHome() + "/user-dirs.dirs") << c.setting;
        mkdir((root + c.folder).c_str(), 0700);
        gltest::LogCapture log;
        app()->activateMenuItem("Save Picture");
        EXPECT_EQ(filesIn(root + c.folder), std::set<std::string>{std::string(kName) + ".png"});
        EXPECT_EQ(log.messages(), std::vector<std::string>{"Picture saved to " + root + c.shown +
                                                           "/" + kName + ".png"});
    }
    EXPECT_TRUE(filesIn(root + "/pic\xef\xbf\xbd\xef\xbf\xbdX").empty());
    if (savedHome)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");
}

// Values from outside in a message: a line break in HOME neither splits the logged line nor the
// label's, and a value of 100 KB is cut to a sane length, marked as cut.
TEST_F(Pictures, ValuesFromOutsideInAMessageStayOneLineOfSaneLength) {
    struct Case {
        const char* name;
        std::string home;  // under the test's own directory
        std::string message;
    } cases[] = {
        {"a_line_break", "/a\nforged: yes",
         "Picture saved to " + root + "/a\\nforged: yes/Pictures/" + kName + ".png"},
        {"a_hundred_kilobytes", "/" + std::string(100000, 'x'), ""},
    };
    const char* savedHome = std::getenv("HOME");
    std::string home = savedHome ? savedHome : "";
    std::ofstream(folder.configHome() + "/user-dirs.dirs")
        << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("HOME", (root + c.home).c_str(), 1);
        gltest::LogCapture log;
        app()->activateMenuItem("Save Picture");
        ASSERT_EQ(log.messages().size(), 1u);
        const std::string& m = log.messages()[0];
        EXPECT_EQ(m.find('\n'), std::string::npos) << m;
        EXPECT_EQ(view()->msgStringTex->string()->string(), m) << "the label shows what is logged";
        if (!c.message.empty()) {
            EXPECT_EQ(m, c.message);
            EXPECT_EQ(filesIn(root + c.home + "/Pictures"),
                      std::set<std::string>{std::string(kName) + ".png"});
        } else {
            EXPECT_LE(m.size(), 500u) << m.substr(0, 200);
            EXPECT_EQ(m.rfind("Cannot save the picture: " + root + "/xxx", 0), 0u) << m;
            std::string cut = "... (cut from ";
            EXPECT_NE(m.find(cut, m.size() - cut.size() - 20), std::string::npos) << m;
        }
    }
    if (savedHome)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");
}

// Ticks of the spin and a trackball drag, with a command between the steps or without: the
// rotations after every step are the same to the bit, and so is everything else of the view.
TEST_F(Pictures, EveryNewCommandLeavesTheSpinAndADragAsTheyWere) {
    BasicOpenGLView* v = view();
    auto run = [v](const char* command) {
        gltest::quietView();
        v->fInfo = true;
        v->fAnimate = true;
        v->rVel[0] = 0.3f, v->rVel[1] = 0.1f, v->rVel[2] = 0.2f;
        v->rAccel[0] = 0.003f, v->rAccel[1] = -0.005f, v->rAccel[2] = 0.004f;
        double now = gltest::kStartTime + 1000.0;
        std::vector<ViewSnapshot> states;
        auto tick = [&] {
            now += 1.0 / 60.0;
            platform::Date::setNowForTesting(now);
            v->animationTimer(v->timer);
        };
        auto mouse = [&](platform::Event::Type type, double dx) {
            platform::Event e = platform::Event::mouseEvent(type, {320 + dx, 240}, 0);
            v->dispatchEvent(&e);
        };
        auto maybe = [&] {
            if (command) app()->activateMenuItem(command);
            states.push_back(ViewSnapshot::of(v));
        };
        tick(), tick(), maybe(), tick(), tick();
        states.push_back(ViewSnapshot::of(v));
        mouse(platform::Event::Type::LeftMouseDown, 0);
        mouse(platform::Event::Type::LeftMouseDragged, 20);
        tick(), maybe();
        mouse(platform::Event::Type::LeftMouseDragged, 40);
        mouse(platform::Event::Type::LeftMouseUp, 40);
        tick();
        states.push_back(ViewSnapshot::of(v));
        return states;
    };
    std::vector<ViewSnapshot> without = run(nullptr);
    ASSERT_EQ(without.size(), 4u);
    ASSERT_FALSE(without[0] == without[1]) << "the spin moved";
    ASSERT_TRUE(without[2].trackball) << "the drag was running";
    for (const char* command : {"Save Picture", "Copy Picture", "Copy Diagnostics"}) {
        SCOPED_TRACE(command);
        std::vector<ViewSnapshot> with = run(command);
        ASSERT_EQ(with.size(), without.size());
        for (size_t i = 0; i < with.size(); ++i)
            EXPECT_TRUE(with[i] == without[i]) << "after step " << i;
    }
}

TEST(Help, KeyboardAndMouseShowsEveryRowOfTheControlsTable) {
    app()->activateMenuItem("Keyboard and Mouse");
    app()->processEvents(50);
    std::string text = app()->textOfWindow("Keyboard and Mouse");
    ASSERT_NE(text, "");
    std::istringstream rows(controlsAsText());
    int n = 0;
    for (std::string line; std::getline(rows, line); ++n) {
        std::string cell = line.substr(line.find_first_not_of(' '));
        EXPECT_NE(text.find(cell), std::string::npos) << cell;
    }
    EXPECT_GT(n, 20);
    app()->activateMenuItem("Keyboard and Mouse");
    EXPECT_EQ(app()->textOfWindow("Keyboard and Mouse"), text) << "the same window, raised";
}

TEST(Help, AboutShowsTheVersionTheLicenceTheHomepageAndTheDiagnostics) {
    app()->activateMenuItem("About Orbitra");
    app()->processEvents(50);
    std::string text = app()->textOfWindow("About Orbitra");
    for (std::string part :
         {std::string("Orbitra 0.1.0"), std::string("MIT"),
          std::string("https://github.com/orbitra/orbitra"), platform::diagnostics(view())})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nnot in:\n" << text;
}

// The description and the table cannot drift apart: each menu item is a row that names its menu
// and title and, where it has one, its shortcut.
TEST(Help, EveryMenuItemIsARowOfTheControlsTable) {
    std::istringstream table(controlsTable());
    std::vector<std::string> rows;
    for (std::string row; std::getline(table, row);)
        rows.push_back(row);
    auto plain = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
        return s;
    };
    for (const platform::MenuDescription& menu : mainDescription().menus)
        for (const platform::MenuItemDescription& item : menu.items) {
            std::string path = plain(menu.title) + " > " + plain(item.title);
            std::string key =
                item.keyEquivalent.size() == 1 ? "Ctrl+" + item.keyEquivalent : item.keyEquivalent;
            int found = 0;
            for (const std::string& row : rows)
                found += row.find(path) != std::string::npos && row.find(key) != std::string::npos;
            EXPECT_EQ(found, 1) << path << " with " << key;
        }
}

// Every menu and every item has a letter to pick it with (&), and no two in one place share it.
TEST(Help, EveryMenuAndItemHasAMnemonicOfItsOwn) {
    auto letter = [](const std::string& title) {
        size_t at = title.find('&');
        return at == std::string::npos || at + 1 >= title.size()
                   ? '\0'
                   : char(std::tolower(title[at + 1]));
    };
    std::set<char> bar;
    for (const platform::MenuDescription& menu : mainDescription().menus) {
        EXPECT_NE(letter(menu.title), '\0') << menu.title;
        EXPECT_TRUE(bar.insert(letter(menu.title)).second) << menu.title;
        std::set<char> items;
        for (const platform::MenuItemDescription& item : menu.items) {
            EXPECT_NE(letter(item.title), '\0') << item.title;
            EXPECT_TRUE(items.insert(letter(item.title)).second) << item.title;
        }
    }
}

TEST(Diagnostics, SayWhatTheContextIs) {
    std::string text = platform::diagnostics(view());
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    for (std::string line : {std::string("Orbitra: 0.1.0\n"), std::string("Platform: xcb\n"),
                             "OpenGL renderer: " + std::string(renderer) + "\n",
                             "OpenGL version: " + std::string(version) + "\n",
                             std::string("Rectangle textures: yes\n"),
                             std::string("Swap interval: 1\n"), std::string("1280 x 1024 pixels")})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nnot in:\n" << text;
}

}  // namespace
