// Pointer and keyboard input: the process-wide drag state and its machine (turn, pan, dolly),
// the scroll wheel's aperture, the help key and the keys that turn, pan, dolly and zoom in
// steps through the same arithmetic as the pointer.
#include "view/BasicOpenGLView.h"

#include <cmath>

#include "trackball/trackball.h"
#include "view/ViewState.h"

using namespace platform;
using view_state::truncateToGLint;

GLboolean gTrackball = GL_FALSE;
GLboolean gPan = GL_FALSE;
GLboolean gDolly = GL_FALSE;
BasicOpenGLView* gTrackingViewInfo = nullptr;
GLfloat gTrackBallRotation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
GLint gDollyPanStartPoint[2] = {0, 0};
GLdouble gDollyPanStartFraction[2] = {0.0, 0.0};

const char* dragStateViolation() {
    int running = (gTrackball ? 1 : 0) + (gPan ? 1 : 0) + (gDolly ? 1 : 0);
    if (running > 1) return "more than one drag at a time";
    if ((gTrackingViewInfo != nullptr) != (running == 1))
        return "a drag owner without a drag, or a drag without its owner";
    if (!gTrackball)
        for (GLfloat r : gTrackBallRotation)
            if (r != 0.0f) return "a drag rotation outside a trackball drag";
    return nullptr;
}

namespace {

// Pixels of vertical drag that dolly the camera by its whole distance from the cube.
const double kDollyPixels = 300.0;
// Pixels of drag that pan the camera by one unit at a distance of 1 from the cube.
const double kPanPixels = 900.0;
// Wheel units that would change the aperture by its whole size.
const double kWheelUnits = 200.0;

// One key step: the turn of an arrow in degrees, the drag that a pan or dolly key stands for in
// pixels, and the slow wheel notches that a zoom key stands for.
const float kKeyTurnDegrees = 5.0f;
const double kKeyDragPixels = 30.0;
const int kKeyZoomNotches = 10;

// Keeps the location of a pan or dolly step: the truncated pixel and what truncation took off.
void keepDollyPanStart(Point location) {
    gDollyPanStartPoint[0] = truncateToGLint(location.x);
    gDollyPanStartPoint[1] = truncateToGLint(location.y);
    gDollyPanStartFraction[0] = std::isfinite(location.x) ? location.x - gDollyPanStartPoint[0] : 0;
    gDollyPanStartFraction[1] = std::isfinite(location.y) ? location.y - gDollyPanStartPoint[1] : 0;
}

// The pointer's motion since the previous pan or dolly step, right and down positive. The
// previous location keeps its fraction: a pointer at fractional positions (Wayland's, or X11's
// at a fractional scale) would otherwise gain the lost fraction again at every step.
double motionX(Point location) {
    return location.x - (gDollyPanStartPoint[0] + gDollyPanStartFraction[0]);
}
double motionY(Point location) {
    return location.y - (gDollyPanStartPoint[1] + gDollyPanStartFraction[1]);
}

}  // namespace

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
    keepDollyPanStart(location);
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
    dollyCamera(motionY(location));
    keepDollyPanStart(location);
}

void BasicOpenGLView::mousePan(Point location) {
    panCamera(motionX(location), motionY(location));
    keepDollyPanStart(location);
}

// Pointer motion down is positive; moving up brings the camera nearer.
void BasicOpenGLView::dollyCamera(double motionDown) {
    GLfloat dolly = static_cast<GLfloat>(-camera.viewPos.z * -motionDown / kDollyPixels);
    // A step so large that the camera would leave the representable range keeps it where it is.
    if (std::isfinite(camera.viewPos.z + dolly)) camera.viewPos.z += dolly;
    if (camera.viewPos.z == 0.0) camera.viewPos.z = 0.0001;
}

