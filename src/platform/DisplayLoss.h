// The display going away, at any moment from the first connection on: whichever part notices
// first (Xlib's I/O error handler, the toolkit's own checks of its X11 or Wayland connection, the
// checks before each start-up step that reaches the OpenGL driver) ends the process at once,
// with one line of the program's own and status 1. Seen only by the platform's own sources.
#pragma once

class QString;

namespace platform {

// Makes Xlib's fatal I/O errors ours. Called before the toolkit connects and again once it has,
// as the toolkit installs a handler of its own when it opens the display.
void watchDisplayLoss();

// Whether a message of the toolkit's says that its display connection broke.
bool isDisplayLossMessage(const QString& message);

// One line, "name: the display connection was lost (...)", and exit status 1.
[[noreturn]] void reportDisplayLoss();

// Reports the loss when the X11 server no longer answers (one round trip): the OpenGL driver's
// X11 code may crash on a dead connection instead of failing, so each start-up step that reaches
// the driver is preceded by this check. Nothing on other platforms.
void checkDisplayConnection();

// While on, a crash (SIGSEGV, SIGBUS) with the display server gone is reported as the display's
// loss: the toolkit's X11 set-up and the OpenGL driver's dereference the missing replies of a
// dead connection, from a moment no check can close. A crash with the server still there keeps
// its default action (and core). On from before the toolkit connects to the end of start-up.
void guardStartUpAgainstDisplayLoss(bool on);

// Whether the display server the toolkit connected to no longer takes connections: a step of
// start-up that fails after the connection was made failed for that.
bool displayServerGone();

}  // namespace platform
