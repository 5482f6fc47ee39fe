// The overlay, the spin and error reporting, on the settable clock (nothing here sleeps):
// label places, fades and texts, the animation's ticks and limits, the menu commands, and the
// error label and log line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <cmath>

#include "gl/GLTestSupport.h"
#include "platform/Date.h"
#include "text/GLString.h"
#include "trackball/trackball.h"

namespace {

using gltest::Box;
using gltest::view;
using platform::Size;

// Fixture that fixes the view's reported bounds at 640 x 480, so that label places can be checked
// as plain numbers. Each test starts with the overlay on and with both timed labels, message and
// error, outside their ten-second windows. A test that wants one of them drawn sets the clock and
// that label's time itself. The fixtures for errors and animation build on this one.
class Overlay : public ::testing::Test {
  protected:
    void SetUp() override {
        gltest::resizeView(400, 300);
        gltest::quietView();
        view()->setBoundsSizeForTesting(Size{640, 480});
        // resizeGL has to follow the override, since it is what makes the view take up the new
        // size. The message time is set after it because a change of size posts a message of its
        // own.
        view()->resizeGL();
        view()->fInfo = true;
        // A message long past, and no error window open.
        view()->msgTime = -100.0;
        // Zero would not do here: with the clock at 5 s, a time of 0 is an age of 5 s and the
        // window would count as open. At -100 it is closed from the clock's start on.
        gErrorTime = -100.0f;
    }
    void TearDown() override {
        view()->setBoundsSizeForTesting(std::nullopt);
        // The tests share the view and its labels, so a static frame given in one test would
        // otherwise fix the label's size in the next. The error label is null until a first error
        // has been reported, hence the check in the loop.
        for (auto* label : {view()->infoStringTex.get(), view()->camStringTex.get(),
                            view()->helpStringTex.get(), view()->msgStringTex.get(), gErrStringTex})
            if (label) label->useDynamicFrame();
    }
    // The labels' boxes as drawInfo places them.
    std::vector<Box> overlayBoxes() {
        // Runs drawInfo itself, without the rest of a frame, so the result holds labels alone, and
        // the GL state that drawInfo leaves can be examined afterwards.
        return gltest::feedbackBoxes([] { view()->drawInfo(); });
    }
    // Looks for a box anywhere in the list, so the order of drawing does not matter. The tolerance
    // takes up the rounding of coordinates on their way through GL.
    static bool placed(const std::vector<Box>& boxes, double x, double y, double w, double h) {
        for (const Box& b : boxes)
            if (std::fabs(b.x - x) < 1e-3 && std::fabs(b.y - y) < 1e-3 &&
                std::fabs(b.width - w) < 1e-3 && std::fabs(b.height - h) < 1e-3)
                return true;
        return false;
    }
    // The same search as placed, but a failure lists the boxes that were drawn, which shows
    // whether a label is missing or merely moved.
    static ::testing::AssertionResult at(const std::vector<Box>& boxes, double x, double y,
                                         double w, double h) {
        if (placed(boxes, x, y, w, h)) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "no label at (" << x << ", " << y << ") "
                                                     << w << " x " << h << "; drawn:";
        for (const Box& b : boxes)
            failure << " (" << b.x << ", " << b.y << ") " << b.width << " x " << b.height;
        return failure;
    }
    // The error label comes into being with the first reported error. Callers set gErrorTime after
    // this call, so that the time they choose is the one that counts.
    void ensureErrorLabel() {
        if (!gErrStringTex) reportError("a test error");
    }
};

// Static frames make the places independent of font metrics. From the bottom, with a margin of 10
// and gaps of 3: camera at 10, message at 10 + 20 + 3 = 33, error at 33 + 20 + 3 = 56. The
// information hangs from the top at 480 - 10 - 52 = 418. Help is centred across, (640 - 300) / 2 =
// 170, and its 146 is a third of the free height, 440 / 3, rounded down.
TEST_F(Overlay, LabelsSitAtTheirPlacesIn640x480) {
    BasicOpenGLView* v = view();
    ensureErrorLabel();
    gltest::setElapsed(1000.0);
    v->msgTime = 999.0;   // message window open
    gErrorTime = 999.0f;  // error window open
    v->infoStringTex->useStaticFrame(Size{200, 52});
    v->camStringTex->useStaticFrame(Size{300, 20});
    v->msgStringTex->useStaticFrame(Size{100, 20});
    v->helpStringTex->useStaticFrame(Size{300, 40});
    gErrStringTex->useStaticFrame(Size{150, 15});

    for (bool help : {true, false}) {
        SCOPED_TRACE(help ? "help shown" : "help hidden");
        v->fDrawHelp = help;
        std::vector<Box> boxes = overlayBoxes();
        EXPECT_TRUE(at(boxes, 10, 418, 200, 52)) << "information";
        EXPECT_TRUE(at(boxes, 10, 10, 300, 20)) << "camera";
        EXPECT_TRUE(at(boxes, 10, 33, 100, 20)) << "message";
        EXPECT_TRUE(at(boxes, 10, 56, 150, 15)) << "error";
        EXPECT_EQ(placed(boxes, 170, 146, 300, 40), help) << "help";
        EXPECT_EQ(boxes.size(), help ? 5u : 4u);
    }

    // Once the message's window has passed, the error moves up into its place.
    v->msgTime = 980.0;
    // The message is now 1000 - 980 = 20 s old and is not drawn. The loop's last pass left help
    // hidden, which is why three boxes remain and not four.
    std::vector<Box> boxes = overlayBoxes();
    EXPECT_TRUE(at(boxes, 10, 33, 150, 15)) << "error in the message's place";
    EXPECT_EQ(boxes.size(), 3u) << "information, camera and error";
}

// From a state unlike OpenGL's defaults in everything the overlay touches: what it saves comes
// back as it was, not as the defaults; blending and rectangle texturing end disabled.
TEST_F(Overlay, TheOverlayRestoresWhatItTouches) {
    for (bool depth : {true, false}) {
        SCOPED_TRACE(depth ? "depth test on" : "depth test off");
        // The matrices are pushed before they are changed, each in its own mode, so that the end
        // of the pass can pop them and leave the shared context as it was.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(-3, 5, -2, 7, 1, 9);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(1.5f, -2.5f, 0.25f);
        glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glEnable(GL_TEXTURE_RECTANGLE);
        if (depth)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        // The mode is left on the texture matrix, which is neither of the two the overlay works
        // with, so a mode that was not put back shows. It comes last because the calls above need
        // the other modes.
        glMatrixMode(GL_TEXTURE);
        GLdouble projection[16], model[16], after[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, model);

        view()->drawInfo();

        GLint mode = 0, source = 0, destination = 0, bound = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_TEXTURE);
        glGetDoublev(GL_PROJECTION_MATRIX, after);
        // Exact comparison is right here: a matrix that is saved and restored comes back bit for
        // bit, while one that was undone by an inverse transformation would show rounding.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(after[i], projection[i]) << "projection " << i;
        glGetDoublev(GL_MODELVIEW_MATRIX, after);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(after[i], model[i]) << "model-view " << i;
        EXPECT_EQ(bool(glIsEnabled(GL_DEPTH_TEST)), depth);
        // Blending and rectangle texturing were switched on above, so finding them off shows that
        // drawInfo itself ends by disabling them rather than restoring them.
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_RECTANGLE));
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        EXPECT_EQ(source, GL_SRC_ALPHA) << "the labels' blending is their own";
        EXPECT_EQ(destination, GL_ONE);
        glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
        EXPECT_EQ(GLuint(bound), texture);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        // Puts the context back for the next pass and the next test: no texture bound, GL's
        // default blend factors, depth testing on, and both matrix stacks at their former depth.
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glDeleteTextures(1, &texture);
        glBlendFunc(GL_ONE, GL_ZERO);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
}

