// The window and menu description the application loads at start.
#pragma once

#include "platform/Application.h"

// The delegate, one window holding one BasicOpenGLView, and the File and View menus whose
// Animate and Show Info items send "animate" and "info" to the view and are its outlets.
const platform::Description& mainDescription();
