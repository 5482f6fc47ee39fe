// The side of the OpenGL view that the application holds it by: its window embedded in the main
// window, the keyboard handed to it, its retirement when the window closes, what the test
// helpers wait for, and its frames and context for pictures and diagnostics. Seen by the platform's
// own sources only (it names Qt's widget class); the Qt objects behind the view stay with the view.
#pragma once

#include <functional>
#include <string>

class QOpenGLContext;
class QSurfaceFormat;
class QWidget;

namespace platform {

class OpenGLView;

namespace hosting {

// The widget that embeds the view's window, made once, for the main window to hold.
QWidget* container(OpenGLView& view, QWidget* parent);
// The compositor has shown the main window (for the first time, or since it was made anew): the
// view may present.
void mainWindowShown(OpenGLView& view);
// The main window's native window is about to be made anew: the view holds its frames until
// the compositor shows it again.
void mainWindowRemade(OpenGLView& view);
// The window is going: nothing draws any more and no OpenGL call goes through the view's context.
void retire(OpenGLView& view);
// Makes the retired view's context current once more, so that the view can delete what it holds
// in it as it is destroyed.
void makeCurrentForTeardown(OpenGLView& view);
// Whether the view's window has this size in logical pixels, and whether it is exposed.
bool hasSize(const OpenGLView& view, int width, int height);
bool isExposed(const OpenGLView& view);

// Draws the view now, as a display pass would, and calls read with the finished frame in the
// back buffer (the surface's size in device pixels) just before it is presented, or once drawn
// when it is only flushed; false with the cause when the view cannot draw.
bool drawFrameAndRead(OpenGLView& view, const std::function<void(int width, int height)>& read,
                      std::string* error);
// The view's context, made current; none before it exists or once the window is going.
QOpenGLContext* currentContext(OpenGLView& view);
// The format that the view's window asks for.
QSurfaceFormat requestedFormat(const OpenGLView& view);
// Whether the context offers rectangle textures (OpenGL 3.1, or one of the extensions).
bool hasRectangleTextures(QOpenGLContext* context);

}  // namespace hosting

// Closes every open menu, submenus first; false when none was open. The view's window closes
// them too, on a press in it.
bool closeMenus();
}  // namespace platform
