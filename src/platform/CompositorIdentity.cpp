// The compositor's process from its socket's peer credentials and /proc, its version from dpkg's
// database (/var/lib/dpkg): the list of files of each package, then the package's status.
#include "platform/CompositorIdentity.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {

namespace {

const char* kDpkg = "/var/lib/dpkg";

std::string firstLine(const std::string& path) {
    std::string line;
    std::getline(std::ifstream(path), line);
    return line;
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The executable's path, or where it cannot be read (another user's process) its first
// argument; the comm line as the last resort.
std::string programOf(pid_t pid, std::string* path) {
    std::string proc = "/proc/" + std::to_string(pid);
    char exe[4096];
    ssize_t n = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        *path = exe;
        // A binary replaced on disk while running reads "PATH (deleted)".
        size_t deleted = path->find(" (deleted)");
        if (deleted != std::string::npos) path->erase(deleted);
        return baseName(*path);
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

bool listsFile(const std::string& listPath, const std::string& file) {
    std::ifstream in(listPath);
    std::string line;
    while (std::getline(in, line))
        if (line == file) return true;
    return false;
}

// The package that installed the file: first the lists named like the program, then all.
std::string packageOwning(const std::string& file) {
    std::string info = std::string(kDpkg) + "/info/";
    std::string guess = baseName(file);
    for (char& c : guess)
        if (c == '_') c = '-';
    std::vector<std::string> lists;
    if (DIR* d = opendir(info.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".list") == 0)
                lists.push_back(name);
        }
        closedir(d);
    }
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& list : lists) {
            bool named = list.find(guess) != std::string::npos;
            if ((pass == 0) == named && listsFile(info + list, file)) {
                std::string package = list.substr(0, list.size() - 5);
                return package.substr(0, package.find(':'));  // without ":amd64"
            }
        }
    return {};
}

std::string packageVersion(const std::string& package) {
    std::ifstream in(std::string(kDpkg) + "/status");
    std::string line;
    bool inPackage = false;
    while (std::getline(in, line)) {
        if (line.rfind("Package: ", 0) == 0) inPackage = line.substr(9) == package;
        if (inPackage && line.rfind("Version: ", 0) == 0) return line.substr(9);
    }
    return {};
}

}  // namespace

std::string upstreamVersion(const std::string& packageVersion) {
    std::string v = packageVersion;
    size_t colon = v.find(':');
    if (colon != std::string::npos) v = v.substr(colon + 1);
    size_t dash = v.rfind('-');
    if (dash != std::string::npos) v = v.substr(0, dash);
    return v;
}

CompositorIdentity compositorIdentity(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) return {};
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    CompositorIdentity identity;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        identity = compositorIdentityOfPeer(fd);
    close(fd);
    return identity;
}

CompositorIdentity compositorIdentityOfPeer(int connectedSocket) {
    CompositorIdentity identity;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(connectedSocket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid <= 0)
        return identity;
    std::string path;
    identity.name = programOf(peer.pid, &path);
    if (identity.name == "Xwayland") {
        pid_t parent = parentOf(peer.pid);
        if (parent <= 1) return {};
        peer.pid = parent;
        identity.name = programOf(peer.pid, &path);
    }
    const std::string wrapper = "_wrapper";
    if (identity.name.size() > wrapper.size() &&
        identity.name.compare(identity.name.size() - wrapper.size(), wrapper.size(), wrapper) ==
            0) {
        std::string served = identity.name.substr(0, identity.name.size() - wrapper.size());
        for (pid_t child : childrenOf(peer.pid)) {
            std::string childPath;
            if (programOf(child, &childPath) == served) {
                identity.name = served;
                path = childPath;
                break;
            }
        }
    }
    if (!path.empty()) {
        std::string package = packageOwning(path);
        if (!package.empty()) identity.version = upstreamVersion(packageVersion(package));
    }
    return identity;
}

}  // namespace platform
