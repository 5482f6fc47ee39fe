// The OpenGL view on a QWindow with a QOpenGLContext of its own, embedded in the main window.
// The window presents by swapping its own buffers (no offscreen framebuffer in between), and
// translates Qt's pointer, wheel and key events into the view's handlers.
#include "OpenGLView.h"

#include <GL/gl.h>

#include <QExposeEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "OpenGLViewImpl.h"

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
    if (impl_->gone || !impl_->context || !impl_->window) return;
    if (QOpenGLContext::currentContext() == impl_->context) return;
    impl_->context->makeCurrent(impl_->window);
}

void OpenGLContext::flushBuffer() {
    if (impl_->gone || !impl_->context) return;
    if (QOpenGLContext::currentContext() != impl_->context) return;
    if (impl_->window->isExposed()) {
        impl_->context->swapBuffers(impl_->window);
        ++impl_->swapCount;
    } else {
        glFlush();
    }
}

void OpenGLContext::setValues(const int* values, OpenGLContextParameter parameter) {
    if (parameter != OpenGLContextParameter::SwapInterval || !values) return;
    if (impl_->swapInterval == values[0]) return;
    impl_->swapInterval = values[0];
    // Qt applies the surface format's interval when the context is first made current; a
    // different one later goes through the GLX extension where the driver offers it.
    if (QOpenGLContext::currentContext() == impl_->context) {
        using SwapIntervalMESA = int (*)(unsigned);
        auto fn = reinterpret_cast<SwapIntervalMESA>(
            impl_->context->getProcAddress("glXSwapIntervalMESA"));
        if (fn && values[0] >= 0) fn(static_cast<unsigned>(values[0]));
    }
}

void OpenGLContext::update() {}

OpenGLContext* OpenGLContext::currentContext() {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current) return nullptr;
    for (OpenGLContext* c : allContexts())
        if (c->impl_->context == current && !c->impl_->gone) return c;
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

// ---- The window ----

namespace {

uint64_t modifierFlagsOf(Qt::KeyboardModifiers m) {
    uint64_t flags = 0;
    if (m & Qt::ShiftModifier) flags |= ShiftKeyMask;
    if (m & Qt::ControlModifier) flags |= ControlKeyMask;
    if (m & Qt::AltModifier) flags |= AlternateKeyMask;
    if (m & Qt::MetaModifier) flags |= CommandKeyMask;
    return flags;
}

}  // namespace

GLWindow::GLWindow(OpenGLView* view) : view_(view) {
    setSurfaceType(QSurface::OpenGLSurface);
}

Point GLWindow::windowLocation(QPointF position) const {
    double dpr = devicePixelRatio();
    return Point{position.x() * dpr, (height() - position.y()) * dpr};
}

void GLWindow::exposeEvent(QExposeEvent*) {
    if (!view_ || !isExposed()) return;
    view_->setNeedsDisplay(true);
    view_->displayIfNeeded();
}

void GLWindow::resizeEvent(QResizeEvent*) {
    if (!view_ || !view_->isPrepared()) return;
    // The window system confirms the size a window was mapped with: that is no change.
    QSize now = size() * devicePixelRatio();
    if (now == lastSize_) return;
    lastSize_ = now;
    view_->update();
    view_->setNeedsDisplay(true);
}

bool GLWindow::event(QEvent* e) {
    if (!view_) return QWindow::event(e);
    if (e->type() == QEvent::UpdateRequest) {
        view_->displayIfNeeded();
        return true;
    }
    if (e->type() == QEvent::FocusIn) view_->becomeFirstResponder();
    if (e->type() == QEvent::FocusOut) view_->resignFirstResponder();
    return QWindow::event(e);
}

