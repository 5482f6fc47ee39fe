// The compositor's process from its socket's peer credentials and /proc; its version from sway's
// IPC socket or from the libraries the process has mapped (/proc/PID/maps, some tens of KiB).
#include "platform/CompositorIdentity.h"

#include <dirent.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace platform {

namespace {

std::string firstLine(const std::string& path) {
    std::string line;
    std::getline(std::ifstream(path), line);
    return line;
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The executable's file name, or where it cannot be read (another user's process) its first
// argument's; the comm line as the last resort.
std::string programOf(pid_t pid) {
    std::string proc = "/proc/" + std::to_string(pid);
    char exe[4096];
    ssize_t n = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, size_t(n));
        // A binary replaced on disk while running reads "PATH (deleted)".
        size_t deleted = path.find(" (deleted)");
        if (deleted != std::string::npos) path.erase(deleted);
        return baseName(path);
    }
    std::string argv0;
    std::getline(std::ifstream(proc + "/cmdline"), argv0, '\0');
    if (!argv0.empty()) return baseName(argv0);
    return firstLine(proc + "/comm");
}

// The parent in /proc/PID/stat, 0 when not known.
pid_t parentOf(pid_t pid) {
    // "PID (COMM) STATE PPID ...": the comm may hold spaces and parentheses.
    std::string stat = firstLine("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    return rest >> state >> ppid ? ppid : 0;
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* d = opendir("/proc");
    if (!d) return children;
    while (dirent* e = readdir(d)) {
        pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid > 0 && parentOf(pid) == parent) children.push_back(pid);
    }
    closedir(d);
    return children;
}

// A connection to the Unix socket at the path; -1 when there is none.
int connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Reads exactly n bytes, each wait bounded (a compositor that does not answer is not waited for).
bool readExactly(int fd, char* to, size_t n) {
    while (n > 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) != 1) return false;
        ssize_t got = read(fd, to, n);
        if (got <= 0) return false;
        to += got;
        n -= size_t(got);
    }
    return true;
}

// The listening Unix socket whose path ends in the name, from the kernel's table; empty when
// there is none.
std::string listeningSocketNamed(const std::string& name) {
    std::ifstream table("/proc/net/unix");
    std::string line;
    const std::string suffix = "/" + name;
    while (std::getline(table, line))
        if (line.size() > suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
            size_t path = line.rfind(' ');
            return path == std::string::npos ? std::string() : line.substr(path + 1);
        }
    return {};
}

// sway's IPC socket is $XDG_RUNTIME_DIR/sway-ipc.UID.PID.sock, its runtime directory the one
// that holds the display's socket (followed through a link). An X client of its Xwayland knows
// no such directory: the kernel's table of sockets names the path.
std::string swayVersion(const std::string& socketPath, pid_t pid, uid_t uid) {
    const std::string name =
        "sway-ipc." + std::to_string(uid) + "." + std::to_string(pid) + ".sock";
    int fd = -1;
    char resolved[PATH_MAX];
    if (!socketPath.empty() && realpath(socketPath.c_str(), resolved)) {
        std::string dir = resolved;
        dir.erase(dir.rfind('/') + 1);
        fd = connectTo(dir + name);
    }
    if (fd < 0) {
        std::string found = listeningSocketNamed(name);
        if (!found.empty()) fd = connectTo(found);
    }
    if (fd < 0) return {};
    // "i3-ipc", the payload's length and the message's type (7, GET_VERSION), in host order.
    char message[14] = {'i', '3', '-', 'i', 'p', 'c'};
    const uint32_t length = 0, type = 7;
    std::memcpy(message + 6, &length, 4);
    std::memcpy(message + 10, &type, 4);
    std::string reply;
    char header[14];
    uint32_t size = 0;
    if (send(fd, message, sizeof message, MSG_NOSIGNAL) == ssize_t(sizeof message) &&
        readExactly(fd, header, sizeof header) && std::memcmp(header, "i3-ipc", 6) == 0) {
        std::memcpy(&size, header + 6, 4);
        if (size < 65536) {
            reply.resize(size);
            if (!readExactly(fd, &reply[0], size)) reply.clear();
        }
    }
    close(fd);
    return versionFromSwayReply(reply);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The digits at text[*at], moved past; empty when there are none.
std::string digitsAt(const std::string& text, size_t* at) {
    size_t from = *at;
    while (*at < text.size() && std::isdigit(static_cast<unsigned char>(text[*at])))
        ++*at;
    return text.substr(from, *at - from);
}

// The digits after each occurrence of the prefix, until one is followed by the suffix; *after
// is the position past the suffix.
std::string numberBetween(const std::string& text, const std::string& prefix,
                          const std::string& suffix, size_t* after) {
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        size_t end = at + prefix.size();
        std::string digits = digitsAt(text, &end);
        if (!digits.empty() && text.compare(end, suffix.size(), suffix) == 0) {
            *after = end + suffix.size();
            return digits;
        }
    }
    return {};
}

}  // namespace

