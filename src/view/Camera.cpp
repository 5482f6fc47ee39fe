// The camera and its matrices: the reset camera, the viewport and projection that follow the
// view's size, and the model-view transform with the drag's, the world's and the spin's rotations.
#include "view/BasicOpenGLView.h"

#include <GL/glu.h>

#include <cmath>

#include "view/ViewState.h"

using namespace platform;
using view_state::truncateToGLint;

const recVec gOrigin = {0.0, 0.0, 0.0};

namespace {

// Degrees to radians for the projection's aperture, the constant as the projection gives it.
const double kApertureDeg2Rad = 0.0174532925;

void applyRotation(const GLfloat rotation[4]) {
    if (rotation[0] != 0.0f) glRotatef(rotation[0], rotation[1], rotation[2], rotation[3]);
}

}  // namespace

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