void GLWindow::mousePressEvent(QMouseEvent* e) {
    if (!view_) return;
    Event::Type type = e->button() == Qt::LeftButton    ? Event::Type::LeftMouseDown
                       : e->button() == Qt::RightButton ? Event::Type::RightMouseDown
                                                        : Event::Type::OtherMouseDown;
    Event event =
        Event::mouseEvent(type, windowLocation(e->position()), modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
}

void GLWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (!view_) return;
    Event::Type type = e->button() == Qt::LeftButton    ? Event::Type::LeftMouseUp
                       : e->button() == Qt::RightButton ? Event::Type::RightMouseUp
                                                        : Event::Type::OtherMouseUp;
    Event event =
        Event::mouseEvent(type, windowLocation(e->position()), modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
}

void GLWindow::mouseMoveEvent(QMouseEvent* e) {
    Qt::MouseButtons buttons = e->buttons();
    if (!view_ || buttons == Qt::NoButton) return;
    Event::Type type = (buttons & Qt::LeftButton)    ? Event::Type::LeftMouseDragged
                       : (buttons & Qt::RightButton) ? Event::Type::RightMouseDragged
                                                     : Event::Type::OtherMouseDragged;
    Event event =
        Event::mouseEvent(type, windowLocation(e->position()), modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
}

void GLWindow::mouseDoubleClickEvent(QMouseEvent*) {
    // The second press of a double click has already arrived as a press of its own.
}

void GLWindow::wheelEvent(QWheelEvent* e) {
    if (!view_) return;
    // Qt reports 120 per wheel notch; a notch is 1.0 here, and finer steps keep their fraction.
    QPointF notches = QPointF(e->angleDelta()) / 120.0;
    Event event =
        Event::scrollEvent(static_cast<float>(notches.x()), static_cast<float>(notches.y()), 0.0f,
                           windowLocation(e->position()), modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
}

void GLWindow::keyPressEvent(QKeyEvent* e) {
    if (!view_) return;
    Event event = Event::keyEvent(e->text().toStdU16String(), modifierFlagsOf(e->modifiers()));
    view_->dispatchEvent(&event);
}

// ---- Events ----

Event Event::mouseEvent(Type type, Point location, uint64_t flags) {
    Event e;
    e.type_ = type;
    e.location_ = location;
    e.modifierFlags_ = flags;
    return e;
}

Event Event::scrollEvent(float dx, float dy, float dz, Point location, uint64_t flags) {
    Event e = mouseEvent(Type::ScrollWheel, location, flags);
    e.deltaX_ = dx;
    e.deltaY_ = dy;
    e.deltaZ_ = dz;
    return e;
}

Event Event::keyEvent(std::u16string characters, uint64_t flags) {
    Event e;
    e.type_ = Type::KeyDown;
    e.characters_ = std::move(characters);
    e.modifierFlags_ = flags;
    return e;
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
    if (impl_->window) impl_->window->detach();
    if (impl_->contextImpl.context) {
        if (QOpenGLContext::currentContext() == impl_->contextImpl.context)
            impl_->contextImpl.context->doneCurrent();
        delete impl_->contextImpl.context;
    }
    // The window belongs to the container that embeds it, when there is one.
    if (impl_->window && !impl_->window->parent()) delete impl_->window;
}

OpenGLView* OpenGLView::initWithFrame(Rect frame, std::shared_ptr<PixelFormat> format) {
    if (!format) return nullptr;
    impl_->frame = frame;
    impl_->format = std::move(format);
    impl_->window = new GLWindow(this);
    impl_->contextImpl.window = impl_->window;
    QSurfaceFormat sf;
    sf.setRenderableType(QSurfaceFormat::OpenGL);
    sf.setProfile(QSurfaceFormat::CompatibilityProfile);
    sf.setSwapBehavior(impl_->format->doubleBuffer() ? QSurfaceFormat::DoubleBuffer
                                                     : QSurfaceFormat::SingleBuffer);
    sf.setDepthBufferSize(impl_->format->depthSize());
    impl_->window->setFormat(sf);
    impl_->window->resize(static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
    return this;
}

OpenGLContext* OpenGLView::openGLContext() {
    return impl_->context.get();
}

void OpenGLView::update() {
    impl_->context->update();
}

Rect OpenGLView::bounds() const {
    if (impl_->boundsOverride)
        return makeRect(0, 0, impl_->boundsOverride->width, impl_->boundsOverride->height);
    if (!impl_->window) return makeRect(0, 0, impl_->frame.size.width, impl_->frame.size.height);
    double dpr = impl_->window->devicePixelRatio();
    return makeRect(0, 0, impl_->window->width() * dpr, impl_->window->height() * dpr);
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
    if (flag && impl_->window && !impl_->contextImpl.gone) impl_->window->requestUpdate();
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
    }
}

void OpenGLView::displayIfNeeded() {
    if (!impl_->needsDisplay || !impl_->prepared || impl_->contextImpl.gone) return;
    impl_->needsDisplay = false;
    impl_->context->makeCurrentContext();
    drawRect(bounds());
}

bool OpenGLView::isPrepared() const {
    return impl_->prepared;
}

bool OpenGLView::prepareIfNeeded(std::string* error) {
    if (impl_->prepared) return true;
    auto fail = [error](const char* message) {
        if (error) *error = message;
        return false;
    };
    if (!impl_->window) return fail("the view has no pixel format");
    if (!impl_->window->handle()) impl_->window->create();
    auto* context = new QOpenGLContext;
    context->setFormat(impl_->window->requestedFormat());
    if (!context->create()) {
        delete context;
        return fail(
            "cannot create an OpenGL context (double-buffered, 16-bit depth, compatibility "
            "profile)");
    }
    impl_->contextImpl.context = context;
    QSurfaceFormat got = context->format();
    if (!context->makeCurrent(impl_->window))
        return fail("cannot make the OpenGL context current on the window");
    if (got.depthBufferSize() < impl_->format->depthSize() ||
        (impl_->format->doubleBuffer() && got.swapBehavior() == QSurfaceFormat::SingleBuffer))
        return fail(
            "the OpenGL implementation offers no double-buffered format with a 16-bit depth "
            "buffer");
    bool rectangles = context->hasExtension("GL_ARB_texture_rectangle") ||
                      context->hasExtension("GL_EXT_texture_rectangle") ||
                      context->hasExtension("GL_NV_texture_rectangle") ||
                      got.version() >= qMakePair(3, 1);
    if (!rectangles) return fail("the OpenGL implementation offers no rectangle textures");
    impl_->contextImpl.swapInterval = got.swapInterval();
    impl_->prepared = true;
    impl_->window->noteSize();
    prepareOpenGL();
    return true;
}

void OpenGLView::Impl::markGone() {
    contextImpl.gone = true;
    needsDisplay = false;
}

}  // namespace platform