std::string versionFromMappedLibraries(const std::string& program, const std::string& maps) {
    size_t after = 0;
    if (program == "weston") {
        std::string major = numberBetween(maps, "/libweston-", ".so", &after);
        if (major.empty()) return {};
        // The library's own version is 0.0.MICRO.
        size_t at = after;
        if (maps.compare(at, 5, ".0.0.") != 0) return major;
        at += 5;
        std::string micro = digitsAt(maps, &at);
        return micro.empty() ? major : major + ".0." + micro;
    }
    if (program == "kwin_wayland") {
        std::string major = numberBetween(maps, "/libkwin.so.", ".", &after);
        if (major.empty()) return {};
        size_t at = after;
        std::string minor = digitsAt(maps, &at);
        if (minor.empty() || at >= maps.size() || maps[at] != '.') return {};
        ++at;
        std::string patch = digitsAt(maps, &at);
        return patch.empty() ? std::string() : major + "." + minor + "." + patch;
    }
    if (program == "mutter" || program == "gnome-shell") {
        std::string api = numberBetween(maps, "/libmutter-", ".so", &after);
        if (api.empty() || api.size() > 4 || std::stoi(api) < 8) return {};
        return std::to_string(std::stoi(api) + 32);
    }
    return {};
}

std::string versionFromSwayReply(const std::string& json) {
    size_t key = json.find("\"human_readable\"");
    if (key == std::string::npos) return {};
    size_t colon = json.find(':', key);
    size_t open = colon == std::string::npos ? colon : json.find('"', colon);
    size_t close = open == std::string::npos ? open : json.find('"', open + 1);
    if (close == std::string::npos) return {};
    return json.substr(open + 1, close - open - 1);
}

CompositorIdentity compositorIdentity(const std::string& socketPath) {
    int fd = connectTo(socketPath);
    if (fd < 0) return {};
    CompositorIdentity identity = compositorIdentityOfPeer(fd, socketPath);
    close(fd);
    return identity;
}

CompositorIdentity compositorIdentityOfPeer(int connectedSocket, const std::string& socketPath) {
    CompositorIdentity identity;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(connectedSocket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid <= 0)
        return identity;
    pid_t served = peer.pid;
    identity.name = programOf(served);
    if (identity.name == "Xwayland") {
        served = parentOf(served);
        if (served <= 1) return {};
        identity.name = programOf(served);
    }
    const std::string wrapper = "_wrapper";
    if (identity.name.size() > wrapper.size() &&
        identity.name.compare(identity.name.size() - wrapper.size(), wrapper.size(), wrapper) ==
            0) {
        std::string program = identity.name.substr(0, identity.name.size() - wrapper.size());
        for (pid_t child : childrenOf(served))
            if (programOf(child) == program) {
                identity.name = program;
                served = child;
                break;
            }
    }
    if (identity.name == "sway")
        identity.version = swayVersion(socketPath, served, peer.uid);
    else
        identity.version = versionFromMappedLibraries(
            identity.name, readAll("/proc/" + std::to_string(served) + "/maps"));
    return identity;
}

}  // namespace platform