// Each fading label's colour comes from its own time: after drawInfo the current colour is the
// last label's fade.
TEST_F(Overlay, EachFadeFollowsItsOwnLabelsTime) {
    // Without the label there would be no error fade to observe. The table moves gErrorTime for
    // each case, so the time set by this call has no effect.
    ensureErrorLabel();
    struct Case {
        const char* name;
        double messageAge, errorAge;  // seconds; 100 is long past
        float want;
    } cases[] = {
        {"only_the_message", 2.5, 100, 0.75f},
        {"only_the_error", 100, 2.5, 0.75f},
        {"only_the_error_older", 100, 7.5, 0.25f},
        {"both_the_error_last", 7.5, 2.5, 0.75f},
        {"neither", 100, 100, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gltest::setElapsed(1000.0);
        // Ages become times on a clock standing at 1000 s. An age of 2.5 s gives 997.5 and a fade
        // of 1 - 2.5 / 10 = 0.75. In the case with both labels the message would leave 0.25, so
        // reading 0.75 shows that the error is drawn last and by its own time.
        view()->msgTime = 1000.0 - c.messageAge;
        gErrorTime = float(1000.0 - c.errorAge);
        view()->drawInfo();
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        // The fade goes into all four components, not into alpha alone.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(colour[i], c.want, 1e-5) << "component " << i;
    }
}

// A size of zero must neither place labels nor upset the projection. The second half draws a whole
// frame at that size and expects no GL error from it.
TEST_F(Overlay, AnEmptyViewDrawsNoOverlay) {
    view()->setBoundsSizeForTesting(Size{0, 0});
    view()->resizeGL();
    EXPECT_TRUE(overlayBoxes().empty());
    view()->drawRect(view()->bounds());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Overlay, NothingIsDrawnWithTheOverlayOff) {
    BasicOpenGLView* v = view();
    v->fInfo = false;
    // The label serves as a tracer: a new string marks it as needing an update, and drawing it
    // would make its texture and clear the mark. A mark still set after the frame means that
    // drawInfo did not run.
    v->helpStringTex->setString("dirty", v->stanStringAttrib.get());
    v->drawRect(v->bounds());
    EXPECT_TRUE(v->helpStringTex->requiresUpdate()) << "drawInfo ran with the overlay off";
    // Puts the real help text back, since later tests use the same label.
    v->createHelpString();
}

// The fade is 1 - age / 10, so 7.5 s leaves 0.25. At exactly 10 s the window is already closed:
// the message is not drawn and the colour is the full 1.0 of the other labels.
TEST_F(Overlay, MessagesFadeOutOverTenSeconds) {
    struct Case {
        const char* name;
        double age, comp;
        bool drawn;
    } cases[] = {{"new", 0.0, 1.0, true},
                 {"after_2_5_s", 2.5, 0.75, true},
                 {"after_7_5_s", 7.5, 0.25, true},
                 {"after_10_s", 10.0, 1.0, false}};
    BasicOpenGLView* v = view();
    v->msgStringTex->useStaticFrame(Size{100, 20});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v->msgTime = 500.0;
        gltest::setElapsed(500.0 + c.age);
        std::vector<Box> boxes = overlayBoxes();
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        for (float component : colour)
            EXPECT_NEAR(component, c.comp, 1e-5);
        // The camera label keeps its natural size in this test, so its height is read rather than
        // assumed. The message sits 3 above it, over the margin of 10.
        EXPECT_EQ(placed(boxes, 10, 10 + v->camStringTex->frameSize().height + 3, 100, 20),
                  c.drawn);
    }
}

