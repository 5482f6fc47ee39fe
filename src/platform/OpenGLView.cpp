// The OpenGL view on a native child QWindow with a QOpenGLContext of its own, embedded in the
// main window, that presents by swapping its own buffers (no offscreen framebuffer in between)
// and translates Qt's pointer, wheel, key and touchpad gesture events into the view's handlers,
// with pointer locations in logical pixels.
#include "platform/OpenGLView.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <dlfcn.h>

#include <QApplication>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "platform/DisplayLoss.h"
#include "platform/Log.h"
#include "platform/OpenGLViewHosting.h"
#include "platform/OpenGLViewImpl.h"
#include "platform/VertexLayoutSettling.h"

namespace platform {

// ---- Pixel format ----

std::shared_ptr<PixelFormat> PixelFormat::initWithAttributes(const uint32_t* attributes) {
    auto format = std::make_shared<PixelFormat>();
    for (const uint32_t* a = attributes; a && *a != 0; ++a) {
        switch (*a) {
            case OpenGLPFAWindow:
                format->window_ = true;
                break;
            case OpenGLPFADoubleBuffer:
                format->doubleBuffer_ = true;
                break;
            case OpenGLPFADepthSize:
                if (*++a == 0) return nullptr;
                format->depthSize_ = static_cast<int>(*a);
                break;
            default:
                return nullptr;
        }
    }
    return format;
}

// ---- Context ----

namespace {
std::vector<OpenGLContext*>& allContexts() {
    static std::vector<OpenGLContext*> contexts;
    return contexts;
}
}  // namespace

void OpenGLContext::makeCurrentContext() {
    if (impl_->gone || !impl_->surface || !impl_->surface->context()) return;
    if (QOpenGLContext::currentContext() == impl_->surface->context()) return;
    impl_->surface->makeCurrent();
}

void OpenGLContext::flushBuffer() {
    if (impl_->gone || !impl_->surface || !impl_->surface->context()) return;
    if (QOpenGLContext::currentContext() != impl_->surface->context()) return;
    if (impl_->beforePresent) impl_->beforePresent();
    if (impl_->surface->present()) ++impl_->swapCount;
}

void OpenGLContext::setValues(const int* values, OpenGLContextParameter parameter) {
    if (parameter != OpenGLContextParameter::SwapInterval || !values) return;
    if (impl_->swapInterval == values[0]) return;
    impl_->swapInterval = values[0];
    // Qt applies the surface format's interval when the context is first made current; a
    // different one later goes through the GLX extension where the driver offers it.
    QOpenGLContext* context = impl_->surface ? impl_->surface->context() : nullptr;
    if (context && QOpenGLContext::currentContext() == context) {
        using SwapIntervalMESA = int (*)(unsigned);
        auto fn =
            reinterpret_cast<SwapIntervalMESA>(context->getProcAddress("glXSwapIntervalMESA"));
        if (!fn)
            reportFailure("the swap interval stays as it was",
                          "the driver offers no glXSwapIntervalMESA");
        else if (values[0] >= 0 && fn(static_cast<unsigned>(values[0])) != 0)
            reportFailure("the swap interval stays as it was",
                          "glXSwapIntervalMESA refused " + std::to_string(values[0]));
    }
}

OpenGLContext* OpenGLContext::currentContext() {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current) return nullptr;
    for (OpenGLContext* c : allContexts())
        if (c->impl_->surface && c->impl_->surface->context() == current && !c->impl_->gone)
            return c;
    return nullptr;
}

void OpenGLContext::clearCurrentContext() {
    if (QOpenGLContext* current = QOpenGLContext::currentContext()) current->doneCurrent();
}

int OpenGLContext::swapInterval() const {
    return impl_->swapInterval;
}
uint64_t OpenGLContext::swapCount() const {
    return impl_->swapCount;
}

double OpenGLContext::backingScaleFactor() const {
    return impl_->surface ? impl_->surface->devicePixelRatio() : 1.0;
}

// ---- The window: input and geometry ----

