// Detecting the facts (Facts.h) from Qt, the window system and the OpenGL driver, once each:
// what the toolkit knows once it has started, and what the view's context says once it exists.
#pragma once

#include <string>

class QOpenGLContext;

namespace platform {

// Qt's run-time version before the toolkit starts (as the decorations probe runs), and, once
// the toolkit has started, its platform and the window manager or compositor.
void detectProcessFacts();
void detectToolkitFacts();
// With the context current: GL_RENDERER, GL_VERSION and the surface's alpha bits.
void detectOpenGLFacts(QOpenGLContext* context);

// The workarounds in force, for the diagnostics: the OpenGL facts from this context when no view
// has detected its own (--diagnostics never makes the view's window).
std::string workaroundsInForceWith(QOpenGLContext* context);

}  // namespace platform
