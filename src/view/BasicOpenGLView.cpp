// The view's life: its pixel format, its preparation, the geometry-change hook, the frame, the
// responder answers, Reset View, the description's names and the reset of the process-wide
// state for tests. The camera, input, spin, overlay, errors and clock have files of their own.
#include "view/BasicOpenGLView.h"

#include "platform/Log.h"
#include "trackball/trackball.h"
#include "view/ViewState.h"

using namespace platform;

void resetProcessStateForTesting() {
    gTrackball = gPan = gDolly = GL_FALSE;
    gTrackingViewInfo = nullptr;
    for (GLfloat& r : gTrackBallRotation)
        r = 0.0f;
    gDollyPanStartPoint[0] = gDollyPanStartPoint[1] = 0;
    gErrorTime = 0.0f;
    view_state::savedCamera = {};
    view_state::gStartTime = 0.0;
    resetTrackballForTesting();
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
    Timer::wakeRestingTimers();  // the new message fades on the timer's ticks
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

void BasicOpenGLView::resetView(Object*) {
    // A drag in progress ends as its release would end it, before the rotations are cleared.
    if (gTrackball || gPan || gDolly) mouseUp(nullptr);
    resetCamera();
    for (int i = 0; i < 4; ++i)
        worldRotation[i] = objectRotation[i] = 0.0f;
    updateProjection();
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
