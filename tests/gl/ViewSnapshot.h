// Everything of the view and of the drag state that a command could disturb, compared bit for
// bit: the camera, the rotations, the spin, the three switches and the drag. The GL tests and
// the event fuzzer hold commands to it.
#pragma once

#include <cstring>

#include "view/BasicOpenGLView.h"

struct ViewSnapshot {
    recCamera camera;
    GLfloat world[4], object[4], rot[3], vel[3], accel[3], drag[4];
    bool animate, info, help;
    GLboolean trackball, pan, dolly;
    const BasicOpenGLView* tracking;
    GLint dragStart[2];

    static ViewSnapshot of(const BasicOpenGLView* v) {
        ViewSnapshot s;
        // Whole, padding included, so that memcmp compares the values alone.
        std::memset(&s, 0, sizeof s);
        s.camera = v->camera;
        std::memcpy(s.world, v->worldRotation, sizeof s.world);
        std::memcpy(s.object, v->objectRotation, sizeof s.object);
        std::memcpy(s.rot, v->rRot, sizeof s.rot);
        std::memcpy(s.vel, v->rVel, sizeof s.vel);
        std::memcpy(s.accel, v->rAccel, sizeof s.accel);
        std::memcpy(s.drag, gTrackBallRotation, sizeof s.drag);
        s.animate = v->fAnimate, s.info = v->fInfo, s.help = v->fDrawHelp;
        s.trackball = gTrackball, s.pan = gPan, s.dolly = gDolly;
        s.tracking = gTrackingViewInfo;
        std::memcpy(s.dragStart, gDollyPanStartPoint, sizeof s.dragStart);
        return s;
    }
    bool operator==(const ViewSnapshot& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
    bool operator!=(const ViewSnapshot& o) const { return !(*this == o); }
};
