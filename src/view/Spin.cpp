// The automatic spin: waking the view, the 1/60 s timer's tick, the velocities and accelerations
// per axis, and the animate command. While the spin is off and no label fades, a tick would only
// renew `time`: the timer then rests, and wakes when the spin is switched on or a message or an
// error arrives, with `time` renewed as those ticks would have left it.
#include "view/BasicOpenGLView.h"

#include <cmath>

#include "platform/MenuItem.h"
#include "trackball/trackball.h"
#include "view/ViewState.h"

using namespace platform;
using view_state::secondsSince1970;

namespace {

// The spin's velocity limit, degrees per 1/30 s.
const GLfloat fVMax = 2.0f;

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

}  // namespace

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
    if (labelFading()) shouldDraw = true;
    if (shouldDraw)
        drawRect(bounds());
    else if (timer)
        timer->rest([this] {
            if (!fAnimate && !labelFading()) return false;
            time = secondsSince1970();
            return true;
        });
}

bool BasicOpenGLView::labelFading() const {
    return getElapsedTime() - msgTime < gMsgPresistance ||
           getElapsedTime() - double(gErrorTime) < gMsgPresistance;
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
    Timer::wakeRestingTimers();
}