TEST_F(Overlay, TextsOfTheCameraInformationAndHelp) {
    BasicOpenGLView* v = view();
    // The -0.0 is a negative zero as printed, so a change of sign in how the viewing direction is
    // worked out would alter this text.
    EXPECT_EQ(v->camStringTex->string()->string(),
              "Camera at (0.0, 0.0, -10.0) looking at (-0.0, -0.0, 10.0) with 40.0 aperture");
    EXPECT_EQ(v->helpStringTex->string()->string(),
              "Cmd-A: animate    Cmd-I: show info \n'h': toggle help ");
    // The -1 turns a missing message label into a failed comparison instead of a null dereference.
    EXPECT_EQ(v->msgStringTex ? v->msgStringTex->boxColor()->alphaComponent() : -1, 0.5);
    v->updateInfoString();
    const std::string info = v->infoStringTex->string()->string();
    EXPECT_EQ(info.rfind("(640 x 480) \n", 0), 0u) << info;
    EXPECT_NE(info.find(reinterpret_cast<const char*>(glGetString(GL_RENDERER))),
              std::string::npos);
    EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 2);

    // With no context current there is no renderer to ask, and the text must say so. The context
    // is made current again before the expectation, because the tests that follow draw with it.
    platform::OpenGLContext::clearCurrentContext();
    v->updateInfoString();
    v->openGLContext()->makeCurrentContext();
    EXPECT_NE(v->infoStringTex->string()->string().find("no OpenGL renderer"), std::string::npos);
}

TEST_F(Overlay, TheCameraTextChangesOnlyWithWhatItShows) {
    BasicOpenGLView* v = view();
    // Making the texture clears the label's need for an update, so the checks below see only what
    // updateCameraString does.
    v->camStringTex->genTexture();
    v->camera.viewUp.x = 0.5;
    v->camera.rotPoint.y = 2.0;
    v->updateCameraString();
    EXPECT_FALSE(v->camStringTex->requiresUpdate()) << "up and rotation point are not shown";
    v->camera.aperture = 30.0;
    v->updateCameraString();
    EXPECT_TRUE(v->camStringTex->requiresUpdate());
    EXPECT_EQ(v->camStringTex->string()->string(),
              "Camera at (0.0, 0.0, -10.0) looking at (-0.0, -0.0, 10.0) with 30.0 aperture");
}

