// The view under what the user's machine imposes: a locale that writes numbers with a decimal
// comma (the toolkit sets the process's locale from the environment), and a driver that runs out
// of memory in a frame.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gl/GLTestSupport.h"
#include "platform/Log.h"

namespace {

using gltest::view;

// The locales with a decimal comma, made from the C library's sources into a directory of the
// test's own (LOCPATH) where the system has not generated them.
class Locales : public ::testing::Test {
  protected:
    static std::string directory;
    static void SetUpTestSuite() {
        char dir[] = "/tmp/orbitra-locales-XXXXXX";
        if (!mkdtemp(dir)) return;
        directory = dir;
        for (const char* name : {"de_DE", "tr_TR"}) {
            std::string command = "localedef -i " + std::string(name) + " -f UTF-8 " + directory +
                                  "/" + name + ".UTF-8 >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0) return;
        }
        setenv("LOCPATH", directory.c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("LOCPATH");
        if (!directory.empty() && std::system(("rm -rf '" + directory + "'").c_str()) != 0)
            std::perror("rm");
    }
    void SetUp() override {
        previous_ = std::setlocale(LC_ALL, nullptr);
        gltest::resizeView(400, 300);
    }
    void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

    // Every label shown with texts that hold numbers: the camera, the size, the message, the
    // error, at a fixed time.
    gltest::Frame overlayWithEveryLabel() {
        BasicOpenGLView* v = view();
        gltest::quietView();
        v->fInfo = true;
        gltest::setElapsed(1000.25);
        v->update();  // the message: "update at 1000.2 secs"
        reportError("a test error");
        v->updateInfoString();
        v->updateProjection();  // the camera label, made anew as the saved camera was reset
        return gltest::renderFrame();
    }

  private:
    std::string previous_;
};
std::string Locales::directory;

TEST_F(Locales, LabelsAndTheLogWriteNumbersWithAPointInEveryLocale) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    gltest::LogCapture inC;
    gltest::Frame expected = overlayWithEveryLabel();
    ASSERT_FALSE(inC.messages().empty());
    EXPECT_NE(inC.messages().back().find("(at time: 1000.2 secs)."), std::string::npos)
        << inC.messages().back();

    for (const char* name : {"de_DE.UTF-8", "tr_TR.UTF-8"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << "the locale could not be made";
        ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the locale has no decimal comma";
        gltest::LogCapture log;
        gltest::Frame frame = overlayWithEveryLabel();
        ASSERT_EQ(frame.rgba.size(), expected.rgba.size());
        size_t differing = 0;
        for (size_t i = 0; i < frame.rgba.size(); ++i)
            if (frame.rgba[i] != expected.rgba[i]) ++differing;
        EXPECT_EQ(differing, 0u) << "the labels differ from those in the C locale";
        ASSERT_FALSE(log.messages().empty());
        EXPECT_EQ(log.messages().back(), inC.messages().back());
        EXPECT_EQ(platform::stringWithFormat("%0.1f", 2.5), "2.5");
        // Outside the program's texts the locale stays the toolkit's.
        EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    }
}

// GL_OUT_OF_MEMORY in a frame (here a texture larger than the driver will allocate, asked for
// before the frame's error check) is logged once; the frames after it at the same size are not
// drawn; a new size draws again.
TEST(OutOfMemory, AFrameThatRanOutIsNotTriedAgainUntilTheSizeChanges) {
    gltest::resizeView(400, 300);
    gltest::quietView();
    BasicOpenGLView* v = view();
    v->fAnimate = true;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, largest, largest, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);

    gltest::LogCapture log;
    uint64_t before = v->openGLContext()->swapCount();
    v->drawRect(v->bounds());
    ASSERT_EQ(log.messages().size(), 1u) << "the driver did not run out of memory";
    EXPECT_NE(log.messages()[0].find("out of memory"), std::string::npos) << log.messages()[0];
    EXPECT_EQ(v->openGLContext()->swapCount(), before + 1);
    for (int tick = 0; tick < 10; ++tick)
        v->animationTimer(nullptr);
    v->drawRect(v->bounds());
    EXPECT_EQ(v->openGLContext()->swapCount(), before + 1) << "frames were tried again";
    EXPECT_EQ(log.messages().size(), 1u);

    gltest::resizeView(420, 300);
    uint64_t resized = v->openGLContext()->swapCount();
    v->drawRect(v->bounds());
    EXPECT_EQ(v->openGLContext()->swapCount(), resized + 1) << "a new size does not draw";
    EXPECT_EQ(log.messages().size(), 1u);
    v->fAnimate = false;
}

}  // namespace
