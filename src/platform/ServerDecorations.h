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
// stay. Called before the toolkit starts, with the platform chosen by -platform or
// QT_QPA_PLATFORM (null when none was): asks the compositor on a connection of its own, so
// that nothing of it is left on the toolkit's. Does nothing when another platform was chosen,
// when no Wayland display is named, or when QT_WAYLAND_DISABLE_WINDOWDECORATION is set already.
void preferServerDecorations(const char* chosenPlatform);

}  // namespace platform