TEST_F(Overlay, AFrameInWhichNothingChangedRegeneratesNoLabel) {
    BasicOpenGLView* v = view();
    // Half a second old, the message is inside its window, so its label is drawn and gets a
    // texture along with the other three.
    v->msgTime = 999.5;
    gltest::setElapsed(1000.0);
    v->drawRect(v->bounds());
    for (GLString* label : {v->infoStringTex.get(), v->camStringTex.get(), v->helpStringTex.get(),
                            v->msgStringTex.get()})
        EXPECT_FALSE(label->requiresUpdate());
    v->drawRect(v->bounds());
    for (GLString* label : {v->infoStringTex.get(), v->camStringTex.get(), v->helpStringTex.get(),
                            v->msgStringTex.get()})
        EXPECT_FALSE(label->requiresUpdate());
}

TEST_F(Overlay, TheInfoCommandTogglesTheOverlayAndItsCheckMark) {
    BasicOpenGLView* v = view();
    v->fInfo = true;
    // The check mark is set by hand to agree with fInfo, so the test does not depend on how an
    // earlier one left the menu.
    v->infoMenuItem->setState(platform::OnState);
    gltest::app()->activateMenuItem("Show Info");
    EXPECT_FALSE(v->fInfo);
    EXPECT_EQ(v->infoMenuItem->state(), platform::OffState);
    EXPECT_TRUE(v->needsDisplay());
    gltest::app()->activateMenuItem("Show Info");
    EXPECT_TRUE(v->fInfo);
    EXPECT_EQ(v->infoMenuItem->state(), platform::OnState);
}

// ---- Errors ----

class Errors : public Overlay {};

