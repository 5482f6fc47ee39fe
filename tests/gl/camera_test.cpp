// The camera's matrices read back from OpenGL: the projection for landscape, portrait and square
// views, the clamps of the near and far planes, the model-view order, the fold that leaves the
// picture unchanged, and the first picture's size on screen.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "gl/GLTestSupport.h"
#include "trackball/trackball.h"

namespace {

using gltest::current;
using gltest::matricesNear;
using gltest::Matrix;
using gltest::multiply;
using gltest::rotation;
using gltest::view;

// Builds the matrix that glFrustum is defined to make. With n = 6.5 and f = 13.5, m[10] is -20 / 7
// and m[14] is -175.5 / 7. A symmetric frustum leaves m[8] and m[9] at 0.
Matrix frustum(double l, double r, double b, double t, double n, double f) {
    Matrix m{};
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
    return m;
}

// The look-at of the reset camera: eye (0, 0, -10) towards the origin, up +y.
Matrix resetLookAt() {
    Matrix m{};
    // Looking along +z with +y up puts +x on the left, hence the -1 in m[0]. The origin lands at z
    // = -10, ten units in front of the eye.
    m[0] = -1, m[5] = 1, m[10] = -1, m[14] = -10, m[15] = 1;
    return m;
}

class Camera : public ::testing::Test {
  protected:
    void SetUp() override {
        gltest::resizeView(400, 400);
        gltest::quietView();
    }
    // All tests share one view, so a size override must not outlive the test that set it.
    void TearDown() override { view()->setBoundsSizeForTesting(std::nullopt); }
};

TEST_F(Camera, ResetPutsTheCameraTenUnitsOutLookingAtTheOrigin) {
    BasicOpenGLView* v = view();
    v->camera.viewWidth = 123;
    v->camera.viewHeight = 45;
    v->resetCamera();
    EXPECT_EQ(v->camera.aperture, 40.0);
    EXPECT_EQ(v->camera.viewPos.z, -10.0);
    EXPECT_EQ(v->camera.viewDir.z, 10.0);
    // The direction is the position negated, which makes x and y negative zeros. EXPECT_EQ treats
    // -0.0 and 0.0 as equal, so the sign bits are checked instead.
    EXPECT_TRUE(std::signbit(v->camera.viewDir.x) && std::signbit(v->camera.viewDir.y));
    EXPECT_EQ(v->camera.viewUp.y, 1.0);
    EXPECT_EQ(v->camera.rotPoint.x, 0.0);
    EXPECT_EQ(v->camera.viewWidth, 123) << "the reset keeps the view size";
    EXPECT_EQ(v->camera.viewHeight, 45);
}

TEST_F(Camera, ProjectionOfTheResetCameraForEachShapeOfView) {
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"landscape_400x300", 400, 300},
                 {"portrait_300x400", 300, 400},
                 {"square_300x300", 300, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view()->setBoundsSizeForTesting(platform::Size{double(c.width), double(c.height)});
        view()->resizeGL();
        // The planes lie 3.5 in front of and behind the origin, seen from 10 units away. Half the
        // near plane's shorter side is 6.5 tan 20 degrees, about 2.37.
        double n = 6.5, f = 13.5, wd2 = n * std::tan(0.0174532925 * 40.0 / 2);
        double ratio = static_cast<float>(c.width) / static_cast<float>(c.height);
        // The aperture spans the shorter side of the view. At 400 x 300 the width grows by 4/3; at
        // 300 x 400 the ratio is 0.75 and the height grows by 1/0.75 instead.
        Matrix want = ratio >= 1 ? frustum(-ratio * wd2, ratio * wd2, -wd2, wd2, n, f)
                                 : frustum(-wd2, wd2, -wd2 / ratio, wd2 / ratio, n, f);
        EXPECT_TRUE(matricesNear(current(GL_PROJECTION_MATRIX), want, 1e-6));
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
    }
}

