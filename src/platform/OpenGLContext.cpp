// The view's OpenGL context as the view sees it: made current, its frames flushed to the window,
// its swap interval, and the registry of every view's context behind currentContext.
#include <QOpenGLContext>

#include "platform/OpenGLViewImpl.h"

namespace platform {

// Holds plain pointers it does not own: a view's constructor adds its context and its destructor
// takes it out. Being local, the list exists from the first call on.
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
    // A frame is presented only from the context that is current, so beforePresent can still draw
    // into it. Only a present that succeeds is counted.
    if (QOpenGLContext::currentContext() != impl_->surface->context()) return;
    if (impl_->beforePresent) impl_->beforePresent();
    if (impl_->surface->present()) ++impl_->swapCount;
}

// Reads just the first value. Without a surface the interval is merely kept, and prepareIfNeeded
// later replaces it with the one the created context reports.
void OpenGLContext::setValues(const int* values, OpenGLContextParameter parameter) {
    if (parameter != OpenGLContextParameter::SwapInterval || !values) return;
    if (impl_->swapInterval == values[0]) return;
    impl_->swapInterval = values[0];
    if (impl_->surface) impl_->surface->setSwapInterval(values[0]);
}

// Null also when the current context belongs to no living view, such as one of the toolkit's own.
OpenGLContext* OpenGLContext::currentContext() {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current) return nullptr;
    for (OpenGLContext* c : allContexts())
        if (c->impl_->surface && c->impl_->surface->context() == current && !c->impl_->gone)
            return c;
    return nullptr;
}

// Releases whichever context is current on this thread, a view's or not.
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
    return impl_->surface ? impl_->surface->ratio() : 1.0;
}

}  // namespace platform
