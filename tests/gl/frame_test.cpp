// The view's preparation and its frame: the fixed OpenGL state, presentation by swap or flush,
// the overlay only when shown, and the cube's colours, culling and hidden edges.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include "gl/GLTestSupport.h"
#include "trackball/trackball.h"

namespace {

using gltest::Pixel;
using gltest::view;

class Frame : public ::testing::Test {
  protected:
    void SetUp() override {
        gltest::resizeView(400, 400);
        gltest::quietView();
    }
};

TEST_F(Frame, PreparationLeavesTheFixedStateAndTheLabels) {
    BasicOpenGLView* v = view();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint value = 0;
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(value, GL_CCW);
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_BACK);
    GLfloat offset[2] = {0, 0}, clear[4] = {1, 1, 1, 1};
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &offset[0]);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &offset[1]);
    EXPECT_EQ(offset[0], 1.0f);
    EXPECT_EQ(offset[1], 1.0f);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (float c : clear)
        EXPECT_EQ(c, 0.0f);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
    GLboolean doubleBuffer = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffer);
    EXPECT_TRUE(doubleBuffer);
    EXPECT_EQ(v->openGLContext()->swapInterval(), 1);
    EXPECT_EQ(v->shapeSize, 7.0f);
    ASSERT_TRUE(v->stanStringAttrib);
    ASSERT_TRUE(v->stanStringAttrib->font());
    EXPECT_EQ(v->stanStringAttrib->font()->name(), "Helvetica");
    EXPECT_EQ(v->stanStringAttrib->font()->pointSize(), 12.0);
    ASSERT_TRUE(v->stanStringAttrib->foregroundColor());
    EXPECT_EQ(v->stanStringAttrib->foregroundColor()->alphaComponent(), 1.0);
    ASSERT_TRUE(v->helpStringTex);
    ASSERT_TRUE(v->msgStringTex);
    EXPECT_FALSE(v->capStringTex);
}

TEST_F(Frame, PixelFormatAsksForWindowDoubleBufferAndDepth16Only) {
    auto format = BasicOpenGLView::basicPixelFormat();
    ASSERT_TRUE(format);
    EXPECT_TRUE(format->window());
    EXPECT_TRUE(format->doubleBuffer());
    EXPECT_EQ(format->depthSize(), 16);
    const uint32_t unknown[] = {platform::OpenGLPFADoubleBuffer, 99, 0};
    EXPECT_FALSE(platform::PixelFormat::initWithAttributes(unknown));
}

