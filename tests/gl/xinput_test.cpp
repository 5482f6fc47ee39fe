// One drag sent as real X input through the server into the running view: the press, the
// motion and the release reach the handlers and turn the cube. It runs alone on the display, so
// the pointer lands on this process's window.
#include <gtest/gtest.h>
#include <unistd.h>

#include "GLTestSupport.h"
#include "ProgramDriver.h"

namespace {

using gltest::view;

class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        gltest::resizeView(400, 300);
        gltest::quietView();
    }
};

TEST_F(Input, ARealDragThroughTheXServerTurnsTheCube) {
    e2e::Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    Window top = desktop.waitForWindow(5000, getpid());
    ASSERT_NE(top, 0u);
    int x, y, w, h;
    desktop.originOf(desktop.viewWindow(top), &x, &y, &w, &h);
    desktop.moveTo(x + w / 2, y + h / 2);
    desktop.button(1, true);
    for (int i = 1; i <= 10; ++i) {
        desktop.moveTo(x + w / 2 + i * 6, y + h / 2);
        gltest::app()->processEvents(10);
    }
    EXPECT_TRUE(gTrackball);
    EXPECT_GT(gTrackBallRotation[0], 5.0f);
    desktop.button(1, false);
    desktop.sync();
    gltest::app()->processEvents(50);
    EXPECT_FALSE(gTrackball);
    // A drag to the right turns the front face to the right: about +y.
    EXPECT_GT(view()->worldRotation[0], 5.0f);
    EXPECT_GT(view()->worldRotation[2], 0.99f);
}

}  // namespace
