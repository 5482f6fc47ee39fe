// Detecting what the platform runs on from Qt, the window system and the driver (see Facts.h):
// read once each, as the start-up reaches them, into the process's facts (Workarounds.h).
#include "platform/FactsDetection.h"

#include <GL/gl.h>

#include <QGuiApplication>
#include <QOpenGLContext>

#include "platform/Diagnostics.h"
#include "platform/Workarounds.h"

namespace platform {

namespace {

std::string glString(GLenum name) {
    const char* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

}  // namespace

void detectProcessFacts() {
    detectedFacts().qt = Version::parse(qVersion());
}

void detectToolkitFacts() {
    Facts& f = detectedFacts();
    f.qt = Version::parse(qVersion());
    f.platform = QGuiApplication::platformName().toStdString();
    CompositorIdentity identity;
    if (f.x11())
        identity = windowManagerIdentity();
    else if (f.wayland())
        identity = compositorIdentity(waylandSocketPath());
    f.windowManager = identity.name;
    f.windowManagerVersion = identity.version;
    if (f.x11()) f.xwayland = onXwayland();
}

void detectOpenGLFacts(QOpenGLContext* context) {
    if (!context) return;
    Facts& f = detectedFacts();
    f.openGLKnown = true;
    f.glRenderer = glString(GL_RENDERER);
    f.glVersion = glString(GL_VERSION);
    f.alphaBits = context->format().alphaBufferSize();
}

std::string workaroundsInForceWith(QOpenGLContext* context) {
    if (!detectedFacts().openGLKnown) detectOpenGLFacts(context);
    return workaroundsInForceNow();
}

}  // namespace platform