// Label and time are compared with what they were before the call, not with fixed values. This
// holds whether or not an earlier test has already made the error label, as a null pointer also
// compares equal to itself.
TEST_F(Errors, NoErrorPendingChangesNothing) {
    gltest::LogCapture log;
    GLString* label = gErrStringTex;
    float time = gErrorTime;
    EXPECT_EQ(glReportError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(gErrStringTex, label);
    EXPECT_EQ(gErrorTime, time);
}

TEST_F(Errors, AnErrorIsLoggedAndShownInTheRedLabel) {
    gltest::LogCapture log;
    gltest::setElapsed(12.34);
    glEnable(0xFFFF);  // not a capability: GL_INVALID_ENUM
    EXPECT_EQ(glReportError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(glReportError(), GLenum(GL_NO_ERROR)) << "one error read per call";
    ASSERT_EQ(log.messages().size(), 1u);
    // The time is shown to one decimal, so 12.34 reads 12.3. The log line ends in a newline and
    // the label's text does not.
    EXPECT_EQ(log.messages()[0], "Error: invalid enumerant (at time: 12.3 secs).\n");
    ASSERT_NE(gErrStringTex, nullptr);
    EXPECT_EQ(gErrStringTex->string()->string(), "Error: invalid enumerant (at time: 12.3 secs).");
    EXPECT_NEAR(gErrorTime, 12.34f, 1e-5);
    EXPECT_EQ(gErrStringTex->string()->font()->name(), "Monaco");
    EXPECT_EQ(gErrStringTex->string()->font()->pointSize(), 9.0);
    EXPECT_EQ(gErrStringTex->string()->foregroundColor()->greenComponent(), 1.0);
    auto box = gErrStringTex->boxColor();
    auto border = gErrStringTex->borderColor();
    EXPECT_EQ(box->redComponent(), 1.0);
    EXPECT_EQ(box->greenComponent(), 0.0);
    // The colour parts are floats widened to double. 0.3f widened is not the double 0.3, so an
    // exact comparison has to widen the same float.
    EXPECT_EQ(box->alphaComponent(), double(0.3f));
    EXPECT_EQ(border->alphaComponent(), double(0.8f));

    // A second error three seconds later: new text and window, the same colours.
    gltest::setElapsed(15.4);
    // Another call with an invalid enumerant: it raises the same kind of error as before and
    // leaves the matrix mode unchanged.
    glMatrixMode(0xFFFF);
    glReportError();
    EXPECT_EQ(gErrStringTex->string()->string(), "Error: invalid enumerant (at time: 15.4 secs).");
    EXPECT_EQ(gErrStringTex->boxColor(), box);
    EXPECT_EQ(gErrStringTex->borderColor(), border);
    EXPECT_NEAR(gErrorTime, 15.4f, 1e-5);
}

// The error is raised outside the frame and the overlay is off, so it must be drawRect itself that
// collects and logs it. Only the start of the line is compared, which leaves its time open.
TEST_F(Errors, TheFrameTakesTheErrorLeftPending) {
    gltest::LogCapture log;
    view()->fInfo = false;
    glEnable(0xFFFF);
    view()->drawRect(view()->bounds());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("Error: invalid enumerant", 0), 0u);
}

// ---- Animation ----

class Animation : public Overlay {
  protected:
    void SetUp() override {
        // The base goes first, since it resets the view. The spin's start values and the switches
        // are then laid over that state.
        Overlay::SetUp();
        BasicOpenGLView* v = view();
        v->rVel[0] = 0.3f, v->rVel[1] = 0.1f, v->rVel[2] = 0.2f;
        v->rAccel[0] = 0.003f, v->rAccel[1] = -0.005f, v->rAccel[2] = 0.004f;
        v->fAnimate = true;
        v->fInfo = false;
        // The time of the last step is a wall-clock time, while label times count from the
        // program's start. This one is second 1000 on the program's clock, far from the label
        // times of -100.
        v->time = gltest::kStartTime + 1000.0;
    }
    // One tick at the given wall-clock seconds after the time of the last step.
    bool tickAfter(double seconds) {
        BasicOpenGLView* v = view();
        // A frame that was drawn ends in a buffer swap, so a changed count tells whether the tick
        // drew. The tick also renews the view's time, so a second call counts on from the first.
        uint64_t swaps = v->openGLContext()->swapCount();
        platform::Date::setNowForTesting(v->time + seconds);
        v->animationTimer(nullptr);
        return v->openGLContext()->swapCount() != swaps;
    }
};

TEST_F(Animation, AwakeningSetsTheSpinAndTheTimer) {
    BasicOpenGLView* v = view();
    ASSERT_NE(v->timer, nullptr);
    // This is 1.0f / 60.0f widened to double; the double 1.0 / 60.0 differs from it in the later
    // digits.
    EXPECT_EQ(v->timer->timeInterval(), 0.01666666753590107);
    EXPECT_TRUE(v->timer->isValid());
}

TEST_F(Animation, ATenthOfASecondFromTheStart) {
    BasicOpenGLView* v = view();
    // A step is scaled by 30 per second, so 0.1 s counts as 3. The velocity moves first, 0.3 +
    // 0.003 x 3 = 0.309, and the angle then uses the new velocity, 0.309 x 3 = 0.927. With the old
    // one it would be 0.9.
    v->updateObjectRotationForTimeDelta(0.1);
    EXPECT_FLOAT_EQ(v->rVel[0], 0.309f);
    EXPECT_FLOAT_EQ(v->rVel[1], 0.085f);
    EXPECT_FLOAT_EQ(v->rVel[2], 0.212f);
    EXPECT_FLOAT_EQ(v->rRot[0], 0.927f);
    EXPECT_FLOAT_EQ(v->rRot[1], 0.255f);
    EXPECT_FLOAT_EQ(v->rRot[2], 0.636f);
    // Composed about x, then y, then z.
    float want[4] = {0, 0, 0, 0};
    // A rotation is an angle in degrees followed by its axis. The order of the additions matters
    // because rotations about different axes do not commute. The same calls on the same floats
    // give the same bits, so the comparison is exact.
    float x[4] = {v->rRot[0], 1, 0, 0}, y[4] = {v->rRot[1], 0, 1, 0}, z[4] = {v->rRot[2], 0, 0, 1};
    addToRotationTrackball(x, want);
    addToRotationTrackball(y, want);
    addToRotationTrackball(z, want);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v->objectRotation[i], want[i]);
}

