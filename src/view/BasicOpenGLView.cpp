// The view's life: its pixel format, its preparation, the geometry-change hook, the frame, the
// responder answers, Reset View, the description's names and the reset of the process-wide
// state for tests. The camera, input, spin, overlay, errors and clock have files of their own.
#include "view/BasicOpenGLView.h"

#include <utility>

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
    gDollyPanStartFraction[0] = gDollyPanStartFraction[1] = 0.0;
    gErrorTime = 0.0f;
    view_state::framesHeld = view_state::outOfMemory = false;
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
    pixelScale_ = backingScaleFactor();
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
    pixelScale_ = backingScaleFactor();
    msgTime = getElapsedTime();
    if (msgStringTex)
        msgStringTex->setString(stringWithFormat("update at %0.1f secs", msgTime),
                                stanStringAttrib.get());
    Timer::wakeRestingTimers();  // the new message fades on the timer's ticks
    OpenGLView::update();
    if (!inLiveResize()) updateInfoString();
}

// ---- The frame ----

void BasicOpenGLView::drawRect(Rect rect) {
    // A frame the driver had no memory for is reported once and not tried again, 60 times a
    // second, at the same size: frames are held until the size changes.
    using view_state::framesHeld;
    if (framesHeld && rect.size.width == view_state::heldSize.width &&
        rect.size.height == view_state::heldSize.height)
        return;
    framesHeld = false;
    view_state::outOfMemory = false;
    resizeGL();
    updateModelView();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The edges keep their width in points: as many device pixels as the scale.
    GLfloat lineWidth = static_cast<GLfloat>(pixelScale_);
    if (lineWidth != lineWidth_) {
        glLineWidth(lineWidth);
        lineWidth_ = lineWidth;
    }
    drawCube(1.5f);
    if (fInfo) drawInfo();
    if (inLiveResize() && !fAnimate)
        glFlush();
    else
        openGLContext()->flushBuffer();
    glReportError();
    if (view_state::outOfMemory) {
        framesHeld = true;
        view_state::heldSize = rect.size;
    }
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
    using Action = void (BasicOpenGLView::*)(Object*);
    static const std::pair<std::string_view, Action> actions[] = {
        {"animate", &BasicOpenGLView::animate},
        {"info", &BasicOpenGLView::info},
        {"resetView", &BasicOpenGLView::resetView},
        {"savePicture", &BasicOpenGLView::savePicture},
        {"copyPicture", &BasicOpenGLView::copyPicture},
        {"copyDiagnostics", &BasicOpenGLView::copyDiagnostics},
    };
    for (const auto& [name, method] : actions)
        if (action == name) {
            (this->*method)(sender);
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
