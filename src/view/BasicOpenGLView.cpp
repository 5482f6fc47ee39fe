// The view's unit: the frame and its preparation, the camera and matrices, pointer and keyboard
// input, the automatic spin on the 1/60 s timer, the overlay labels, error reporting and the
// program clock. Everything runs on the main thread with the view's one context current.
#include "BasicOpenGLView.h"

#include <GL/glu.h>

#include <climits>
#include <cmath>
#include <string>

#include "Date.h"
#include "Log.h"
#include "trackball.h"

using namespace platform;

// ---- Process-wide state ----

const recVec gOrigin = {0.0, 0.0, 0.0};

GLboolean gTrackball = GL_FALSE;
GLboolean gPan = GL_FALSE;
GLboolean gDolly = GL_FALSE;
BasicOpenGLView* gTrackingViewInfo = nullptr;
GLfloat gTrackBallRotation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
GLint gDollyPanStartPoint[2] = {0, 0};

GLString* gErrStringTex = nullptr;
float gErrorTime = 0.0f;
double gMsgPresistance = 10.0;

namespace {

// The camera as it was when the camera label's text was last made.
recCamera savedCamera = {};

// ---- Program clock: seconds since the view woke, on the wall clock ----

double gStartTime = 0.0;

double secondsSince1970() {
    std::optional<Date> now = Date::date();
    return now ? now->timeIntervalSince1970() : 0.0;
}

}  // namespace

void setStartTime() {
    gStartTime = secondsSince1970();
}

double getElapsedTime() {
    return secondsSince1970() - gStartTime;
}

void resetProcessStateForTesting() {
    gTrackball = gPan = gDolly = GL_FALSE;
    gTrackingViewInfo = nullptr;
    for (GLfloat& r : gTrackBallRotation)
        r = 0.0f;
    gDollyPanStartPoint[0] = gDollyPanStartPoint[1] = 0;
    gErrorTime = 0.0f;
    savedCamera = {};
    gStartTime = 0.0;
    resetTrackballForTesting();
}