// Half a second counts as 15. 1.99 + 0.003 x 15 = 2.035 passes the limit, so the velocity becomes
// 2 and the acceleration changes sign. -1.75 + 0.25 x 15 is exactly 2, which does not pass it, so
// the sign stays. The angle uses the clamped velocity: 2 x 15 = 30.
TEST_F(Animation, TheVelocityIsHeldWithinTwo) {
    BasicOpenGLView* v = view();
    struct Case {
        const char* name;
        float velocity, acceleration;
        double deltaTime;
        float wantVelocity, wantAcceleration, wantStep;
    } cases[] = {
        {"passing_two_is_clamped_and_turns_back", 1.99f, 0.003f, 0.5, 2.0f, -0.003f, 30.0f},
        {"passing_minus_two", -1.99f, -0.003f, 0.5, -2.0f, 0.003f, -30.0f},
        {"landing_on_two_is_left_alone", -1.75f, 0.25f, 0.5, 2.0f, 0.25f, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v->rVel[0] = c.velocity;
        v->rAccel[0] = c.acceleration;
        v->rRot[0] = 0.0f;
        v->updateObjectRotationForTimeDelta(c.deltaTime);
        EXPECT_EQ(v->rVel[0], c.wantVelocity);
        EXPECT_EQ(v->rAccel[0], c.wantAcceleration);
        EXPECT_FLOAT_EQ(v->rRot[0], c.wantStep);
    }
}

// The angle is velocity x seconds x 30: 500 wraps to 140, 599.4 to 239.4, and 360 itself stays.
// Ten years back gives about -1.92e10 degrees, where neighbouring floats lie 2048 apart. Adding
// 360 at a time would change nothing there and a loop doing so would not end, so the wrapping must
// not depend on it.
TEST_F(Animation, LargeStepsAreWrappedAndTheTickAlwaysEnds) {
    BasicOpenGLView* v = view();
    struct Case {
        const char* name;
        float velocity;
        double deltaTime;
        float want;  // NaN: anything within [-360, 360]
    } cases[] = {
        {"plus_500", 2.0f, 500.0 / 60.0, 140.0f},
        {"minus_500", -2.0f, 500.0 / 60.0, -140.0f},
        {"exactly_360_stays", 2.0f, 6.0, 360.0f},
        {"clock_back_four_months", 2.0f, -1.0e7, std::nanf("")},
        {"clock_back_ten_years", 2.0f, -3.2e8, std::nanf("")},
        {"clock_forward_within_the_pause", 2.0f, 9.99, 239.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i)
            v->rVel[i] = c.velocity, v->rAccel[i] = 0.0f, v->rRot[i] = 0.0f;
        v->updateObjectRotationForTimeDelta(c.deltaTime);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(std::isfinite(v->rRot[i]));
            EXPECT_LE(std::fabs(v->rRot[i]), 360.0f);
            if (!std::isnan(c.want)) {
                EXPECT_NEAR(v->rRot[i], c.want, 1e-3);
            }
        }
        for (float r : v->objectRotation)
            ASSERT_TRUE(std::isfinite(r));
    }
    float before[4];
    std::copy(v->objectRotation, v->objectRotation + 4, before);
    // NaN and infinity have no angle to wrap to. Once in the rotation they would spread to each
    // later one, so the step has to leave it untouched.
    v->updateObjectRotationForTimeDelta(std::nan(""));
    v->updateObjectRotationForTimeDelta(INFINITY);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v->objectRotation[i], before[i]) << "a non-finite step is skipped";
}

TEST_F(Animation, TicksAdvanceAndDrawOrPauseAfterTenSeconds) {
    BasicOpenGLView* v = view();
    float start[4];
    std::copy(v->objectRotation, v->objectRotation + 4, start);
    EXPECT_TRUE(tickAfter(10.0)) << "exactly 10 s is processed";
    EXPECT_NE(v->objectRotation[0], start[0]);

    std::copy(v->objectRotation, v->objectRotation + 4, start);
    double before = v->time;
    EXPECT_FALSE(tickAfter(10.001)) << "more than 10 s: nothing is drawn";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v->objectRotation[i], start[i]);
    // The time moves on although nothing was drawn. Otherwise the gap would stay above ten seconds
    // and the spin would never start again.
    EXPECT_DOUBLE_EQ(v->time, before + 10.001);

    float velocity = v->rVel[0];
    EXPECT_TRUE(tickAfter(1.0 / 60.0)) << "the next tick goes on from the pause";
    // One sixtieth of a second counts as 30 / 60 = 0.5, so the velocity gains half its
    // acceleration. Had the pause been counted in, the gain would be some 600 times larger.
    EXPECT_NEAR(v->rVel[0], velocity + v->rAccel[0] * 0.5f, 1e-5);
}

