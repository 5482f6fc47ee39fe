// The Wayland compositor as its users know it: the program serving the display's socket (or the
// one behind an X client's Xwayland), and its version where it can be read without starting
// anything and at no cost worth measuring (no package database is read). The X11 window
// manager's is read from the X server (Diagnostics.h) into the same form.
#pragma once

#include <sys/types.h>
#include <string>

namespace platform {

struct CompositorIdentity {
    std::string name;     // "mutter", "kwin_wayland", "sway", "weston"; empty when not known
    std::string version;  // "43", "5.27.5", "1.7", "10.0.1"; empty when not known
};

// The process at the other end of the socket (SO_PEERCRED) names its program (the executable's
// file name, not the kernel's 15-character comm); a wrapper that owns the socket and serves it
// through a child of its own (kwin_wayland_wrapper, as Plasma starts KWin) gives way to that
// child. The version: sway's answer to GET_VERSION on its IPC socket (beside the display's, named
// by its user and process), and for weston, kwin_wayland and mutter (or gnome-shell) the version
// in the name of the library of their own the process has mapped.
CompositorIdentity compositorIdentity(const std::string& socketPath);

// The same from a connection already made: an X client of Xwayland asks of its X connection.
// The compositor makes its Xwayland's listening sockets and hands them over, so the peer of an
// X connection is the compositor itself (an Xwayland started on its own names its parent).
// socketPath, where known, is the display's socket the connection was made to.
CompositorIdentity compositorIdentityOfPeer(int connectedSocket,
                                            const std::string& socketPath = std::string());

// The compositor's version out of its process's /proc/PID/maps: "libweston-10.so.0.0.1" gives
// "10.0.1" (weston names its library by its major version, its micro in the library's), a
// "libkwin.so.5.27.5" gives "5.27.5", "libmutter-11.so.0" gives "43" (mutter 40 and later name
// theirs by major - 32); empty for another program or when none is mapped.
std::string versionFromMappedLibraries(const std::string& program, const std::string& maps);
// The "human_readable" member of sway's GET_VERSION reply ("1.7"); empty when there is none.
std::string versionFromSwayReply(const std::string& json);

}  // namespace platform
