// Touchpad gestures as the window system hands them to Qt, through Qt's own entry for them, to
// the view's real window: the aperture that a pinch leaves and its limits, the cube turning with
// the fingers in the picture, what begin and end bracket, gestures during a drag; and on X11 that
// the view's window asks the server for the XInput 2.4 pinch events.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QWindow>
#include <array>
#include <cmath>
#include <vector>

#include "gl/GLTestSupport.h"

// Last: Xlib's macros (Bool, Status, None) would clash with Qt's and GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

using gltest::current;
using gltest::matricesNear;
using gltest::Matrix;
using gltest::multiply;
using gltest::Pixel;
using gltest::view;
using platform::Event;

// The view's own native window: the one OpenGL window inside another.
QWindow* viewWindow() {
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->parent() && w->surfaceType() == QSurface::OpenGLSurface) return w;
    return nullptr;
}

const QPointingDevice* touchpad() {
    static const QPointingDevice* device = [] {
        auto* d = new QPointingDevice(
            "gesture test touchpad", 4242, QInputDevice::DeviceType::TouchPad,
            QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 5, 0,
            QString(), QPointingDeviceUniqueId(), qGuiApp);
        QWindowSystemInterface::registerInputDevice(d);
        return d;
    }();
    return device;
}

// One native gesture event, as the platform plugins post them, delivered before this returns.
// Zoom values are steps of the fingers' distance over their first one; Rotate values degrees,
// clockwise positive as the window systems give them.
void send(Qt::NativeGestureType type, double value = 0.0) {
    static ulong timestamp = 1;
    QWindow* w = viewWindow();
    ASSERT_NE(w, nullptr) << "no window of the view";
    QPointF local(w->width() / 2.0, w->height() / 2.0);
    QPointF global = w->mapToGlobal(local);
    if (type == Qt::BeginNativeGesture || type == Qt::EndNativeGesture)
        QWindowSystemInterface::handleGestureEvent(w, timestamp++, touchpad(), type, local, global,
                                                   2);
    else
        QWindowSystemInterface::handleGestureEventWithRealValue(w, timestamp++, touchpad(), type,
                                                                value, local, global, 2);
    QWindowSystemInterface::flushWindowSystemEvents();
}

// A whole gesture: begin, the steps, end.
void gesture(Qt::NativeGestureType type, const std::vector<double>& steps) {
    send(Qt::BeginNativeGesture);
    for (double step : steps)
        send(type, step);
    send(Qt::EndNativeGesture);
}

Matrix modelView() {
    view()->updateModelView();
    return current(GL_MODELVIEW_MATRIX);
}

// A counterclockwise turn on the screen: about the eye's z axis, which points at the viewer.
Matrix screenTurn(float degrees) {
    const float record[4] = {degrees, 0.0f, 0.0f, 1.0f};
    return gltest::rotation(record);
}

// The width of the front face along the view's middle row, in pixels: where it is not black.
int faceWidth(const gltest::Frame& f) {
    int y = f.height / 2, width = 0;
    for (int x = 0; x < f.width; ++x) {
        Pixel p = f.at(x, y);
        if (p.r + p.g + p.b > 60) ++width;
    }
    return width;
}

void pointer(Event::Type type, double x, double y) {
    Event e = Event::mouseEvent(type, {x, view()->camera.viewHeight - y}, 0);
    view()->dispatchEvent(&e);
}

class Gestures : public ::testing::Test {
  protected:
    void SetUp() override {
        gltest::resizeView(400, 400);
        gltest::quietView();
        view()->fDrawHelp = false;
        view()->setNeedsDisplay(false);
    }
};

