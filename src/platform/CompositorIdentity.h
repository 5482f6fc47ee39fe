// The Wayland compositor as its users know it: the program serving the display's socket (or the
// one behind an X client's Xwayland), and its version where the system's package database gives
// it. Nothing is started to learn either.
#pragma once

#include <sys/types.h>
#include <string>

namespace platform {

struct CompositorIdentity {
    std::string name;     // "mutter", "kwin_wayland", "sway", "weston"; empty when not known
    std::string version;  // "43.8"; empty when not known
};

// The process at the other end of the socket (SO_PEERCRED) names its program (the executable's
// file name, not the kernel's 15-character comm); a wrapper that owns the socket and serves it
// through a child of its own (kwin_wayland_wrapper, as Plasma starts KWin) gives way to that
// child. The version is the upstream part of the Debian package that installed the executable.
CompositorIdentity compositorIdentity(const std::string& socketPath);

// The same from a connection already made: an X client of Xwayland asks of its X connection.
// The compositor makes its Xwayland's listening sockets and hands them over, so the peer of an
// X connection is the compositor itself (an Xwayland started on its own names its parent).
CompositorIdentity compositorIdentityOfPeer(int connectedSocket);

// "4:5.27.5-3" -> "5.27.5", "43.8-0+deb12u1" -> "43.8": without the epoch and the packaging's
// revision.
std::string upstreamVersion(const std::string& packageVersion);

}  // namespace platform