namespace {

// ---- Cube tables ----

const GLfloat cube_vertices[8][3] = {
    {1.0f, 1.0f, 1.0f},  {1.0f, -1.0f, 1.0f},  {-1.0f, -1.0f, 1.0f},  {-1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, -1.0f}, {1.0f, -1.0f, -1.0f}, {-1.0f, -1.0f, -1.0f}, {-1.0f, 1.0f, -1.0f},
};

const GLfloat cube_vertex_colors[8][3] = {
    {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 1.0f},
    {1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
};

const GLint num_faces = 6;

const short cube_faces[6][4] = {
    {3, 2, 1, 0}, {2, 3, 7, 6}, {0, 1, 5, 4}, {3, 0, 4, 7}, {1, 2, 6, 5}, {4, 5, 6, 7},
};

// ---- Overlay constants ----

const char* const kHelpText = "Cmd-A: animate    Cmd-I: show info \n'h': toggle help ";

// Single-precision constants widened, as the labels' colours are given.
const double k03 = static_cast<double>(0.3f);
const double k08 = static_cast<double>(0.8f);

ColorRef white() {
    return Color::colorWithDeviceRed(1.0, 1.0, 1.0, 1.0);
}
ColorRef greyBox() {
    return Color::colorWithDeviceRed(0.5, 0.5, 0.5, 0.5);
}
ColorRef greyBorder() {
    return Color::colorWithDeviceRed(k08, k08, k08, k08);
}

// The spin's velocity limit, degrees per 1/30 s.
const GLfloat fVMax = 2.0f;

// Pixels of vertical drag that dolly the camera by its whole distance from the cube.
const double kDollyPixels = 300.0;
// Pixels of drag that pan the camera by one unit at a distance of 1 from the cube.
const double kPanPixels = 900.0;
// Wheel units that would change the aperture by its whole size.
const double kWheelUnits = 200.0;
// Degrees to radians for the projection's aperture, the constant as the projection gives it.
const double kApertureDeg2Rad = 0.0174532925;

// A double truncated toward zero into a GLint, saturating instead of overflowing.
GLint truncateToGLint(double v) {
    if (!(v == v)) return 0;
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return static_cast<GLint>(v);
}

// Brings an angle into [-360, 360] as repeated subtraction (above 360) and then addition (below
// -360) of 360 in single precision would. Below 2^33 those loops end, and they are run as they
// are; from 2^33 on a float minus 360 is the float itself and the loops never would end, so
// such an angle (only a wall-clock jump makes one) is wrapped exactly in double.
GLfloat wrapAngle(GLfloat angle) {
    const GLfloat kNeverEnds = 8589934592.0f;  // 2^33
    if (std::fabs(angle) >= kNeverEnds) {
        double r = std::fmod(double(angle), 360.0);
        return static_cast<GLfloat>(r);
    }
    while (angle > 360.0f)
        angle = static_cast<GLfloat>(double(angle) - 360.0);
    while (angle < -360.0f)
        angle = static_cast<GLfloat>(double(angle) + 360.0);
    return angle;
}

void applyRotation(const GLfloat rotation[4]) {
    if (rotation[0] != 0.0f) glRotatef(rotation[0], rotation[1], rotation[2], rotation[3]);
}

}  // namespace

// ---- Error reporting ----

void reportError(const char* strError) {
    auto attribs = MutableDictionary::dictionary();
    attribs->setObject(Font::fontWithName("Monaco", 9.0), FontAttributeName);
    attribs->setObject(Color::whiteColor(), ForegroundColorAttributeName);
    gErrorTime = static_cast<float>(getElapsedTime());
    std::string errString = stringWithFormat("Error: %s (at time: %0.1f secs).", strError,
                                             static_cast<double>(gErrorTime));
    log("%s\n", errString.c_str());
    if (gErrStringTex) {
        gErrStringTex->setString(errString, attribs.get());
    } else {
        gErrStringTex = GLString::initWithString(errString, attribs.get(),
                                                 Color::colorWithDeviceRed(1.0, 1.0, 1.0, 1.0),
                                                 Color::colorWithDeviceRed(1.0, 0.0, 0.0, k03),
                                                 Color::colorWithDeviceRed(1.0, 0.0, 0.0, k08))
                            .release();
    }
}

GLenum glReportError() {
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        const GLubyte* description = gluErrorString(err);
        if (description) {
            reportError(reinterpret_cast<const char*>(description));
        } else {
            std::string unknown = stringWithFormat("unknown OpenGL error 0x%04X", err);
            reportError(unknown.c_str());
        }
    }
    return err;
}

// ---- The cube ----

void drawCube(GLfloat size) {
    glBegin(GL_QUADS);
    for (long f = 0; f < num_faces; f++)
        for (long i = 0; i < 4; i++) {
            const short corner = cube_faces[f][i];
            glColor3f(cube_vertex_colors[corner][0], cube_vertex_colors[corner][1],
                      cube_vertex_colors[corner][2]);
            glVertex3f(cube_vertices[corner][0] * size, cube_vertices[corner][1] * size,
                       cube_vertices[corner][2] * size);
        }
    glEnd();
    glColor3f(0.0f, 0.0f, 0.0f);
    for (long f = 0; f < num_faces; f++) {
        glBegin(GL_LINE_LOOP);
        for (long i = 0; i < 4; i++) {
            const short corner = cube_faces[f][i];
            glVertex3f(cube_vertices[corner][0] * size, cube_vertices[corner][1] * size,
                       cube_vertices[corner][2] * size);
        }
        glEnd();
    }
}

// ---- Creation and preparation ----

std::shared_ptr<PixelFormat> BasicOpenGLView::basicPixelFormat() {
    const uint32_t attributes[] = {OpenGLPFAWindow, OpenGLPFADoubleBuffer, OpenGLPFADepthSize, 16,
                                   0};
    return PixelFormat::initWithAttributes(attributes);
}

BasicOpenGLView* BasicOpenGLView::initWithFrame(Rect frameRect) {
    return OpenGLView::initWithFrame(frameRect, basicPixelFormat()) ? this : nullptr;
}