TEST_F(Frame, SwapsOutsideALiveResizeAndOnlyFlushesInOneWithTheSpinOff) {
    BasicOpenGLView* v = view();
    struct Case {
        const char* name;
        bool liveResize, animate;
        int swaps;
    } cases[] = {
        {"outside_live_resize", false, false, 1},
        {"outside_live_resize_spinning", false, true, 1},
        {"live_resize_spin_off", true, false, 0},
        {"live_resize_spinning", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v->setInLiveResizeForTesting(c.liveResize);
        v->fAnimate = c.animate;
        uint64_t before = v->openGLContext()->swapCount();
        v->drawRect(v->bounds());
        EXPECT_EQ(v->openGLContext()->swapCount() - before, uint64_t(c.swaps));
    }
    v->setInLiveResizeForTesting(false);
}

TEST_F(Frame, UpdateInALiveResizeSetsTheMessageButNotTheInformation) {
    BasicOpenGLView* v = view();
    gltest::setElapsed(5.06);
    v->infoStringTex->useStaticFrame({10, 10});  // a marker that only a new text would clear
    v->setInLiveResizeForTesting(true);
    v->update();
    EXPECT_NEAR(v->msgTime, 5.06, 1e-6);
    EXPECT_EQ(v->msgStringTex->string()->string(), "update at 5.1 secs");
    EXPECT_TRUE(v->infoStringTex->staticFrame());
    std::string info = v->infoStringTex->string()->string();

    v->setInLiveResizeForTesting(false);
    v->setBoundsSizeForTesting(platform::Size{640, 480});
    v->update();
    EXPECT_NE(v->infoStringTex->string()->string(), info);
    EXPECT_EQ(v->infoStringTex->string()->string().rfind("(640 x 480) \n", 0), 0u);
    v->setBoundsSizeForTesting(std::nullopt);
    v->infoStringTex->useDynamicFrame();
}

TEST_F(Frame, TheOverlayIsDrawnOnlyWhenShown) {
    BasicOpenGLView* v = view();
    v->fDrawHelp = false;
    // The camera label's box sits at (10, 10) from the top left, where the cube never reaches.
    v->fInfo = false;
    Pixel without = gltest::renderFrame().at(14, 14);
    EXPECT_TRUE(gltest::near(without, {0, 0, 0, 0}));
    v->fInfo = true;
    Pixel with = gltest::renderFrame().at(14, 14);
    EXPECT_GT(with.r + with.g + with.b, 3 * 40) << "no label box where the camera label belongs";
}

TEST_F(Frame, TheFaceInFrontShowsItsCornerColours) {
    // From the reset camera the face z = -1.5 faces the viewer, world +x on the left.
    gltest::Frame f = gltest::renderFrame();
    int c = 200, d = 90;  // about 0.45 of the half-size in from the centre
    EXPECT_TRUE(gltest::near(f.at(c - d, c - d), {220, 0, 220, 255}, 40)) << "magenta top left";
    EXPECT_TRUE(gltest::near(f.at(c + d, c - d), {35, 0, 220, 255}, 40)) << "blue top right";
    EXPECT_TRUE(gltest::near(f.at(c - d, c + d), {220, 0, 35, 255}, 40)) << "red bottom left";
    EXPECT_TRUE(gltest::near(f.at(c + d, c + d), {35, 0, 35, 255}, 40)) << "black bottom right";
    EXPECT_TRUE(gltest::near(f.at(c, c), {128, 0, 128, 255}, 8)) << "the front face's middle";
}

TEST_F(Frame, TheOppositeFaceTurnedToTheViewerHasTheWhiteCorner) {
    BasicOpenGLView* v = view();
    v->worldRotation[0] = 180.0f;
    v->worldRotation[2] = 1.0f;  // half a turn about y: the face z = +1.5 in front
    gltest::Frame f = gltest::renderFrame();
    int c = 200, d = 90;
    EXPECT_TRUE(gltest::near(f.at(c + d, c - d), {220, 220, 220, 255}, 40)) << "white top right";
    EXPECT_TRUE(gltest::near(f.at(c - d, c - d), {35, 220, 220, 255}, 40)) << "cyan top left";
    EXPECT_TRUE(gltest::near(f.at(c - d, c + d), {35, 220, 35, 255}, 40)) << "green bottom left";
    EXPECT_TRUE(gltest::near(f.at(c + d, c + d), {220, 220, 35, 255}, 40)) << "yellow bottom right";
}

TEST_F(Frame, HiddenEdgesAndBackFacesDoNotShowThrough) {
    // The hidden face behind projects inside the front face; its black edges would cross the
    // middle row at about 0.36 of the half-width, and its colour would replace the front's.
    gltest::Frame f = gltest::renderFrame();
    int y = 200;
    for (int x = 200 - 85; x <= 200 + 85; ++x) {
        Pixel p = f.at(x, y);
        ASSERT_GT(p.r + p.b, 60) << "a black edge shows through at x = " << x;
        ASSERT_LT(p.g, 10) << "a hidden face shows through at x = " << x;
    }
}

TEST_F(Frame, FromACornerAtMostThreeFacesAreFilled) {
    BasicOpenGLView* v = view();
    // Turn so that the corner 6 points at the viewer: three faces meet under it.
    float tilt[4] = {45.0f, 0.0f, 1.0f, 0.0f};
    float down[4] = {35.26439f, 1.0f, 0.0f, 0.0f};
    addToRotationTrackball(tilt, v->worldRotation);
    addToRotationTrackball(down, v->worldRotation);
    gltest::Frame f = gltest::renderFrame();
    // The corner nearest the viewer is black (corner 6) or white (corner 0) at the centre.
    Pixel centre = f.at(200, 200);
    bool blackOrWhite =
        (centre.r + centre.g + centre.b) < 90 || (centre.r + centre.g + centre.b) > 650;
    EXPECT_TRUE(blackOrWhite) << centre.r << " " << centre.g << " " << centre.b;
}

// Each side in turn faces the viewer: it is filled (front-facing, so not culled) and shows the
// colours of its own four corners where they project.
TEST_F(Frame, EverySideFacesTheViewerFilledWithItsCornerColours) {
    static const double corners[8][3] = {{1, 1, 1},  {1, -1, 1},  {-1, -1, 1},  {-1, 1, 1},
                                         {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}};
    static const int colours[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255},
                                      {255, 0, 255},   {255, 0, 0},   {0, 0, 0},   {0, 0, 255}};
    struct Side {
        const char* name;
        int corners[4];
        float turn[4];  // brings the side in front of the camera
    } sides[] = {
        {"z_plus", {3, 2, 1, 0}, {180, 0, 1, 0}}, {"x_minus", {2, 3, 7, 6}, {-90, 0, 1, 0}},
        {"x_plus", {0, 1, 5, 4}, {90, 0, 1, 0}},  {"y_plus", {3, 0, 4, 7}, {-90, 1, 0, 0}},
        {"y_minus", {1, 2, 6, 5}, {90, 1, 0, 0}}, {"z_minus", {4, 5, 6, 7}, {0, 0, 0, 0}},
    };
    BasicOpenGLView* v = view();
    for (const Side& side : sides) {
        SCOPED_TRACE(side.name);
        for (int i = 0; i < 4; ++i)
            v->worldRotation[i] = side.turn[i];
        gltest::Frame f = gltest::renderFrame();
        GLdouble model[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        double px[4], py[4], cx = 0, cy = 0;
        for (int k = 0; k < 4; ++k) {
            const double* c = corners[side.corners[k]];
            double z;
            gluProject(c[0] * 1.5, c[1] * 1.5, c[2] * 1.5, model, projection, viewport, &px[k],
                       &py[k], &z);
            cx += px[k] / 4, cy += py[k] / 4;
        }
        // Filled: the middle of the side is not the black background.
        gltest::Pixel middle = f.at(int(cx), f.height - 1 - int(cy));
        EXPECT_GT(middle.r + middle.g + middle.b, 100) << "the side is not drawn";
        // Near each corner (85 % of the way out from the middle) that corner's colour dominates.
        for (int k = 0; k < 4; ++k) {
            int x = int(cx + 0.85 * (px[k] - cx)), y = f.height - 1 - int(cy + 0.85 * (py[k] - cy));
            const int* want = colours[side.corners[k]];
            EXPECT_TRUE(gltest::near(f.at(x, y), {want[0], want[1], want[2], 255}, 70))
                << "corner " << side.corners[k];
        }
    }
}

TEST_F(Frame, FirstResponderAnswersAreAlwaysTrue) {
    BasicOpenGLView* v = view();
    EXPECT_TRUE(v->acceptsFirstResponder());
    EXPECT_TRUE(v->becomeFirstResponder());
    EXPECT_TRUE(v->resignFirstResponder());
    gTrackball = GL_TRUE;
    gTrackingViewInfo = v;
    EXPECT_TRUE(v->acceptsFirstResponder());
    EXPECT_TRUE(v->resignFirstResponder());
}

// The swap interval goes through the window's surface format, which Qt hands to the driver as
// the context is made current on the native window made anew with it: the view goes on
// presenting through each change, and says the interval it has. (llvmpipe's GLX cannot say the
// drawable's interval: glXQueryDrawable of GLX_SWAP_INTERVAL_EXT calls a function it lacks.)
TEST_F(Frame, TheSwapIntervalChangesAndTheViewGoesOnPresenting) {
    BasicOpenGLView* v = view();
    for (int interval : {0, 1}) {
        SCOPED_TRACE(interval);
        v->openGLContext()->setValues(&interval, platform::OpenGLContextParameter::SwapInterval);
        EXPECT_EQ(v->openGLContext()->swapInterval(), interval);
        ASSERT_TRUE(gltest::app()->waitForExposed());
        uint64_t before = v->openGLContext()->swapCount();
        v->setNeedsDisplay(true);
        ASSERT_TRUE(gltest::pumpUntil([&] { return v->openGLContext()->swapCount() > before; }));
    }
}

}  // namespace