namespace {

uint64_t modifierFlagsOf(Qt::KeyboardModifiers m) {
    uint64_t flags = 0;
    if (m & Qt::ShiftModifier) flags |= ShiftKeyMask;
    if (m & Qt::ControlModifier) flags |= ControlKeyMask;
    if (m & Qt::AltModifier) flags |= AlternateKeyMask;
    if (m & Qt::MetaModifier) flags |= CommandKeyMask;
    return flags;
}

Event::KeyCode keyCodeOf(int key) {
    switch (key) {
        case Qt::Key_Left:
            return Event::KeyCode::LeftArrow;
        case Qt::Key_Right:
            return Event::KeyCode::RightArrow;
        case Qt::Key_Up:
            return Event::KeyCode::UpArrow;
        case Qt::Key_Down:
            return Event::KeyCode::DownArrow;
        case Qt::Key_PageUp:
            return Event::KeyCode::PageUp;
        case Qt::Key_PageDown:
            return Event::KeyCode::PageDown;
        default:
            return Event::KeyCode::Other;
    }
}

}  // namespace

Point GLWindow::windowLocation(QPointF position) const {
    return Point{position.x(), height() - position.y()};
}

void GLWindow::geometryMayHaveChanged() {
    if (!view_ || !view_->isPrepared()) return;
    Geometry now{deviceSize(), devicePixelRatio()};
    if (now == known_) return;
    if (now.ratio != known_.ratio) applyDriverBound();
    known_ = now;
    view_->update();
    view_->setNeedsDisplay(true);
}

bool closeMenus() {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) return false;
    while (popup) {
        popup->close();
        QWidget* next = QApplication::activePopupWidget();
        if (next == popup) break;  // it refused to close
        popup = next;
    }
    return true;
}

