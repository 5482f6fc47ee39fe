// The application's hold on the view (see OpenGLViewHosting.h): its container, the main window's
// showing and remaking passed on, its retirement and teardown, what the test helpers wait for,
// a frame drawn and read, its context for diagnostics.
#include "platform/OpenGLViewHosting.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "platform/OpenGLViewImpl.h"

namespace platform {
namespace hosting {

// Passes the application's calls on to the view's surface and context state, both reached through
// view.impl(). To read a frame, it marks the view, runs a display pass and hands over the back
// buffer, from the beforePresent hook or after the pass. The shared gone flag makes drawing and
// context requests refuse; teardown lifts it for a view already retired.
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
    // The flag is not set again here, so drawFrameAndRead and currentContext stop refusing on its
    // account: this belongs right before the view's destruction.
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
    // The hook captures this call's locals by reference, so it must be cleared before returning.
    v->contextImpl.beforePresent = [&] {
        read(size.width(), size.height());
        done = true;
    };
    // displayIfNeeded draws only a marked view; marking it gets a frame even when nothing has
    // changed.
    view.setNeedsDisplay(true);
    view.displayIfNeeded();
    v->contextImpl.beforePresent = nullptr;
    if (done) return true;
    // Only flushed, the frame stays in the back buffer.
    if (OpenGLContext::currentContext() != view.openGLContext())
        return fail("the view did not draw");
    // Reads from whichever context is current, hence the check above.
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
    // Version pairs compare major first: 4.0 passes, 3.0 needs an extension.
    return context->hasExtension("GL_ARB_texture_rectangle") ||
           context->hasExtension("GL_EXT_texture_rectangle") ||
           context->hasExtension("GL_NV_texture_rectangle") ||
           context->format().version() >= qMakePair(3, 1);
}

}  // namespace hosting
}  // namespace platform
