// Pointer and keyboard input: the process-wide drag state and its machine (turn, pan, dolly),
// the scroll wheel's aperture and the help key.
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