void BasicOpenGLView::panCamera(double motionRight, double motionDown) {
    GLdouble scale = kPanPixels / (-camera.viewPos.z);
    GLfloat panX = static_cast<GLfloat>(-motionRight / scale);
    GLfloat panY = static_cast<GLfloat>(-motionDown / scale);
    if (std::isfinite(camera.viewPos.x - panX)) camera.viewPos.x -= panX;
    if (std::isfinite(camera.viewPos.y - panY)) camera.viewPos.y -= panY;
}

void BasicOpenGLView::scrollWheel(Event* event) {
    GLfloat wheelDelta = (event->deltaX() + event->deltaY()) + event->deltaZ();
    // An amount that is not a number (a broken device's; finite ones never sum to one) gives no
    // direction: it is ignored like a zero.
    if (wheelDelta == 0.0f || std::isnan(wheelDelta)) return;
    changeAperture(wheelDelta);
    updateProjection();
    setNeedsDisplay(true);
}

void BasicOpenGLView::changeAperture(GLfloat wheelDelta) {
    GLfloat deltaAperture = static_cast<GLfloat>(-camera.aperture * wheelDelta / kWheelUnits);
    camera.aperture += deltaAperture;
    if (camera.aperture < 0.1) camera.aperture = 0.1;
    if (camera.aperture > 179.9) camera.aperture = 179.9;
}

bool BasicOpenGLView::cameraKey(Event* event) {
    const std::u16string& characters = event->characters();
    char16_t c = characters.empty() ? 0 : characters[0];
    bool control = event->modifierFlags() & ControlKeyMask;
    bool shift = event->modifierFlags() & ShiftKeyMask;
    float turnX = 0.0f, turnY = 0.0f;  // axis of an arrow's turn
    double panRight = 0.0, panDown = 0.0;
    switch (event->keyCode()) {
        case Event::KeyCode::LeftArrow:
            turnY = -1.0f, panRight = -kKeyDragPixels;
            break;
        case Event::KeyCode::RightArrow:
            turnY = 1.0f, panRight = kKeyDragPixels;
            break;
        case Event::KeyCode::UpArrow:
            turnX = 1.0f, panDown = -kKeyDragPixels;
            break;
        case Event::KeyCode::DownArrow:
            turnX = -1.0f, panDown = kKeyDragPixels;
            break;
        case Event::KeyCode::PageUp:
            dollyCamera(-kKeyDragPixels);
            updateProjection();
            setNeedsDisplay(true);
            return true;
        case Event::KeyCode::PageDown:
            // The exact inverse of Page Up's step, so that the two bring the picture back: a
            // downward drag of 30 pixels would leave the camera 1 % off after the pair.
            dollyCamera(kDollyPixels * (1.0 / (1.0 - kKeyDragPixels / kDollyPixels) - 1.0));
            updateProjection();
            setNeedsDisplay(true);
            return true;
        case Event::KeyCode::Other:
            if (c == u'+' || c == u'-' || (c == u'=' && control)) {
                // Up, ten slow notches; down, their exact inverse (a notch of -200/199, not -1),
                // so that the two bring the picture back.
                GLfloat notch = c == u'-'
                                    ? static_cast<GLfloat>(-kWheelUnits *
                                                           (1.0 / (1.0 - 1.0 / kWheelUnits) - 1.0))
                                    : 1.0f;
                for (int i = 0; i < kKeyZoomNotches; ++i)
                    changeAperture(notch);
                updateProjection();
                setNeedsDisplay(true);
                return true;
            }
            return false;
    }
    if (shift) {
        panCamera(panRight, panDown);
    } else {
        // The pointer owns the turn while a trackball drag runs: a turn composed underneath
        // would show about another axis than the screen's.
        if (gTrackball) return true;
        GLfloat turn[4] = {kKeyTurnDegrees, turnX, turnY, 0.0f};
        addToRotationTrackball(turn, worldRotation);
    }
    setNeedsDisplay(true);
    return true;
}

void BasicOpenGLView::keyDown(Event* event) {
    if (cameraKey(event)) return;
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
