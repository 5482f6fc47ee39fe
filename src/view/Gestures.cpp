// Touchpad gestures: a pinch narrows or widens the aperture, as the wheel does, following the
// fingers' distance; two fingers turning turn the cube about the axis out of the screen, folded
// into the world rotation as a finished trackball drag is. Neither touches the drag state.
#include <cmath>

#include "trackball/trackball.h"
#include "view/BasicOpenGLView.h"

using namespace platform;

namespace {

const double kMinAperture = 0.1, kMaxAperture = 179.9;

// Turns v by the rotation record r taken backwards (Rodrigues' formula with the angle negated).
recVec unrotate(recVec v, const GLfloat r[4]) {
    double a = -double(r[0]) * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    double x = r[1], y = r[2], z = r[3];
    double dot = x * v.x + y * v.y + z * v.z;
    return {v.x * c + (y * v.z - z * v.y) * s + x * dot * (1 - c),
            v.y * c + (z * v.x - x * v.z) * s + y * dot * (1 - c),
            v.z * c + (x * v.y - y * v.x) * s + z * dot * (1 - c)};
}

}  // namespace

void BasicOpenGLView::beginGestureWithEvent(Event*) {
    gesture = {};
    gesture.active = true;
    gesture.startAperture = gesture.aperture = camera.aperture;
}

void BasicOpenGLView::endGestureWithEvent(Event*) {
    gesture = {};
}

void BasicOpenGLView::magnifyWithEvent(Event* event) {
    double magnification = event->magnification();
    if (magnification == 0.0 || !std::isfinite(magnification)) return;
    // A pinch that came without a begin starts here. One whose aperture the wheel or a reset has
    // changed meanwhile goes on from the aperture as it is now, the fingers' later moves
    // narrowing or widening it by as much as they would have.
    if (!gesture.active) {
        beginGestureWithEvent(event);
    } else if (camera.aperture != gesture.aperture) {
        if (!(gesture.scale > 0.0 && std::isfinite(gesture.scale))) gesture.scale = 1.0;
        gesture.startAperture = camera.aperture * gesture.scale;
    }
    gesture.scale += magnification;
    double aperture = gesture.scale > 0.0 ? gesture.startAperture / gesture.scale : kMaxAperture;
    if (aperture < kMinAperture) aperture = kMinAperture;
    if (aperture > kMaxAperture) aperture = kMaxAperture;
    gesture.aperture = aperture;
    if (aperture == camera.aperture) return;
    camera.aperture = aperture;
    updateProjection();
    setNeedsDisplay(true);
}

void BasicOpenGLView::rotateWithEvent(Event* event) {
    GLfloat rotation = std::fmod(event->rotation(), 360.0f);
    if (rotation == 0.0f || !std::isfinite(rotation)) return;
    // The axis out of the screen, towards the viewer. The camera never turns, so that is against
    // its viewing direction; a trackball drag under way is shown on top of the world rotation,
    // so the axis is taken back through the drag's rotation to stay the screen's.
    double length =
        std::sqrt(camera.viewDir.x * camera.viewDir.x + camera.viewDir.y * camera.viewDir.y +
                  camera.viewDir.z * camera.viewDir.z);
    recVec axis = {-camera.viewDir.x / length, -camera.viewDir.y / length,
                   -camera.viewDir.z / length};
    if (gTrackingViewInfo == this && gTrackBallRotation[0] != 0.0f)
        axis = unrotate(axis, gTrackBallRotation);
    GLfloat turn[4] = {gesture.pendingTurn + rotation, GLfloat(axis.x), GLfloat(axis.y),
                       GLfloat(axis.z)};
    bool fromIdentity = worldRotation[0] == 0.0f;
    addToRotationTrackball(turn, worldRotation);
    // Composed onto no rotation, a turn of less than about a twentieth of a degree comes out as
    // none at all: a slow turn's steps are gathered until together they count.
    gesture.pendingTurn = fromIdentity && worldRotation[0] == 0.0f ? turn[0] : 0.0f;
    setNeedsDisplay(true);
}