void BasicOpenGLView::prepareOpenGL() {
    const int swapInt = 1;
    openGLContext()->setValues(&swapInt, OpenGLContextParameter::SwapInterval);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glPolygonOffset(1.0f, 1.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    resetCamera();
    shapeSize = 7.0f;
    FontRef font = Font::fontWithName("Helvetica", 12.0);
    stanStringAttrib = MutableDictionary::dictionary();
    stanStringAttrib->setObject(font, FontAttributeName);
    stanStringAttrib->setObject(Color::whiteColor(), ForegroundColorAttributeName);
    createHelpString();
    createMessageString();
}

void BasicOpenGLView::update() {
    msgTime = getElapsedTime();
    if (msgStringTex)
        msgStringTex->setString(stringWithFormat("update at %0.1f secs", msgTime),
                                stanStringAttrib.get());
    OpenGLView::update();
    if (!inLiveResize()) updateInfoString();
}

// ---- The frame ----

void BasicOpenGLView::drawRect(Rect) {
    resizeGL();
    updateModelView();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawCube(1.5f);
    if (fInfo) drawInfo();
    if (inLiveResize() && !fAnimate)
        glFlush();
    else
        openGLContext()->flushBuffer();
    glReportError();
}

// ---- Camera and projection ----

void BasicOpenGLView::resetCamera() {
    camera.aperture = 40;
    camera.rotPoint = gOrigin;
    camera.viewPos.x = 0.0;
    camera.viewPos.y = 0.0;
    camera.viewPos.z = -10.0;
    camera.viewDir.x = -camera.viewPos.x;
    camera.viewDir.y = -camera.viewPos.y;
    camera.viewDir.z = -camera.viewPos.z;
    camera.viewUp.x = 0;
    camera.viewUp.y = 1;
    camera.viewUp.z = 0;
}

void BasicOpenGLView::resizeGL() {
    Rect rectView = bounds();
    if (camera.viewHeight != rectView.size.height || camera.viewWidth != rectView.size.width) {
        camera.viewHeight = truncateToGLint(rectView.size.height);
        camera.viewWidth = truncateToGLint(rectView.size.width);
        glViewport(0, 0, camera.viewWidth, camera.viewHeight);
        updateProjection();
        updateInfoString();
    }
}

void BasicOpenGLView::updateProjection() {
    openGLContext()->makeCurrentContext();
    GLdouble nearPlane = -camera.viewPos.z - shapeSize * 0.5;
    if (nearPlane < 0.00001) nearPlane = 0.00001;
    GLdouble farPlane = -camera.viewPos.z + shapeSize * 0.5;
    if (farPlane < 1.0) farPlane = 1.0;
    GLdouble radians = kApertureDeg2Rad * camera.aperture / 2;
    GLdouble wd2 = nearPlane * tan(radians);
    GLdouble ratio =
        static_cast<GLfloat>(camera.viewWidth) / static_cast<GLfloat>(camera.viewHeight);
    GLdouble left, right, top, bottom;
    if (ratio >= 1.0) {
        left = -ratio * wd2;
        right = ratio * wd2;
        top = wd2;
        bottom = -wd2;
    } else {
        left = -wd2;
        right = wd2;
        top = wd2 / ratio;
        bottom = -wd2 / ratio;
    }
    // An empty view (no width or height), or a camera so far out that the planes fall together
    // in the single precision OpenGL keeps them in (glFrustum would fail), gives no frustum: the
    // previous projection stays.
    auto distinct = [](double a, double b) {
        float fa = static_cast<float>(a), fb = static_cast<float>(b);
        return std::isfinite(fa) && std::isfinite(fb) && fa < fb;
    };
    bool valid = camera.viewWidth > 0 && camera.viewHeight > 0 && distinct(left, right) &&
                 distinct(bottom, top) && distinct(nearPlane, farPlane) &&
                 static_cast<float>(nearPlane) > 0.0f;
    glMatrixMode(GL_PROJECTION);
    if (valid) {
        glLoadIdentity();
        glFrustum(left, right, bottom, top, nearPlane, farPlane);
    }
    updateCameraString();
}

void BasicOpenGLView::updateModelView() {
    openGLContext()->makeCurrentContext();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(camera.viewPos.x, camera.viewPos.y, camera.viewPos.z,
              camera.viewPos.x + camera.viewDir.x, camera.viewPos.y + camera.viewDir.y,
              camera.viewPos.z + camera.viewDir.z, camera.viewUp.x, camera.viewUp.y,
              camera.viewUp.z);
    if (gTrackingViewInfo == this) applyRotation(gTrackBallRotation);
    applyRotation(worldRotation);
    applyRotation(objectRotation);
    rRot[0] = rRot[1] = rRot[2] = 0.0f;
    updateCameraString();
}

// ---- Pointer and keyboard ----

// Drags are measured in points, the window system's logical pixels: a drag of N points turns,
// pans and dollies alike at every scale, as N pixels do at scale 1.
Point BasicOpenGLView::pointerLocation(Event* event) {
    Point location = convertPoint(event->locationInWindow(), nullptr);
    location.y = camera.viewHeight / backingScaleFactor() - location.y;
    return location;
}

namespace {
// Folds the finished trackball drag into the view's world rotation and clears it.
void foldTrackball(GLfloat worldRotation[4]) {
    if (double(gTrackBallRotation[0]) != 0.0)
        addToRotationTrackball(gTrackBallRotation, worldRotation);
    gTrackBallRotation[0] = gTrackBallRotation[1] = gTrackBallRotation[2] = gTrackBallRotation[3] =
        0.0f;
}
}  // namespace

void BasicOpenGLView::mouseDown(Event* event) {
    if (event->modifierFlags() & ControlKeyMask) {
        rightMouseDown(event);
        return;
    }
    if (event->modifierFlags() & AlternateKeyMask) {
        otherMouseDown(event);
        return;
    }
    Point location = pointerLocation(event);
    gDolly = GL_FALSE;
    gPan = GL_FALSE;
    gTrackball = GL_TRUE;
    const double scale = backingScaleFactor();
    startTrackball(truncateToInt64(location.x), truncateToInt64(location.y), 0, 0,
                   truncateToInt64(camera.viewWidth / scale),
                   truncateToInt64(camera.viewHeight / scale));
    gTrackingViewInfo = this;
}

void BasicOpenGLView::rightMouseDown(Event* event) {
    beginDollyOrPan(event, GL_FALSE, GL_TRUE);
}

void BasicOpenGLView::otherMouseDown(Event* event) {
    beginDollyOrPan(event, GL_TRUE, GL_FALSE);
}

void BasicOpenGLView::beginDollyOrPan(Event* event, GLboolean dolly, GLboolean pan) {
    Point location = pointerLocation(event);
    if (gTrackball) foldTrackball(worldRotation);
    gDolly = dolly;
    gPan = pan;
    gTrackball = GL_FALSE;
    gDollyPanStartPoint[0] = truncateToGLint(location.x);
    gDollyPanStartPoint[1] = truncateToGLint(location.y);
    gTrackingViewInfo = this;
}

void BasicOpenGLView::mouseUp(Event*) {
    if (gDolly) {
        gDolly = GL_FALSE;
    } else if (gPan) {
        gPan = GL_FALSE;
    } else if (gTrackball) {
        gTrackball = GL_FALSE;
        foldTrackball(worldRotation);
    }
    gTrackingViewInfo = nullptr;
}

void BasicOpenGLView::rightMouseUp(Event* event) {
    mouseUp(event);
}
void BasicOpenGLView::otherMouseUp(Event* event) {
    mouseUp(event);
}

void BasicOpenGLView::mouseDragged(Event* event) {
    Point location = pointerLocation(event);
    if (gTrackball) {
        rollToTrackball(truncateToInt64(location.x), truncateToInt64(location.y),
                        gTrackBallRotation);
        setNeedsDisplay(true);
    } else if (gDolly) {
        mouseDolly(location);
        updateProjection();
        setNeedsDisplay(true);
    } else if (gPan) {
        mousePan(location);
        setNeedsDisplay(true);
    }
}

void BasicOpenGLView::rightMouseDragged(Event* event) {
    mouseDragged(event);
}
void BasicOpenGLView::otherMouseDragged(Event* event) {
    mouseDragged(event);
}

void BasicOpenGLView::mouseDolly(Point location) {
    GLfloat dolly = static_cast<GLfloat>(-camera.viewPos.z * (gDollyPanStartPoint[1] - location.y) /
                                         kDollyPixels);
    // A step so large that the camera would leave the representable range keeps it where it is.
    if (std::isfinite(camera.viewPos.z + dolly)) camera.viewPos.z += dolly;
    if (camera.viewPos.z == 0.0) camera.viewPos.z = 0.0001;
    gDollyPanStartPoint[0] = truncateToGLint(location.x);
    gDollyPanStartPoint[1] = truncateToGLint(location.y);
}

void BasicOpenGLView::mousePan(Point location) {
    GLdouble scale = kPanPixels / (-camera.viewPos.z);
    GLfloat panX = static_cast<GLfloat>((gDollyPanStartPoint[0] - location.x) / scale);
    GLfloat panY = static_cast<GLfloat>((gDollyPanStartPoint[1] - location.y) / scale);
    if (std::isfinite(camera.viewPos.x - panX)) camera.viewPos.x -= panX;
    if (std::isfinite(camera.viewPos.y - panY)) camera.viewPos.y -= panY;
    gDollyPanStartPoint[0] = truncateToGLint(location.x);
    gDollyPanStartPoint[1] = truncateToGLint(location.y);
}

void BasicOpenGLView::scrollWheel(Event* event) {
    GLfloat wheelDelta = (event->deltaX() + event->deltaY()) + event->deltaZ();
    // An amount that is not a number (a broken device's; finite ones never sum to one) gives no
    // direction: it is ignored like a zero.
    if (wheelDelta == 0.0f || std::isnan(wheelDelta)) return;
    GLfloat deltaAperture = static_cast<GLfloat>(-camera.aperture * wheelDelta / kWheelUnits);
    camera.aperture += deltaAperture;
    if (camera.aperture < 0.1) camera.aperture = 0.1;
    if (camera.aperture > 179.9) camera.aperture = 179.9;
    updateProjection();
    setNeedsDisplay(true);
}

void BasicOpenGLView::keyDown(Event* event) {
    const std::u16string& characters = event->characters();
    if (characters.length() == 0) return;
    char16_t c = characters[0];
    if (c == u'h') {
        fDrawHelp = !fDrawHelp;
        setNeedsDisplay(true);
    }
}

bool BasicOpenGLView::acceptsFirstResponder() {
    return true;
}
bool BasicOpenGLView::becomeFirstResponder() {
    return true;
}
bool BasicOpenGLView::resignFirstResponder() {
    return true;
}

// ---- Animation ----

void BasicOpenGLView::awakeFromNib() {
    setStartTime();
    rVel[0] = 0.3f;
    rVel[1] = 0.1f;
    rVel[2] = 0.2f;
    rAccel[0] = 0.003f;
    rAccel[1] = -0.005f;
    rAccel[2] = 0.004f;
    fInfo = true;
    fAnimate = true;
    time = secondsSince1970();
    fDrawHelp = true;
    std::shared_ptr<Timer> t = Timer::timerWithTimeInterval(
        static_cast<double>(1.0f / 60.0f), this, &BasicOpenGLView::animationTimer, nullptr, true);
    timer = t.get();
    RunLoop::currentRunLoop()->addTimer(t, RunLoopMode::Default);
    RunLoop::currentRunLoop()->addTimer(t, RunLoopMode::EventTracking);
}

void BasicOpenGLView::animationTimer(Timer*) {
    bool shouldDraw = false;
    if (fAnimate) {
        double deltaTime = secondsSince1970() - time;
        if (deltaTime > 10.0) {
            time = secondsSince1970();
            return;
        }
        if (!gTrackball || gTrackingViewInfo != this) updateObjectRotationForTimeDelta(deltaTime);
        shouldDraw = true;
    }
    time = secondsSince1970();
    if (getElapsedTime() - msgTime < gMsgPresistance ||
        getElapsedTime() - double(gErrorTime) < gMsgPresistance)
        shouldDraw = true;
    if (shouldDraw) drawRect(bounds());
}

void BasicOpenGLView::updateObjectRotationForTimeDelta(double deltaTime) {
    if (!std::isfinite(deltaTime)) return;
    for (int i = 0; i < 3; ++i) {
        rVel[i] = static_cast<GLfloat>(rVel[i] + rAccel[i] * deltaTime * 30.0);
        if (rVel[i] > fVMax) {
            rAccel[i] *= -1.0f;
            rVel[i] = fVMax;
        } else if (rVel[i] < -fVMax) {
            rAccel[i] *= -1.0f;
            rVel[i] = -fVMax;
        }
        rRot[i] = static_cast<GLfloat>(rRot[i] + rVel[i] * deltaTime * 30.0);
        rRot[i] = wrapAngle(rRot[i]);
    }
    GLfloat rotation[4] = {rRot[0], 1.0f, 0.0f, 0.0f};
    addToRotationTrackball(rotation, objectRotation);
    rotation[0] = rRot[1];
    rotation[1] = 0.0f;
    rotation[2] = 1.0f;
    addToRotationTrackball(rotation, objectRotation);
    rotation[0] = rRot[2];
    rotation[2] = 0.0f;
    rotation[3] = 1.0f;
    addToRotationTrackball(rotation, objectRotation);
}

void BasicOpenGLView::animate(Object*) {
    fAnimate = !fAnimate;
    if (animateMenuItem) animateMenuItem->setState(fAnimate ? OnState : OffState);
}

// ---- Overlay ----

void BasicOpenGLView::updateInfoString() {
    Rect rect = bounds();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    std::string string =
        stringWithFormat("(%0.0f x %0.0f) \n%s \n%s", rect.size.width, rect.size.height,
                         renderer ? renderer : "no OpenGL renderer available",
                         version ? version : "no OpenGL version available");
    if (infoStringTex)
        infoStringTex->setString(string, stanStringAttrib.get());
    else
        infoStringTex = GLString::initWithString(string, stanStringAttrib.get(), white(), greyBox(),
                                                 greyBorder());
}

void BasicOpenGLView::createHelpString() {
    std::string string = kHelpText;
    helpStringTex = GLString::initWithString(string, stanStringAttrib.get(), white(),
                                             Color::colorWithDeviceRed(0.0, 0.5, 0.0, 0.5),
                                             Color::colorWithDeviceRed(k03, k08, k03, k08));
}

void BasicOpenGLView::createMessageString() {
    msgStringTex = GLString::initWithString("No messages...", stanStringAttrib.get(), white(),
                                            greyBox(), greyBorder());
}

void BasicOpenGLView::updateCameraString() {
    const recCamera& c = camera;
    const recCamera& s = savedCamera;
    if (c.viewPos.x == s.viewPos.x && c.viewPos.y == s.viewPos.y && c.viewPos.z == s.viewPos.z &&
        c.viewDir.x == s.viewDir.x && c.viewDir.y == s.viewDir.y && c.viewDir.z == s.viewDir.z &&
        c.aperture == s.aperture)
        return;
    std::string string = stringWithFormat(
        "Camera at (%0.1f, %0.1f, %0.1f) looking at (%0.1f, %0.1f, %0.1f) with %0.1f aperture",
        c.viewPos.x, c.viewPos.y, c.viewPos.z, c.viewDir.x, c.viewDir.y, c.viewDir.z, c.aperture);
    if (camStringTex)
        camStringTex->setString(string, stanStringAttrib.get());
    else
        camStringTex = GLString::initWithString(string, stanStringAttrib.get(), white(), greyBox(),
                                                greyBorder());
    savedCamera = camera;
}

void BasicOpenGLView::drawInfo() {
    // The overlay maps pixels through 2 / width and 2 / height: an empty view has none.
    if (camera.viewWidth <= 0 || camera.viewHeight <= 0) return;
    GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    // The overlay is laid out in device pixels; labels are measured in points and rendered at
    // the display's scale, so their frames, and the gaps between them, grow with it.
    const double scale = backingScaleFactor();
    const double inset = 10.0 * scale, gap = 3.0 * scale;
    GLfloat messageTop = static_cast<GLfloat>(inset);
    GLfloat height = static_cast<GLfloat>(camera.viewHeight);
    GLfloat width = static_cast<GLfloat>(camera.viewWidth);
    GLint matrixMode;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glScalef(2.0f / width, -2.0f / height, 1.0f);
    glTranslatef(-width / 2.0f, -height / 2.0f, 0.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    auto frameOf = [scale](const std::unique_ptr<GLString>& label) {
        Size frame = label ? label->frameSize() : Size{0.0, 0.0};
        return Size{frame.width * scale, frame.height * scale};
    };
    if (infoStringTex)
        infoStringTex->drawAtPoint(Point{inset, height - frameOf(infoStringTex).height - inset});
    if (camStringTex) camStringTex->drawAtPoint(Point{inset, messageTop});
    messageTop = static_cast<GLfloat>(messageTop + frameOf(camStringTex).height + gap);
    if (fDrawHelp && helpStringTex) {
        Size help = frameOf(helpStringTex);
        helpStringTex->drawAtPoint(Point{std::floor((width - help.width) / 2.0),
                                         std::floor((height - help.height) / 3.0)});
    }
    GLfloat currTime = static_cast<GLfloat>(getElapsedTime());
    if (currTime - msgTime < gMsgPresistance) {
        GLfloat comp = static_cast<GLfloat>((gMsgPresistance - getElapsedTime() + msgTime) * 0.1);
        glColor4f(comp, comp, comp, comp);
        if (msgStringTex) msgStringTex->drawAtPoint(Point{inset, messageTop});
        messageTop = static_cast<GLfloat>(messageTop + frameOf(msgStringTex).height + gap);
    }
    if (double(currTime - gErrorTime) < gMsgPresistance) {
        GLfloat comp =
            static_cast<GLfloat>((gMsgPresistance - getElapsedTime() + gErrorTime) * 0.1);
        glColor4f(comp, comp, comp, comp);
        if (gErrStringTex) gErrStringTex->drawAtPoint(Point{inset, messageTop});
    }

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(matrixMode));
    glDisable(GL_TEXTURE_RECTANGLE);
    glDisable(GL_BLEND);
    if (depthTest) glEnable(GL_DEPTH_TEST);
    glReportError();
}

void BasicOpenGLView::resetView(Object*) {
    // A drag in progress ends as its release would end it, before the rotations are cleared.
    if (gTrackball || gPan || gDolly) mouseUp(nullptr);
    resetCamera();
    for (int i = 0; i < 4; ++i)
        worldRotation[i] = objectRotation[i] = 0.0f;
    updateProjection();
    setNeedsDisplay(true);
}

void BasicOpenGLView::info(Object*) {
    fInfo = !fInfo;
    if (infoMenuItem) infoMenuItem->setState(fInfo ? OnState : OffState);
    setNeedsDisplay(true);
}

// ---- The description's names ----

bool BasicOpenGLView::tryToPerform(std::string_view action, Object* sender) {
    if (action == "animate") {
        animate(sender);
        return true;
    }
    if (action == "info") {
        info(sender);
        return true;
    }
    if (action == "resetView") {
        resetView(sender);
        return true;
    }
    return false;
}

bool BasicOpenGLView::connectOutlet(std::string_view outlet, MenuItem* item) {
    if (outlet == "animateMenuItem") {
        animateMenuItem = item;
        return true;
    }
    if (outlet == "infoMenuItem") {
        infoMenuItem = item;
        return true;
    }
    return false;
}
