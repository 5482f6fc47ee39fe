// The OpenGL view: its window made from the pixel format, its bounds in device pixels, its
// display pass (drawRect once something asked for it, never at a stale scale), its events sent
// to the responder methods, and its preparation (the context made and checked, prepareOpenGL).
#include "platform/OpenGLView.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <algorithm>

#include "platform/OpenGLViewHosting.h"
#include "platform/OpenGLViewImpl.h"

namespace platform {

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
    if (flag && impl_->surface && !impl_->contextImpl.gone) impl_->surface->requestFrame();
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