// Near is -z - 3.5 but at least 0.00001, and far is -z + 3.5 but at least 1. At z = -1 near would
// be -2.5 and is clamped while far is 4.5; at z = 3 far would be 0.5 and becomes 1.
TEST_F(Camera, NearAndFarPlanesAreClamped) {
    struct Case {
        const char* name;
        double z, near, far;
    } cases[] = {
        {"reset_distance", -10.0, 6.5, 13.5},
        {"at_3_5_near_clamped", -3.5, 0.00001, 7.0},
        {"inside_the_slab", -1.0, 0.00001, 4.5},
        {"beyond_the_far_side_both_clamped", 3.0, 0.00001, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view()->camera.viewPos.z = c.z;
        view()->updateProjection();
        // A square view: ratio 1, so the frustum is symmetric about wd2.
        double wd2 = c.near * std::tan(0.0174532925 * 40.0 / 2);
        Matrix want = frustum(-wd2, wd2, -wd2, wd2, c.near, c.far);
        // OpenGL keeps its matrices in single precision.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(current(GL_PROJECTION_MATRIX)[i], want[i],
                        2.5e-7 * std::max(1.0, std::fabs(want[i])))
                << "element " << i;
    }
}

// A height or width of 0 leaves no usable aspect ratio. The sizes go through drawRect, the path of
// an ordinary frame, and the tolerance of 0 demands exactly the matrix from before.
TEST_F(Camera, AZeroSizedViewKeepsThePreviousProjection) {
    Matrix before = current(GL_PROJECTION_MATRIX);
    for (platform::Size size :
         {platform::Size{400, 0}, platform::Size{0, 0}, platform::Size{0, 300}}) {
        view()->setBoundsSizeForTesting(size);
        view()->drawRect(view()->bounds());
        Matrix after = current(GL_PROJECTION_MATRIX);
        for (double e : after)
            ASSERT_TRUE(std::isfinite(e));
        EXPECT_TRUE(matricesNear(after, before, 0));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(Camera, ACameraSoFarOutThatThePlanesMeetInSinglePrecisionKeepsTheProjection) {
    // Near and far lie 7 apart; a million million units out they round to the same float,
    // where glFrustum would fail.
    Matrix before = current(GL_PROJECTION_MATRIX);
    // Neighbouring floats near 1e12 are 65536 apart, so a gap of 7 vanishes. Near 1e5, used below,
    // they are about 0.008 apart and the planes stay distinct.
    view()->camera.viewPos.z = -1.0e12;
    view()->updateProjection();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(matricesNear(current(GL_PROJECTION_MATRIX), before, 0));
    view()->camera.viewPos.z = -1.0e5;  // still apart in single precision
    view()->updateProjection();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // A changed matrix shows that the projection is kept only for planes that meet, not for every
    // distant camera.
    EXPECT_FALSE(matricesNear(current(GL_PROJECTION_MATRIX), before, 0));
}

// The camera stores whole pixels, so the 300 it keeps never equals 300.5 and each resizeGL finds a
// change again. The info texture's update flag makes this visible.
TEST_F(Camera, AFractionalSizeIsAppliedAgainOnEveryFrame) {
    BasicOpenGLView* v = view();
    v->setBoundsSizeForTesting(platform::Size{400, 300.5});
    for (int frame = 0; frame < 3; ++frame) {
        // Generating the texture clears its update flag, so a flag found set below must come from
        // resizeGL.
        v->infoStringTex->genTexture();  // clean
        v->resizeGL();
        EXPECT_TRUE(v->infoStringTex->requiresUpdate()) << "frame " << frame;
        EXPECT_EQ(v->camera.viewHeight, 300);
    }
    v->setBoundsSizeForTesting(platform::Size{400, 300});
    // This first call takes in the change from 300.5 to 300. Only the second call, after the
    // texture is generated, shows that an unchanged size is left alone.
    v->resizeGL();
    v->infoStringTex->genTexture();
    v->resizeGL();
    EXPECT_FALSE(v->infoStringTex->requiresUpdate()) << "a whole size is applied once";
}

TEST_F(Camera, ModelViewAppliesDragThenWorldThenObject) {
    BasicOpenGLView* v = view();
    // Each rotation has its own axis and angle. Such rotations do not commute, so a wrong order
    // gives a different matrix.
    float drag[4] = {30, 0, 1, 0}, world[4] = {50, 1, 0, 0}, object[4] = {70, 0, 0, 1};
    std::copy(drag, drag + 4, gTrackBallRotation);
    std::copy(world, world + 4, v->worldRotation);
    std::copy(object, object + 4, v->objectRotation);
    gTrackball = GL_TRUE;
    gTrackingViewInfo = v;
    // The wanted matrix leaves these values out: updateModelView must set them to zero without
    // applying them.
    v->rRot[0] = 5, v->rRot[1] = 6, v->rRot[2] = 7;
    v->updateModelView();
    // The rightmost factor acts on a vertex first: object, then world, then drag, then the camera.
    Matrix want = multiply(multiply(multiply(resetLookAt(), rotation(drag)), rotation(world)),
                           rotation(object));
    EXPECT_TRUE(matricesNear(current(GL_MODELVIEW_MATRIX), want, 1e-6));
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    for (float r : v->rRot)
        EXPECT_EQ(r, 0.0f);

    // Outside this view's drag the drag rotation is not applied.
    gTrackingViewInfo = nullptr;
    // gTrackball is still set here, so clearing the tracked view alone must be enough to drop the
    // drag rotation.
    v->updateModelView();
    want = multiply(multiply(resetLookAt(), rotation(world)), rotation(object));
    EXPECT_TRUE(matricesNear(current(GL_MODELVIEW_MATRIX), want, 1e-6));
}

TEST_F(Camera, RecordsWithAngleZeroContributeNothingEvenWithAZeroAxis) {
    BasicOpenGLView* v = view();
    // The axis is not of unit length, which must not matter at an angle of 0.
    float zeroAngle[4] = {0, 0.3f, 0.4f, 0.5f};
    std::copy(zeroAngle, zeroAngle + 4, v->objectRotation);
    gTrackingViewInfo = v;  // with gTrackBallRotation all zero
    v->updateModelView();
    EXPECT_TRUE(matricesNear(current(GL_MODELVIEW_MATRIX), resetLookAt(), 1e-9));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Camera, FoldingAFinishedDragLeavesThePictureUnchanged) {
    BasicOpenGLView* v = view();
    float world[4] = {40, 0.6f, 0.8f, 0};
    std::copy(world, world + 4, v->worldRotation);
    float object[4] = {25, 0, 0, 1};
    std::copy(object, object + 4, v->objectRotation);
    platform::Event press =
        platform::Event::mouseEvent(platform::Event::Type::LeftMouseDown, {200, 200}, 0);
    v->dispatchEvent(&press);
    platform::Event drag =
        platform::Event::mouseEvent(platform::Event::Type::LeftMouseDragged, {290, 150}, 0);
    v->dispatchEvent(&drag);
    // Without a real rotation from the drag, the comparison after the release would prove nothing.
    ASSERT_GT(gTrackBallRotation[0], 0.0f);
    v->updateModelView();
    Matrix during = current(GL_MODELVIEW_MATRIX);
    platform::Event release =
        platform::Event::mouseEvent(platform::Event::Type::LeftMouseUp, {290, 150}, 0);
    v->dispatchEvent(&release);
    v->updateModelView();
    // The tolerance is wider than for a directly built matrix because combining the rotations into
    // a single-precision record rounds them.
    EXPECT_TRUE(matricesNear(current(GL_MODELVIEW_MATRIX), during, 1e-5));
}

TEST_F(Camera, TheFirstPictureShowsTheFrontFaceAtItsSize) {
    gltest::Frame f = gltest::renderFrame();
    int top = -1, bottom = -1;
    for (int y = 0; y < f.height; ++y) {
        gltest::Pixel p = f.at(f.width / 2, y);
        // Counts a pixel as part of the face when its colours add up to more than 30, so a dark
        // background is passed over. The first such row sets top and the last sets bottom.
        if (p.r + p.g + p.b > 30) {
            if (top < 0) top = y;
            bottom = y;
        }
    }
    // 1.5 / (8.5 tan 20 degrees) of the half-height on each side: 48.5 % of the height.
    double share = double(bottom - top + 1) / f.height;
    // The face is 1.5 units nearer than the origin, thus 8.5 from the eye. In this view of 400
    // rows it should cover about 194, give or take 4. If no row is bright the share is 1/400 and
    // the test fails.
    EXPECT_NEAR(share, 1.5 / (8.5 * std::tan(20.0 * M_PI / 180.0)), 0.01);
}

}  // namespace