TEST_F(Gestures, APinchSetsTheApertureFromTheFingersDistance) {
    struct Case {
        const char* name;
        std::vector<double> steps;
        double want;
    } cases[] = {
        {"apart_to_twice_halves", {0.5, 0.5}, 20.0},
        {"together_to_half_doubles", {-0.25, -0.25}, 80.0},
        {"ten_small_steps_to_twice_halves", std::vector<double>(10, 0.1), 20.0},
        {"out_and_back_returns", {1.0, -1.0}, 40.0},
        {"apart_past_the_narrow_limit_clamps", {399.0}, 0.1},
        {"together_past_the_wide_limit_clamps", {-0.9}, 179.9},
        {"fingers_crossing_widen_to_the_limit", {-1.5}, 179.9},
        {"back_from_beyond_the_limit_follows_again", {999.0, -999.5}, 80.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view()->resetCamera();
        view()->setNeedsDisplay(false);
        gesture(Qt::ZoomNativeGesture, c.steps);
        EXPECT_NEAR(view()->camera.aperture, c.want, 1e-9);
        EXPECT_TRUE(view()->needsDisplay()) << "a pinch requests a frame";
        // The projection follows: across a square view 1 / tan of the half aperture.
        Matrix p = current(GL_PROJECTION_MATRIX);
        EXPECT_NEAR(p[5], 1.0 / std::tan(0.0174532925 * c.want / 2), 1e-6 * p[5]);
    }
}

TEST_F(Gestures, APinchApartShowsTheCubeLarger) {
    int before = faceWidth(gltest::renderFrame());
    gesture(Qt::ZoomNativeGesture, {0.25});  // aperture 40 / 1.25 = 32
    int after = faceWidth(gltest::renderFrame());
    double want = before * std::tan(20.0 * M_PI / 180) / std::tan(16.0 * M_PI / 180);
    EXPECT_NEAR(after, want, 3.0) << "the face was " << before << " pixels wide";
}

// From the reset camera the front face shows magenta top left, blue top right, red bottom left
// and black bottom right; a quarter turn moves each colour on by one corner.
TEST_F(Gestures, TheCubeTurnsWithTheFingers) {
    const Pixel magenta{220, 0, 220, 255}, blue{35, 0, 220, 255}, red{220, 0, 35, 255},
        black{35, 0, 35, 255};
    struct Case {
        const char* name;
        std::vector<double> steps;  // clockwise positive, as the window systems give them
        Pixel topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {"a_quarter_counterclockwise", {-90.0}, blue, black, magenta, red},
        {"a_quarter_clockwise", {90.0}, red, magenta, black, blue},
        {"a_quarter_counterclockwise_in_nine_steps", std::vector<double>(9, -10.0), blue, black,
         magenta, red},
        {"there_and_back_again", {-60.0, 60.0}, magenta, blue, red, black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (float& r : view()->worldRotation)
            r = 0.0f;
        view()->setNeedsDisplay(false);
        gesture(Qt::RotateNativeGesture, c.steps);
        EXPECT_TRUE(view()->needsDisplay()) << "a turn requests a frame";
        gltest::Frame f = gltest::renderFrame();
        int m = 200, d = 80;
        EXPECT_TRUE(gltest::near(f.at(m - d, m - d), c.topLeft, 40)) << "top left";
        EXPECT_TRUE(gltest::near(f.at(m + d, m - d), c.topRight, 40)) << "top right";
        EXPECT_TRUE(gltest::near(f.at(m - d, m + d), c.bottomLeft, 40)) << "bottom left";
        EXPECT_TRUE(gltest::near(f.at(m + d, m + d), c.bottomRight, 40)) << "bottom right";
    }
}

TEST_F(Gestures, ATurnIsAboutTheScreensAxisWhateverTheCubesPose) {
    float tilt[4] = {50.0f, 0.6f, 0.8f, 0.0f};
    for (int i = 0; i < 4; ++i)
        view()->worldRotation[i] = tilt[i];
    Matrix before = modelView();
    gesture(Qt::RotateNativeGesture, {-30.0});
    EXPECT_TRUE(matricesNear(modelView(), multiply(screenTurn(30.0), before), 1e-5));
}

TEST_F(Gestures, ASlowTurnFromTheUnturnedCubeIsNotLost) {
    // Steps of a hundredth of a degree: each alone would compose into no rotation at all.
    gesture(Qt::RotateNativeGesture, std::vector<double>(200, -0.01));
    EXPECT_NEAR(view()->worldRotation[0], 2.0, 0.02);
    EXPECT_NEAR(view()->worldRotation[3], -1.0, 1e-4) << "about the axis towards the viewer";
}

TEST_F(Gestures, EachPinchIsMeasuredFromItsOwnBegin) {
    gesture(Qt::ZoomNativeGesture, {1.0});
    EXPECT_NEAR(view()->camera.aperture, 20.0, 1e-9);
    gesture(Qt::ZoomNativeGesture, {1.0});
    EXPECT_NEAR(view()->camera.aperture, 10.0, 1e-9);
}

TEST_F(Gestures, APinchWithoutABeginStartsWhereTheApertureIs) {
    view()->camera.aperture = 30.0;
    send(Qt::ZoomNativeGesture, 0.5);
    EXPECT_NEAR(view()->camera.aperture, 20.0, 1e-9);
    send(Qt::ZoomNativeGesture, 0.5);
    EXPECT_NEAR(view()->camera.aperture, 15.0, 1e-9);
    send(Qt::EndNativeGesture);
}

TEST_F(Gestures, TheWheelDuringAPinchIsKept) {
    send(Qt::BeginNativeGesture);
    send(Qt::ZoomNativeGesture, 1.0);  // twice as far apart: 20
    Event wheel = Event::scrollEvent(0, 1, 0, {10, 10}, 0);
    view()->dispatchEvent(&wheel);  // half a percent narrower: 19.9
    double wheeled = view()->camera.aperture;
    ASSERT_NEAR(wheeled, 19.9, 1e-5);
    send(Qt::ZoomNativeGesture, 1.0);  // from twice to three times as far apart
    send(Qt::EndNativeGesture);
    EXPECT_NEAR(view()->camera.aperture, wheeled * 2.0 / 3.0, 1e-9);
}

TEST_F(Gestures, BeginEndAndOtherGesturesChangeNothing) {
    view()->worldRotation[0] = 30.0f;
    view()->worldRotation[1] = 1.0f;
    send(Qt::BeginNativeGesture);
    send(Qt::PanNativeGesture, 5.0);
    send(Qt::SwipeNativeGesture, 90.0);
    send(Qt::SmartZoomNativeGesture, 1.0);
    send(Qt::ZoomNativeGesture, 0.0);
    send(Qt::RotateNativeGesture, 0.0);
    send(Qt::EndNativeGesture);
    EXPECT_EQ(view()->camera.aperture, 40.0);
    EXPECT_EQ(view()->worldRotation[0], 30.0f);
    EXPECT_EQ(view()->worldRotation[1], 1.0f);
    EXPECT_FALSE(view()->needsDisplay());
}

TEST_F(Gestures, AGestureDuringADragLeavesTheDragAsItIs) {
    // The same drag twice, once with a pinch and a turn in the middle: the drag goes on exactly
    // as without them, and its release leaves the picture as it was.
    auto drag = [](bool withGesture) {
        gltest::quietView();
        pointer(Event::Type::LeftMouseDown, 200, 200);
        pointer(Event::Type::LeftMouseDragged, 260, 200);
        if (withGesture) {
            std::array<float, 4> turn;
            std::copy(gTrackBallRotation, gTrackBallRotation + 4, turn.begin());
            Matrix before = modelView();
            send(Qt::BeginNativeGesture);
            send(Qt::ZoomNativeGesture, 1.0);
            send(Qt::RotateNativeGesture, -90.0);
            send(Qt::EndNativeGesture);
            EXPECT_TRUE(gTrackball && gTrackingViewInfo == view()) << "the drag goes on";
            EXPECT_TRUE(std::equal(turn.begin(), turn.end(), gTrackBallRotation));
            EXPECT_NEAR(view()->camera.aperture, 20.0, 1e-9);
            // The turn is about the screen's axis, the drag's own turn shown as it was.
            EXPECT_TRUE(matricesNear(modelView(), multiply(screenTurn(90.0), before), 1e-5));
        }
        pointer(Event::Type::LeftMouseDragged, 280, 230);
        std::array<float, 4> turn;
        std::copy(gTrackBallRotation, gTrackBallRotation + 4, turn.begin());
        Matrix beforeRelease = modelView();
        pointer(Event::Type::LeftMouseUp, 280, 230);
        EXPECT_TRUE(matricesNear(modelView(), beforeRelease, 1e-5)) << "the release is seamless";
        return turn;
    };
    std::array<float, 4> plain = drag(false), interrupted = drag(true);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(interrupted[i], plain[i]) << "component " << i << " of the drag's rotation";
}

// No X server here makes touchpad gestures (the virtual one has no touchpad and XTest has no
// gestures), so this is as near as the test comes to them: the server is told to send the view's
// own window the XInput 2.4 pinch events that Qt turns into the events above.
TEST_F(Gestures, OnX11TheViewsWindowAsksTheServerForPinches) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) GTEST_SKIP() << "not on X11";
    Display* display = x11->display();
    int opcode, event, error, major = 2, minor = 4;
    ASSERT_TRUE(XQueryExtension(display, "XInputExtension", &opcode, &event, &error));
    ASSERT_EQ(XIQueryVersion(display, &major, &minor), Success);
    ASSERT_GE(major * 100 + minor, 204) << "the X server speaks XInput " << major << "." << minor;
    int count = 0;
    XIEventMask* masks = XIGetSelectedEvents(display, viewWindow()->winId(), &count);
    bool pinches = false;
    for (int i = 0; i < count; ++i)
        if (masks[i].mask_len * 8 > XI_GesturePinchEnd &&
            XIMaskIsSet(masks[i].mask, XI_GesturePinchBegin) &&
            XIMaskIsSet(masks[i].mask, XI_GesturePinchUpdate) &&
            XIMaskIsSet(masks[i].mask, XI_GesturePinchEnd))
            pinches = true;
    if (masks) XFree(masks);
    EXPECT_TRUE(pinches) << count << " masks, none with the pinch events";
}

}  // namespace
