// What the view's own source files share and nothing outside them sees: the clock's wall-clock
// reading, the camera the camera label was last made from, the labels' colours and the saturating
// truncation the drag state and the viewport use.
#pragma once

#include <GL/gl.h>

#include "platform/Drawing.h"
#include "view/BasicOpenGLView.h"

namespace view_state {

// Wall-clock seconds since 1970; a platform that gives no date counts as 1970.
double secondsSince1970();
// The program clock's start, in wall-clock seconds.
extern double gStartTime;
// The camera as it was when the camera label's text was last made.
extern recCamera savedCamera;

// Single-precision constants widened, as the labels' colours are given.
const double k03 = static_cast<double>(0.3f);
const double k08 = static_cast<double>(0.8f);

// Set when an OpenGL error check finds GL_OUT_OF_MEMORY; the frame that saw it holds further
// frames back until the view's size changes (the size it failed at is kept here).
extern bool outOfMemory;
extern bool framesHeld;
extern platform::Size heldSize;

// A double truncated toward zero into a GLint, saturating instead of overflowing.
GLint truncateToGLint(double v);

}  // namespace view_state
