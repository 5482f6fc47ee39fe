// The window and menu description the application loads at start.
#pragma once

#include "platform/Application.h"

// The delegate, one window holding one BasicOpenGLView, and the File, Edit, View and Help menus;
// the View menu's Animate and Show Info items send "animate" and "info" to the view and are its
// outlets. The identity carries the version, the licence and the homepage.
const platform::Description& mainDescription();
