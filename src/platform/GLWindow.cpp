// The view's window: its context made and bounded to the driver's largest drawable, its
// geometry reaching the view as one change, its remake at a new scale of its screen, its
// container in the main window, its exposure, update requests and gestures, and the keys that
// come to it while a menu is open.
#include "platform/GLWindow.h"

#include <GL/gl.h>

#include <QApplication>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/DisplayLoss.h"
#include "platform/FactsDetection.h"
#include "platform/VertexLayoutSettling.h"
#include "platform/Workarounds.h"

namespace platform {

void GLWindow::geometryMayHaveChanged() {
    if (!view_ || !view_->isPrepared()) return;
    Geometry now{deviceSize(), ratio()};
    if (now == known_) return;
    if (now.ratio != known_.ratio) applyDriverBound();
    known_ = now;
    view_->update();
    view_->setNeedsDisplay(true);
}

GLWindow::GLWindow(OpenGLView* view, const QSurfaceFormat& format) : view_(view) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(format);
    // Qt activates a clicked window that accepts the focus; the keyboard stays with the main
    // window instead (see WORKAROUNDS.md).
    setFlag(Qt::WindowDoesNotAcceptFocus);
    scaleWatch_.start(this, [this] { followScreenScale(); });
    compositorPaces_ = isWaylandPlatform(QGuiApplication::platformName().toStdString());
    followsFractionalScale_ =
        compositorPaces_ && workaroundInForce(Workaround::FractionalScaleViewport);
    if (followsFractionalScale_) fractional_.follow(this, [this] { geometryMayHaveChanged(); });
    // A compositor that gives the keyboard to the clicked surface gives it to this window's on
    // a click in the view, and Qt then takes this window, not the main window, as the active one
    // (the main window's title bar drawn inactive). With an empty input region the pointer goes
    // to the main window's surface under it, and the container hands its events on.
    pointerThroughContainer_ =
        compositorPaces_ && workaroundInForce(Workaround::PointerThroughMainWindow);
}

double GLWindow::ratio() const {
    double fractional = followsFractionalScale_ ? fractional_.scale(devicePixelRatio()) : 0.0;
    return fractional > 0.0 ? fractional : devicePixelRatio();
}

QSize GLWindow::deviceSize() const {
    // Rounded as the compositor rounds a surface's size at a fractional scale.
    double r = ratio();
    return r == devicePixelRatio()
               ? bufferSize()
               : QSize(int(std::lround(width() * r)), int(std::lround(height() * r)));
}

void GLWindow::remakeNativeWindow() {
    bool visible = isVisible();
    destroy();
    create();
    if (visible) setVisible(true);
    // On Wayland a new subsurface joins its parent's surface, and gets frame callbacks, only when
    // the parent commits next: the main window paints one pixel once more.
    if (container_) container_->window()->update(0, 0, 1, 1);
}

void GLWindow::setSwapInterval(int interval) {
    QSurfaceFormat f = requestedFormat();
    if (f.swapInterval() == interval) return;
    f.setSwapInterval(interval);
    setFormat(f);
    if (handle()) remakeNativeWindow();
}

void GLWindow::surfaceEvent(QPlatformSurfaceEvent* e) {
    if (e->surfaceEventType() == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        restoreCurrent_ = context_ && QOpenGLContext::currentContext() == context_;
        if (restoreCurrent_) context_->doneCurrent();
        everExposed_ = false;
        fractional_.detach();
        noPointerSurface_ = nullptr;
        return;
    }
    scaleWatch_.note();
    watchParent();
    if (restoreCurrent_) makeCurrent();
    restoreCurrent_ = false;
}

GLWindow::~GLWindow() {
    if (context_) {
        if (QOpenGLContext::currentContext() == context_) context_->doneCurrent();
        delete context_;
    }
}

