// The view's OpenGL context as the view sees it: made current, its frames flushed to the window,
// its swap interval, and the registry of every view's context behind currentContext.
#include <QOpenGLContext>

#include "platform/Log.h"
#include "platform/OpenGLViewImpl.h"

namespace platform {

std::vector<OpenGLContext*>& allContexts() {
    static std::vector<OpenGLContext*> contexts;
    return contexts;
}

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

}  // namespace platform