TEST_F(Animation, ATurnInThisViewHoldsTheSpinButKeepsDrawing) {
    BasicOpenGLView* v = view();
    // A turn needs both: the flag says that one is in progress, the pointer says in which view.
    // The tick must still draw, so that the turn can be seen.
    gTrackball = GL_TRUE;
    gTrackingViewInfo = v;
    float start[4];
    std::copy(v->objectRotation, v->objectRotation + 4, start);
    float velocity = v->rVel[0];
    EXPECT_TRUE(tickAfter(0.1));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v->objectRotation[i], start[i]);
    EXPECT_EQ(v->rVel[0], velocity);
    // The drag state is global and is cleared here by hand, so that the next test does not start
    // in the middle of a turn.
    gTrackball = GL_FALSE;
    gTrackingViewInfo = nullptr;
}

TEST_F(Animation, WithTheSpinOffOnlyFadingLabelsDraw) {
    BasicOpenGLView* v = view();
    v->fAnimate = false;
    EXPECT_FALSE(tickAfter(0.1)) << "nothing fading: nothing drawn";
    // The time is renewed even with the spin off, so switching it on later goes on from that
    // moment and does not catch up on the time between.
    EXPECT_DOUBLE_EQ(v->time, platform::Date::date()->timeIntervalSince1970()) << "time is renewed";

    v->msgTime = 995.0;  // the clock is at about 1000 s: 5 s old
    EXPECT_TRUE(tickAfter(0.1));

    v->msgTime = 900.0;
    gErrorTime = 995.0f;
    EXPECT_TRUE(tickAfter(0.1)) << "a fading error label draws too";

    // In the first 10 s after start the message and error times are still 0.
    v->msgTime = 0.0;
    // The tick comes at 5.1 s, so a label time of 0 is an age of 5.1 s and counts as fading,
    // although no message was set.
    gErrorTime = 0.0f;
    gltest::setElapsed(5.0);
    v->time = gltest::kStartTime + 5.0;
    EXPECT_TRUE(tickAfter(0.1));
}

TEST_F(Animation, TheAnimateCommandTogglesTheSpinAndItsCheckMark) {
    BasicOpenGLView* v = view();
    v->animateMenuItem->setState(platform::OnState);
    double time = v->time;
    gltest::app()->activateMenuItem("Animate");
    EXPECT_FALSE(v->fAnimate);
    EXPECT_EQ(v->animateMenuItem->state(), platform::OffState);
    gltest::app()->activateMenuItem("Animate");
    EXPECT_TRUE(v->fAnimate);
    EXPECT_EQ(v->animateMenuItem->state(), platform::OnState);
    // The time of the last step is left to the ticks, which renew it whether the spin is on or
    // off.
    EXPECT_EQ(v->time, time) << "the command leaves the time alone";
}

// A timer the system cannot give (no file descriptor left) says so, with the system's reason,
// in one log line; the program goes on.
TEST(Failures, ATimerThatCannotStartSaysWhy) {
    gltest::LogCapture log;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Every descriptor below the lowest free one is taken: a limit there leaves none.
    int lowestFree = 0;
    // fcntl gives -1 for a number that is not open, which ends the search at the first gap.
    while (fcntl(lowestFree, F_GETFD) != -1)
        ++lowestFree;
    rlimit none = limit;
    // The limit is one more than the highest number allowed: if 0 to 6 are open, a limit of 7
    // refuses a new one. Those already open keep working. Only the soft limit is lowered, so it
    // can be raised again without privileges.
    none.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    auto timer = platform::Timer::timerWithTimeInterval(
        0.5, [](platform::Timer*) {}, nullptr, true);
    platform::RunLoop::currentRunLoop()->addTimer(timer, platform::RunLoopMode::Default);
    // The limit is lifted before the results are examined, because a failed assertion leaves the
    // test at once and the process would go on without descriptors.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0], "a timer cannot start: timerfd_create: Too many open files");
    timer->invalidate();
}

// The program clock runs on the wall clock, as the platform's date gives it: from 1970 before
// it is started, from its start after, backwards when the wall clock is set back, and from 1970
// again when the platform gives no date.
TEST(ProgramClock, CountsOnTheWallClockFromItsStart) {
    using platform::Date;
    // Forgets the start time, which is what makes the clock count from 1970 until setStartTime is
    // called.
    resetProcessStateForTesting();
    Date::setNowForTesting(1234.5);
    EXPECT_EQ(getElapsedTime(), 1234.5) << "before the start: seconds since 1970";
    setStartTime();
    Date::setNowForTesting(1244.75);
    // 1244.75 - 1234.5 = 10.25. The times here are sums of halves and quarters, which doubles hold
    // exactly, so exact comparisons are right.
    EXPECT_EQ(getElapsedTime(), 10.25);
    Date::setNowForTesting(1200.0);
    EXPECT_EQ(getElapsedTime(), -34.5) << "the wall clock set back";
    Date::setUnavailableForTesting(true);
    EXPECT_EQ(getElapsedTime(), -1234.5) << "no date counts as 1970";
    Date::setUnavailableForTesting(false);
    // The message label's time comes from the same clock.
    Date::setNowForTesting(1250.0);
    // Posts a message, whose time must be 1250 - 1234.5 = 15.5 on the program's clock. There is no
    // fixture in this test, so it quiets the shared view itself.
    view()->update();
    EXPECT_EQ(view()->msgTime, 15.5);
    gltest::quietView();
}

