// Whether the Wayland compositor draws the windows' decorations itself, and what follows from it
// for the toolkit's own.
#pragma once

namespace platform {

// Qt 6.4's Wayland platform gives every OpenGL surface alpha bits, whatever its format asks for,
// as long as it could draw decorations of its own (their shadows need them); the compositor then
// blends the view with what lies under it unless each frame's alpha is made opaque, a pass over
// the whole view that costs about as much as the rest of a frame on a software rasteriser. Where
// the compositor offers to draw the decorations (xdg-decoration: sway, KDE), Qt's own are
// switched off, so that the view's surface is opaque as asked; elsewhere (Weston, GNOME) they
// stay. Called at the start of the process, before any thread exists (the answer is a variable
// of the environment, see LibraryVariable.h), with the platform chosen by -platform or
// QT_QPA_PLATFORM (null when none was): places the variable, to be answered by the compositor.
// Does nothing when another platform was chosen, when no Wayland display is named, when the
// toolkit is handed its connection in WAYLAND_SOCKET, or when QT_WAYLAND_DISABLE_WINDOWDECORATION
// is set already.
void preferServerDecorations(const char* chosenPlatform);

// Where the variable was placed, asks the compositor on a connection and a thread of their own
// (once every variable is placed: the thread reads the environment), so that nothing of it is
// left on the toolkit's and the start-up does not wait for the answer.
void askServerDecorations();

// Waits for the compositor's answer and writes it into the variable: before the first window or
// context is made, as Qt 6.4 reads the variable once for the process as it makes the first
// window's decorations (QWaylandDisplay::supportsWindowDecoration, at the window's first showing).
void takeServerDecorationsAnswer();

// Takes the answer out of the environment once Qt has read it (when it made the first window:
// Qt 6.4 reads it once for the process).
void forgetServerDecorationsChoice();

}  // namespace platform
