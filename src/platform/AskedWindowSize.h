// The size asked for the main window on the command line (-qwindowgeometry WxH, and on X11
// -geometry WxH, each with an optional place), read as the toolkit reads it before it takes the
// arguments away, so that the window has that size before it is first shown: the toolkit itself
// applies it only as the window is mapped, and the view, laid out at the old size, would be
// resized just after its first frame.
#pragma once

#include <QSize>

class QWidget;

namespace platform {

// Notes the size the arguments ask for; called before the toolkit has seen them.
void noteAskedWindowSize(int argc, char** argv);
// The width and height asked (either -1 where not given) on the platform in use.
QSize askedWindowSize();
// Gives the window the asked size within its minimum and maximum sizes, as the toolkit will
// when the window is shown.
void applyAskedWindowSize(QWidget* window);

}  // namespace platform