QWidget* GLWindow::widget(QWidget* parent) {
    QWidget* container = QWidget::createWindowContainer(this, parent);
    container->setFocusPolicy(Qt::StrongFocus);
    // The keyboard goes to the main window, whose focus widget is the container: it hands the
    // keys on to the view.
    container->installEventFilter(this);
    // The container draws nothing of its own (the view covers it), but as the focus widget it
    // would repaint its area of the main window on every focus change: on Wayland a whole new
    // buffer of the main window's size each time.
    if (workaroundInForce(Workaround::NoContainerRepaints)) container->setUpdatesEnabled(false);
    container_ = container;
    return container;
}

bool GLWindow::createContext(std::string* error) {
    checkDisplayConnection();
    if (!handle()) create();
    context_ = new QOpenGLContext;
    context_->setFormat(requestedFormat());
    checkDisplayConnection();
    if (!context_->create()) {
        delete context_;
        context_ = nullptr;
        if (error) *error = "cannot create an OpenGL context";
        return false;
    }
    checkDisplayConnection();
    if (!context_->makeCurrent(this)) {
        if (error) *error = "cannot make the OpenGL context current on the window";
        return false;
    }
    detectOpenGLFacts(context_);
    policy_.holdFirstFrames = workaroundInForce(Workaround::HoldFirstFrames);
    policy_.presentBeforeExposure = workaroundInForce(Workaround::PresentBeforeExposure);
    policy_.opaqueAlphaFill = workaroundInForce(Workaround::OpaqueAlphaFill);
    policy_.replaceStaleBackBuffer = workaroundInForce(Workaround::ReplaceStaleBackBuffer);
    return true;
}

void GLWindow::boundToDriver() {
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    GLint largest = std::min(viewport[0], viewport[1]);
    if (context_->hasExtension("GL_ARB_framebuffer_object") ||
        context_->format().version() >= qMakePair(3, 0)) {
        GLint renderbuffer = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
        if (renderbuffer > 0) largest = std::min(largest, renderbuffer);
    }
    if (workaroundInForce(Workaround::SettleVertexLayout)) settleVertexLayout(context_);
    // Nothing here may leave an error behind for the view's own checks.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    largestDrawable_ = largest;
    applyDriverBound();
}

void GLWindow::applyDriverBound() {
    if (!container_ || largestDrawable_ <= 0) return;
    int side = int(largestDrawable_ / devicePixelRatio());
    container_->setMaximumSize(side, side);
}

void GLWindow::makeCurrent() {
    if (context_) context_->makeCurrent(this);
}

void GLWindow::exposeEvent(QExposeEvent*) {
    if (!view_ || !isExposed()) return;
    // A move to a screen of another scale shows first as an exposure at the new scale.
    geometryMayHaveChanged();
    view_->setNeedsDisplay(true);
    view_->displayIfNeeded();
}

void GLWindow::resizeEvent(QResizeEvent*) {
    // The new layout of an output of another scale arrives as a resize, often before the screen
    // reports its new geometry.
    QMetaObject::invokeMethod(
        this, [this] { followScreenScale(); }, Qt::QueuedConnection);
    geometryMayHaveChanged();
}

bool GLWindow::event(QEvent* e) {
    if (e->type() == QEvent::PlatformSurface) surfaceEvent(static_cast<QPlatformSurfaceEvent*>(e));
    // Hidden, the window's native window lets its surface go; shown again, it makes a new one.
    if (e->type() == QEvent::Hide) noPointerSurface_ = nullptr;
    if (view_ && e->type() == QEvent::UpdateRequest) {
        view_->displayIfNeeded();
        return true;
    }
    if (e->type() == QEvent::NativeGesture &&
        nativeGestureEvent(static_cast<QNativeGestureEvent*>(e)))
        return true;
    // Keys that come to this window itself (Weston gives the keyboard to a clicked subsurface)
    // are an open menu's, as they would be through the main window.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease ||
         e->type() == QEvent::ShortcutOverride) &&
        workaroundInForce(Workaround::KeysToOpenMenu)) {
        if (QWidget* popup = QApplication::activePopupWidget())
            return QCoreApplication::sendEvent(popup, e);
    }
    return QWindow::event(e);
}

}  // namespace platform