// Reset View brings back the start picture from wherever the user took the camera, also in the
// middle of a drag, and leaves the spin as it was.
TEST_F(Animation, TheResetViewCommandBringsBackTheStartPicture) {
    struct Case {
        const char* name;
        GLboolean* drag;  // the drag in progress when the command comes, or none
    } cases[] = {{"between_drags", nullptr},
                 {"during_a_turn", &gTrackball},
                 {"during_a_pan", &gPan},
                 {"during_a_dolly", &gDolly}};
    BasicOpenGLView* v = view();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gltest::quietView();
        v->camera.viewPos = {3.0, -2.0, -0.5};
        v->camera.viewDir = {1.0, 1.0, 1.0};
        v->camera.viewUp = {1.0, 0.0, 0.0};
        v->camera.aperture = 120.0;
        // Loads the projection for the wide aperture, so that the comparison at the end can tell a
        // restored projection from one that was never disturbed.
        v->updateProjection();
        GLfloat turned[4] = {30.0f, 0.0f, 1.0f, 0.0f};
        for (int i = 0; i < 4; ++i)
            v->worldRotation[i] = v->objectRotation[i] = turned[i];
        v->rVel[0] = 1.5f;
        v->rAccel[2] = -0.25f;
        v->fAnimate = true;
        if (c.drag) {
            *c.drag = GL_TRUE;
            gTrackingViewInfo = v;
            // Of the three drags, a turn alone is given a pending rotation. The command must drop
            // it, or the view would still be turned by it after the reset.
            if (c.drag == &gTrackball)
                for (int i = 0; i < 4; ++i)
                    gTrackBallRotation[i] = turned[i];
        }
        GLint width = v->camera.viewWidth, height = v->camera.viewHeight;
        // Cleared so that a flag found set afterwards comes from the command and not from the
        // preparation above.
        v->setNeedsDisplay(false);

        gltest::app()->activateMenuItem("Reset View");

        // A second view supplies the start camera, which spares the test a copy of its numbers. It
        // has no window size, so width and height are compared with the values noted before the
        // command.
        BasicOpenGLView fresh;
        fresh.resetCamera();
        const recCamera& got = v->camera;
        EXPECT_EQ(got.aperture, 40.0);
        for (auto [a, b] : {std::pair{got.viewPos, fresh.camera.viewPos},
                            {got.viewDir, fresh.camera.viewDir},
                            {got.viewUp, fresh.camera.viewUp},
                            {got.rotPoint, fresh.camera.rotPoint}}) {
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
            EXPECT_EQ(a.z, b.z);
        }
        EXPECT_EQ(got.viewWidth, width) << "the view's size is kept";
        EXPECT_EQ(got.viewHeight, height);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v->worldRotation[i], 0.0f);
            EXPECT_EQ(v->objectRotation[i], 0.0f);
            EXPECT_EQ(gTrackBallRotation[i], 0.0f);
        }
        EXPECT_FALSE(gTrackball || gPan || gDolly) << "the drag ended";
        EXPECT_EQ(gTrackingViewInfo, nullptr);
        EXPECT_EQ(v->rVel[0], 1.5f) << "the spin's velocities stay";
        EXPECT_EQ(v->rAccel[2], -0.25f);
        EXPECT_TRUE(v->fAnimate);
        EXPECT_TRUE(v->needsDisplay());
        // The projection is the start one again.
        GLdouble projection[16], want[16];
        // The projection must be read before quietView, which brings the view to its start state
        // and so supplies the matrix to compare with. Read afterwards, the two would agree
        // whatever the command had done.
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        gltest::quietView();
        glGetDoublev(GL_PROJECTION_MATRIX, want);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(projection[i], want[i]) << "element " << i;
    }
}

}  // namespace
