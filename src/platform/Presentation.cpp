// The view's presentation policy: when a frame is drawn (at the display's pace, see
// FramePacing.h) and when a finished one is handed to the window system, and what is done to it
// first. Frames are held until the compositor has shown the main window (the first one after
// that followed by a commit of the main window's surface), presented now and then before the
// first exposure, the alpha made opaque, a frame drawn into a back buffer of a stale size
// replaced, and the window exposed again with the main window (the entries of Workarounds.h;
// WORKAROUNDS.md says where each is needed).
#include <EGL/egl.h>
#include <GL/gl.h>
#include <dlfcn.h>

#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>
#include <QOpenGLContext>
#include <QScreen>
#include <QWidget>

#include "platform/CompositorCallback.h"
#include "platform/GLWindow.h"
#include "platform/Workarounds.h"

namespace platform {

void GLWindow::noteMainWindowRemade() {
    mainWindowShown_ = false;
}

void GLWindow::noteMainWindowShown() {
    if (mainWindowShown_) return;
    mainWindowShown_ = true;
    if (!policy_.holdFirstFrames) return;
    commitMainWindowAfterSwap_ = true;
    if (view_) view_->setNeedsDisplay(true);
}

void GLWindow::watchParent() {
    QWindow* p = parent();
    if (p == watchedParent_) return;
    if (watchedParent_) watchedParent_->removeEventFilter(this);
    watchedParent_ = p;
    if (p && workaroundInForce(Workaround::ExposeViewWithMainWindow)) p->installEventFilter(this);
}

void GLWindow::exposeWithParent() {
    // Qt 6.4 on Wayland takes a window whose frame callback came later than it waits for as
    // unexposed until the callback comes, and a subsurface as exposed only while its parent is:
    // when the view's callback comes first, its exposure is not told, and its parent's, told
    // next, is not passed on to it. Frames are not presented to a window Qt says is unexposed.
    // Only an exposure lost is given back: until its first one the view presents now and then
    // instead (present-before-exposure), as a subsurface the compositor has not mapped yet is
    // exposed to Qt's platform with its parent too.
    QPlatformWindow* native = handle();
    if (!everExposed_ || !isVisible() || isExposed() || !native || !native->isExposed()) return;
    QWindowSystemInterface::handleExposeEvent(this, QRect(QPoint(), native->geometry().size()));
}

void GLWindow::requestFrame() {
    if (compositorPaces_)
        requestUpdate();
    else
        pacer_.request(screen() ? screen()->refreshRate() : 0.0);
}

bool GLWindow::present() {
    if (policy_.holdFirstFrames && !mainWindowShown_) {
        // A held frame is waited for to its end, as a presented one is by the swap after it.
        // llvmpipe (Mesa 22.3) begins a frame in the first of its scenes that has been
        // rasterised, makes another when none has, and lets go of what a scene drew into only
        // when it uses that scene again: held frames only flushed made a second scene, which the
        // presented frames after them, each waited for at its swap, never used again, and which
        // kept the view's first back and depth buffers, drawn into before the compositor's
        // tiling, for the life of the context (7 MiB on sway at 3840 x 2160 scale 2, where they
        // are 1280 x 960). The hold lasts a round trip or two to the compositor.
        glFinish();
        return false;
    }
    if (isExposed()) {
        everExposed_ = true;
    } else if (!policy_.presentBeforeExposure || everExposed_ ||
               (bootstrap_.isValid() && bootstrap_.elapsed() < kBootstrapIntervalMs)) {
        glFlush();
        return false;
    } else {
        // Until the first exposure, a frame now and then only: each one may wait up to a tenth
        // of a second for a frame callback that an unmapped surface does not get, and one
        // committed before the main window is mapped is not shown.
        bootstrap_.start();
    }
    bool stale = policy_.replaceStaleBackBuffer && drawnAtAnotherSize();
    if (stale || policy_.opaqueAlphaFill) clearOpaque(stale);
    // A frame drawn outside a display pass (the animation timer's) shows everything asked for
    // before it: a display pass waiting for its time would draw the same frame again.
    if (view_ && view_->needsDisplay()) view_->setNeedsDisplay(false);
    if (followsFractionalScale_)
        fractional_.present(size(), ratio() != devicePixelRatio() ? deviceSize() : QSize(),
                            int(devicePixelRatio()));
    if (pointerThroughContainer_) leavePointerToMainWindow();
    context_->swapBuffers(this);
    pacer_.presented();
    // Held past the main window's last commit, the view's first buffer would not be shown on
    // Weston 10, which gives a new subsurface its place only at a repaint of its parent's output,
    // and asks for none at the subsurface's own commits (the view stayed unshown on its X11
    // backend): the main window's surface is committed as it stands, with no paint and no new
    // buffer.
    if (commitMainWindowAfterSwap_) {
        commitMainWindowAfterSwap_ = false;
        if (QWidget* top = container_ ? container_->window() : nullptr)
            commitSurface(top->windowHandle());
    }
    // The driver has taken a back buffer of the present size: the frame again, in it.
    if (stale && view_) view_->setNeedsDisplay(true);
    return true;
}

bool GLWindow::drawnAtAnotherSize() const {
    // EGL's own size of the surface is that of the back buffer drawn into; where EGL is not
    // loaded (GLX) there is no such question.
    using CurrentSurface = EGLSurface (*)(EGLint);
    using CurrentDisplay = EGLDisplay (*)();
    using QuerySurface = EGLBoolean (*)(EGLDisplay, EGLSurface, EGLint, EGLint*);
    static auto currentSurface =
        reinterpret_cast<CurrentSurface>(dlsym(RTLD_DEFAULT, "eglGetCurrentSurface"));
    static auto currentDisplay =
        reinterpret_cast<CurrentDisplay>(dlsym(RTLD_DEFAULT, "eglGetCurrentDisplay"));
    static auto querySurface =
        reinterpret_cast<QuerySurface>(dlsym(RTLD_DEFAULT, "eglQuerySurface"));
    if (!currentSurface || !currentDisplay || !querySurface) return false;
    EGLSurface surface = currentSurface(EGL_DRAW);
    EGLint width = 0, height = 0;
    if (surface == EGL_NO_SURFACE || !querySurface(currentDisplay(), surface, EGL_WIDTH, &width) ||
        !querySurface(currentDisplay(), surface, EGL_HEIGHT, &height))
        return false;
    return QSize(width, height) != bufferSize();
}

void GLWindow::clearOpaque(bool black) {
    GLboolean mask[4];
    GLfloat clear[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    GLboolean colour = black ? GL_TRUE : GL_FALSE;
    glColorMask(colour, colour, colour, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

}  // namespace platform
