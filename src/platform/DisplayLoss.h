// The display going away, at any moment from the first connection on: whichever part notices
// first (Xlib's I/O error handler, the toolkit's own checks of its X11 or Wayland connection, the
// checks before each start-up step that reaches the OpenGL driver) ends the process at once,
// with one line of the program's own and status 1. Whether the display has gone is asked of the
// toolkit's own connection, never of the server's listening socket: a display that was never
// reached, or that the toolkit reached through a socket it was handed (WAYLAND_SOCKET), is not
// taken for a lost one. Seen only by the platform's own sources.
#pragma once

class QString;

namespace platform {

// Notes how the environment names the display, for the line, and makes Xlib's fatal I/O errors
// ours. Called at the start of the process, before any thread exists and before the toolkit
// connects (the toolkit may take WAYLAND_SOCKET out of the environment as it connects), and
// again once it has connected, as it installs a handler of its own when it opens the display.
void watchDisplayLoss();

// Whether a message of the toolkit's says that its display connection broke.
bool isDisplayLossMessage(const QString& message);

// One line, "name: the display connection was lost (...)", and exit status 1.
[[noreturn]] void reportDisplayLoss();

// Whether the toolkit's own display connection has broken: the connection has met an error
// (xcb_connection_has_error, wl_display_get_error) or its socket says that the server closed
// its end. Never blocks, and answers on any thread; false while the toolkit has no connection.
bool displayConnectionBroken();

// Reports the loss when the toolkit's connection has broken: the OpenGL driver's X11 code may
// crash on a dead connection instead of failing, so each start-up step that reaches the driver
// is preceded by this check.
void checkDisplayConnection();

// The lines that the crash guard and the connection's watch write, made at the start of the
// process before any thread exists (they are read where nothing may be allocated).
void prepareDisplayLossLines();

// Once the toolkit has connected: a thread of the process's own waits for the server to close
// its end of the toolkit's connection and ends the process then with the line and status 1,
// whatever the other threads are doing. The toolkit's X11 reader only wakes the main thread
// when the connection breaks, and a main thread that waits on something else (a D-Bus call
// whose bus went with the X server, as the menu bar asks for a global menu) never learns it.
void watchConnectionFromItsOwnThread();

// A crash of the process (SIGSEGV, SIGBUS) at the display's loss is reported as that loss: the
// toolkit's X11 set-up and Mesa's GLX code dereference the missing replies of a dead connection
// from moments no check can close (the window's creation, as GLX first meets the server). A
// crash counts as the display's only when the connection itself says the server closed it: a
// descriptor of the process connected to the display's socket (or the one handed over in
// WAYLAND_SOCKET) has hung up. A signal sent by kill() and every other fault keep their default
// action (status 139 and a core). Installed once, at the start of the process before any
// thread exists, with everything the handler reads; nothing of it changes afterwards, and the
// handler never waits.
void guardAgainstDisplayLossCrashes();

}  // namespace platform