void GLWindow::mousePressEvent(QMouseEvent* e) {
    if (!view_) return;
    // With a menu open, a press outside it closes the menu and does nothing else. X11's pointer
    // grab gives such a press to the menu itself; a Wayland popup's grab leaves presses on the
    // program's own surfaces, the view's among them, to the program.
    if (pressClosedMenu_ || closeMenus()) {
        pressClosedMenu_ = true;
        return;
    }
    Event::Type type = e->button() == Qt::LeftButton    ? Event::Type::LeftMouseDown
                       : e->button() == Qt::RightButton ? Event::Type::RightMouseDown
                                                        : Event::Type::OtherMouseDown;
    Event event =
        Event::mouseEvent(type, windowLocation(e->position()), modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
}

void GLWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (!view_) return;
    if (pressClosedMenu_) {
        if (e->buttons() == Qt::NoButton) pressClosedMenu_ = false;
        return;
    }
    Event::Type type = e->button() == Qt::LeftButton    ? Event::Type::LeftMouseUp
                       : e->button() == Qt::RightButton ? Event::Type::RightMouseUp
                                                        : Event::Type::OtherMouseUp;
    Event event =
        Event::mouseEvent(type, windowLocation(e->position()), modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
}

void GLWindow::mouseMoveEvent(QMouseEvent* e) {
    Qt::MouseButtons buttons = e->buttons();
    if (!view_ || buttons == Qt::NoButton || pressClosedMenu_) return;
    Event::Type type = (buttons & Qt::LeftButton)    ? Event::Type::LeftMouseDragged
                       : (buttons & Qt::RightButton) ? Event::Type::RightMouseDragged
                                                     : Event::Type::OtherMouseDragged;
    Event event =
        Event::mouseEvent(type, windowLocation(e->position()), modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
}

void GLWindow::wheelEvent(QWheelEvent* e) {
    if (!view_) return;
    // Qt reports 120 per wheel notch; a notch is 1.0 here, and finer steps keep their fraction.
    QPointF notches = QPointF(e->angleDelta()) / 120.0;
    // Whole notches of a wheel grow with the speed of scrolling; touchpads (a scroll phase or
    // pixel deltas) and fine wheels are left as their drivers shaped them.
    bool wholeNotches = e->angleDelta().x() % 120 == 0 && e->angleDelta().y() % 120 == 0;
    if (wholeNotches && e->phase() == Qt::NoScrollPhase && e->pixelDelta().isNull()) {
        double along = notches.y() != 0.0 ? notches.y() : notches.x();
        double accelerated = wheelAcceleration_.accelerate(along, e->timestamp() / 1000.0);
        if (along != 0.0) notches *= accelerated / along;
    }
    Event event =
        Event::scrollEvent(static_cast<float>(notches.x()), static_cast<float>(notches.y()), 0.0f,
                           windowLocation(e->position()), modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
}

void GLWindow::keyPressEvent(QKeyEvent* e) {
    if (!view_) return;
    // Each press, an auto-repeated one too, is one event for the view.
    Event event = Event::keyEvent(e->text().toStdU16String(), modifierFlagsOf(e->modifiers()),
                                  keyCodeOf(e->key()));
    view_->dispatchEvent(&event);
}

bool GLWindow::nativeGestureEvent(QNativeGestureEvent* e) {
    if (!view_) return false;
    Event::Type type;
    double value = e->value();
    switch (e->gestureType()) {
        case Qt::BeginNativeGesture:
            type = Event::Type::BeginGesture;
            break;
        case Qt::EndNativeGesture:
            type = Event::Type::EndGesture;
            break;
        case Qt::ZoomNativeGesture:
            type = Event::Type::Magnify;
            break;
        case Qt::RotateNativeGesture:
            // Qt passes on the window system's angle, clockwise on the screen; the view's window
            // coordinates have y up, where counterclockwise is the positive turn.
            type = Event::Type::Rotate;
            value = -value;
            break;
        default:
            return false;
    }
    Event event = Event::gestureEvent(type, value, windowLocation(e->position()),
                                      modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
    return true;
}

// ---- The window: context and presentation ----

GLWindow::GLWindow(OpenGLView* view, const QSurfaceFormat& format) : view_(view) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(format);
    // Qt activates a clicked window that accepts the focus; the keyboard stays with the main
    // window instead (see WindowSystemQuirks.h).
    setFlag(Qt::WindowDoesNotAcceptFocus);
    scaleWatch_.start(this, [this] { followScreenScale(); });
}

bool GLWindow::staleScale() const {
    return scaleWatch_.stale();
}

bool GLWindow::mainWindowStale() const {
    QWidget* top = container_ ? container_->window() : nullptr;
    QWindow* main = top ? top->windowHandle() : nullptr;
    return main && main != this && main->handle() && main->screen() &&
           main->devicePixelRatio() != main->screen()->devicePixelRatio();
}

// The context, and so every texture, stays while the window is made anew.
void GLWindow::followScreenScale() {
    if (!handle() || !screen()) return;
    bool stale = staleScale();
    // The main window made anew makes this one anew with it.
    if (stale && mainWindowStale()) return;
    scaleWatch_.note();
    if (!stale) {
        // A window that followed by itself may say so by no event of its own.
        geometryMayHaveChanged();
        return;
    }
    bool visible = isVisible();
    destroy();
    create();
    if (visible) setVisible(true);
    // On Wayland a new subsurface joins its parent's surface, and gets frame callbacks, only when
    // the parent commits next: the main window paints one pixel once more.
    if (container_) container_->window()->update(0, 0, 1, 1);
    geometryMayHaveChanged();
}

void GLWindow::surfaceEvent(QPlatformSurfaceEvent* e) {
    if (e->surfaceEventType() == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        restoreCurrent_ = context_ && QOpenGLContext::currentContext() == context_;
        if (restoreCurrent_) context_->doneCurrent();
        everExposed_ = false;
        return;
    }
    scaleWatch_.note();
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
    container->setUpdatesEnabled(false);
    container_ = container;
    return container;
}

bool GLWindow::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress:
            keyPressEvent(static_cast<QKeyEvent*>(e));
            return true;
        case QEvent::FocusIn:
            // The container would pass the focus on to this window, which refuses it.
            if (view_) view_->becomeFirstResponder();
            return true;
        case QEvent::FocusOut:
            if (view_) view_->resignFirstResponder();
            break;
        default:
            break;
    }
    return QWindow::eventFilter(watched, e);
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
    quirks_ = quirksFor(QGuiApplication::platformName().toStdString(),
                        context_->format().alphaBufferSize());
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
    settleVertexLayout(context_);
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

void GLWindow::noteMainWindowRemade() {
    mainWindowShown_ = false;
}

void GLWindow::noteMainWindowShown() {
    if (mainWindowShown_) return;
    mainWindowShown_ = true;
    if (view_ && quirks_.holdFramesUntilShown) view_->setNeedsDisplay(true);
}

bool GLWindow::present() {
    if (quirks_.holdFramesUntilShown && !mainWindowShown_) {
        glFlush();
        return false;
    }
    if (isExposed()) {
        everExposed_ = true;
    } else if (!quirks_.presentBeforeExposure || everExposed_ ||
               (bootstrap_.isValid() && bootstrap_.elapsed() < kBootstrapIntervalMs)) {
        glFlush();
        return false;
    } else {
        // Until the first exposure, a frame now and then only: each one may wait up to a tenth
        // of a second for a frame callback that an unmapped surface does not get, and one
        // committed before the main window is mapped is not shown.
        bootstrap_.start();
    }
    bool stale = quirks_.replaceStaleBackBuffer && drawnAtAnotherSize();
    if (stale || quirks_.opaqueAlphaFill) clearOpaque(stale);
    context_->swapBuffers(this);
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
    return QSize(width, height) != deviceSize();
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
    if (view_ && e->type() == QEvent::UpdateRequest) {
        view_->displayIfNeeded();
        return true;
    }
    if (e->type() == QEvent::NativeGesture &&
        nativeGestureEvent(static_cast<QNativeGestureEvent*>(e)))
        return true;
    // Keys that come to this window itself (Weston gives the keyboard to a clicked subsurface)
    // are an open menu's, as they would be through the main window.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease ||
        e->type() == QEvent::ShortcutOverride) {
        if (QWidget* popup = QApplication::activePopupWidget())
            return QCoreApplication::sendEvent(popup, e);
    }
    return QWindow::event(e);
}

// ---- The view ----

OpenGLView::OpenGLView() : impl_(std::make_unique<Impl>()) {
    impl_->context = std::make_unique<OpenGLContext>(&impl_->contextImpl);
    allContexts().push_back(impl_->context.get());
}

OpenGLView::~OpenGLView() {
    auto& all = allContexts();
    all.erase(std::remove(all.begin(), all.end(), impl_->context.get()), all.end());
    impl_->contextImpl.gone = true;
    if (!impl_->surface) return;
    impl_->surface->detach();
    // The window belongs to the container that embeds it, when there is one.
    if (!impl_->surface->parent()) delete impl_->surface;
}

namespace {
// The pixel format in words, for messages: "double-buffered, 16-bit depth".
std::string describe(const PixelFormat& f) {
    std::string words = f.doubleBuffer() ? "double-buffered" : "single-buffered";
    if (f.depthSize() > 0) words += ", " + std::to_string(f.depthSize()) + "-bit depth";
    return words;
}
}  // namespace

OpenGLView* OpenGLView::initWithFrame(Rect frame, std::shared_ptr<PixelFormat> format) {
    if (!format) return nullptr;
    impl_->frame = frame;
    impl_->format = std::move(format);
    QSurfaceFormat sf;
    sf.setRenderableType(QSurfaceFormat::OpenGL);
    sf.setProfile(QSurfaceFormat::CompatibilityProfile);
    sf.setSwapBehavior(impl_->format->doubleBuffer() ? QSurfaceFormat::DoubleBuffer
                                                     : QSurfaceFormat::SingleBuffer);
    sf.setDepthBufferSize(impl_->format->depthSize());
    // An opaque surface of eight bits a colour: a compositor shows through whatever alpha the
    // surface carries, and without sizes EGL may offer 16-bit colour first.
    sf.setAlphaBufferSize(0);
    sf.setRedBufferSize(8);
    sf.setGreenBufferSize(8);
    sf.setBlueBufferSize(8);
    impl_->surface = new GLWindow(this, sf);
    impl_->contextImpl.surface = impl_->surface;
    impl_->surface->resize(static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
    return this;
}

OpenGLContext* OpenGLView::openGLContext() {
    return impl_->context.get();
}

void OpenGLView::update() {}

Rect OpenGLView::bounds() const {
    if (impl_->boundsOverride)
        return makeRect(0, 0, impl_->boundsOverride->width, impl_->boundsOverride->height);
    if (!impl_->surface) return makeRect(0, 0, impl_->frame.size.width, impl_->frame.size.height);
    QSize device = impl_->surface->deviceSize();
    return makeRect(0, 0, device.width(), device.height());
}

double OpenGLView::backingScaleFactor() const {
    return impl_->context->backingScaleFactor();
}

bool OpenGLView::inLiveResize() const {
    return impl_->liveResize;
}
void OpenGLView::setInLiveResizeForTesting(bool live) {
    impl_->liveResize = live;
}
void OpenGLView::setBoundsSizeForTesting(std::optional<Size> size) {
    impl_->boundsOverride = size;
}

void OpenGLView::setNeedsDisplay(bool flag) {
    impl_->needsDisplay = flag;
    if (flag && impl_->surface && !impl_->contextImpl.gone) impl_->surface->requestUpdate();
}

bool OpenGLView::needsDisplay() const {
    return impl_->needsDisplay;
}

Point OpenGLView::convertPoint(Point point, const OpenGLView* fromView) const {
    // The view fills its window, so window and view coordinates coincide; another view's
    // coordinates differ from ours by nothing either, as there is one view per window.
    (void)fromView;
    return point;
}

void OpenGLView::dispatchEvent(Event* e) {
    switch (e->type()) {
        case Event::Type::LeftMouseDown:
            mouseDown(e);
            break;
        case Event::Type::LeftMouseUp:
            mouseUp(e);
            break;
        case Event::Type::LeftMouseDragged:
            mouseDragged(e);
            break;
        case Event::Type::RightMouseDown:
            rightMouseDown(e);
            break;
        case Event::Type::RightMouseUp:
            rightMouseUp(e);
            break;
        case Event::Type::RightMouseDragged:
            rightMouseDragged(e);
            break;
        case Event::Type::OtherMouseDown:
            otherMouseDown(e);
            break;
        case Event::Type::OtherMouseUp:
            otherMouseUp(e);
            break;
        case Event::Type::OtherMouseDragged:
            otherMouseDragged(e);
            break;
        case Event::Type::ScrollWheel:
            scrollWheel(e);
            break;
        case Event::Type::KeyDown:
            keyDown(e);
            break;
        case Event::Type::BeginGesture:
            beginGestureWithEvent(e);
            break;
        case Event::Type::Magnify:
            magnifyWithEvent(e);
            break;
        case Event::Type::Rotate:
            rotateWithEvent(e);
            break;
        case Event::Type::EndGesture:
            endGestureWithEvent(e);
            break;
    }
}

void OpenGLView::displayIfNeeded() {
    if (!impl_->needsDisplay || !impl_->prepared || impl_->contextImpl.gone) return;
    // A window left at an old scale draws nothing more (each frame of an output's new layout at
    // the old scale may cost many times the pixels) until it is made anew, from the event loop.
    if (impl_->surface && impl_->surface->staleScale()) {
        GLWindow* surface = impl_->surface;
        QMetaObject::invokeMethod(
            surface, [surface] { surface->followScreenScale(); }, Qt::QueuedConnection);
        return;
    }
    // Not every change of scale comes with an event of the window's own (on Wayland, entering
    // an output of another scale may come with none): each frame starts from the geometry the
    // view has heard of.
    if (impl_->surface) impl_->surface->geometryMayHaveChanged();
    impl_->needsDisplay = false;
    impl_->context->makeCurrentContext();
    drawRect(bounds());
}

bool OpenGLView::isPrepared() const {
    return impl_->prepared;
}

bool OpenGLView::prepareIfNeeded(std::string* error) {
    if (impl_->prepared) return true;
    auto fail = [error](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    if (!impl_->surface) return fail("the view has no pixel format");
    std::string why;
    if (!impl_->surface->createContext(&why))
        return fail(why + " (" + describe(*impl_->format) + ")");
    QOpenGLContext* context = impl_->surface->context();
    QSurfaceFormat got = context->format();
    if (got.depthBufferSize() < impl_->format->depthSize() ||
        (impl_->format->doubleBuffer() && got.swapBehavior() == QSurfaceFormat::SingleBuffer))
        return fail("the OpenGL implementation offers no " + describe(*impl_->format) + " format");
    if (!hosting::hasRectangleTextures(context))
        return fail("the OpenGL implementation offers no rectangle textures");
    impl_->contextImpl.swapInterval = got.swapInterval();
    impl_->surface->boundToDriver();
    impl_->prepared = true;
    impl_->surface->noteGeometry();
    impl_->surface->followScreenScale();  // notes the ratios the window starts with
    prepareOpenGL();
    return true;
}

void OpenGLView::Impl::markGone() {
    contextImpl.gone = true;
    needsDisplay = false;
}

}  // namespace platform

// ---- The application's hold on the view ----

namespace platform {
namespace hosting {

QWidget* container(OpenGLView& view, QWidget* parent) {
    return view.impl()->surface->widget(parent);
}

void mainWindowShown(OpenGLView& view) {
    view.impl()->surface->noteMainWindowShown();
}

void mainWindowRemade(OpenGLView& view) {
    view.impl()->surface->noteMainWindowRemade();
}

void retire(OpenGLView& view) {
    view.impl()->markGone();
}

void makeCurrentForTeardown(OpenGLView& view) {
    view.impl()->contextImpl.gone = false;
    view.openGLContext()->makeCurrentContext();
}

bool hasSize(const OpenGLView& view, int width, int height) {
    return view.impl()->surface->size() == QSize(width, height);
}

bool isExposed(const OpenGLView& view) {
    return view.impl()->surface->isExposed();
}

bool drawFrameAndRead(OpenGLView& view, const std::function<void(int width, int height)>& read,
                      std::string* error) {
    OpenGLView::Impl* v = view.impl();
    auto fail = [error](const char* cause) {
        if (error) *error = cause;
        return false;
    };
    if (v->contextImpl.gone || !v->surface) return fail("the window is closing");
    if (!view.isPrepared() || !v->surface->context()) return fail("the view has not drawn yet");
    QSize size = v->surface->deviceSize();
    bool done = false;
    v->contextImpl.beforePresent = [&] {
        read(size.width(), size.height());
        done = true;
    };
    view.setNeedsDisplay(true);
    view.displayIfNeeded();
    v->contextImpl.beforePresent = nullptr;
    if (done) return true;
    // Only flushed, the frame stays in the back buffer.
    if (OpenGLContext::currentContext() != view.openGLContext())
        return fail("the view did not draw");
    read(size.width(), size.height());
    return true;
}

QOpenGLContext* currentContext(OpenGLView& view) {
    OpenGLView::Impl* v = view.impl();
    if (v->contextImpl.gone || !v->surface || !v->surface->context()) return nullptr;
    view.openGLContext()->makeCurrentContext();
    return v->surface->context();
}

QSurfaceFormat requestedFormat(const OpenGLView& view) {
    return view.impl()->surface ? view.impl()->surface->requestedFormat() : QSurfaceFormat();
}

bool hasRectangleTextures(QOpenGLContext* context) {
    return context->hasExtension("GL_ARB_texture_rectangle") ||
           context->hasExtension("GL_EXT_texture_rectangle") ||
           context->hasExtension("GL_NV_texture_rectangle") ||
           context->format().version() >= qMakePair(3, 1);
}

}  // namespace hosting
}  // namespace platform
