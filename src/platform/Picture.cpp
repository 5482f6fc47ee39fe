// Pictures out: the back buffer read at presentation, PNG through QImage, the pictures folder
// from xdg-user-dirs' settings read as bytes, files written with O_EXCL (so that two saves never
// share a name and no file is replaced) and the clipboard through QClipboard, whose ownership
// afterwards (on X11 the server's word) tells whether the window system took the data.
#include "platform/Picture.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QSize>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/OpenGLViewHosting.h"
#include "platform/QtMessages.h"

namespace platform {

namespace {

bool fail(std::string* error, std::string cause) {
    if (error) *error = std::move(cause);
    return false;
}

// The frame in the back buffer, the whole surface in device pixels, top row first. The pack and
// read-buffer state it touches is put back.
void readBackBuffer(QSize size, Picture* picture) {
    picture->width = size.width();
    picture->height = size.height();
    size_t row = static_cast<size_t>(picture->width) * 3;
    std::vector<uint8_t> bottomUp(row * picture->height);
    GLint alignment = 4, readBuffer = GL_BACK;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    if (!bottomUp.empty())
        glReadPixels(0, 0, picture->width, picture->height, GL_RGB, GL_UNSIGNED_BYTE,
                     bottomUp.data());
    glReadBuffer(static_cast<GLenum>(readBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    picture->rgb.resize(bottomUp.size());
    for (int y = 0; y < picture->height; ++y)
        std::memcpy(&picture->rgb[row * y], &bottomUp[row * (picture->height - 1 - y)], row);
}

// mkdir -p, with the cause of the first failure.
bool makeFolder(const std::string& path, std::string* error) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return fail(error, prefix + ": " + std::strerror(errno));
        struct stat st;
        if (stat(prefix.c_str(), &st) != 0)
            return fail(error, prefix + ": " + std::strerror(errno));
        if (!S_ISDIR(st.st_mode)) return fail(error, prefix + ": " + std::strerror(ENOTDIR));
        if (slash == std::string::npos) return true;
    }
}

// The home folder, or empty with the cause: a folder named relative to it can be known only
// when HOME is an absolute path.
std::string home(std::string* error) {
    const char* value = std::getenv("HOME");
    std::string cause;
    if (!value || !*value)
        cause = "HOME is not set";
    else if (value[0] != '/')
        cause = std::string("HOME is not an absolute path (") + value + ")";
    if (cause.empty()) return value;
    fail(error, "the pictures folder is not known: " + cause);
    return {};
}

// The folder named by XDG_PICTURES_DIR in xdg-user-dirs' settings, as bytes: lines of the form
// XDG_PICTURES_DIR="$HOME/..." or ="/...", a backslash taking the next byte as it is, the last
// such line counting (other lines, relative paths among them, are not settings). Empty when
// none names one; the cause in error when one does but it cannot be known.
std::string userDirsPictures(const std::string& settings, std::string* error) {
    std::string named;
    bool relativeToHome = false;
    size_t lineStart = 0;
    while (lineStart < settings.size()) {
        size_t lineEnd = settings.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = settings.size();
        std::string line = settings.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        size_t at = line.find_first_not_of(" \t");
        const std::string key = "XDG_PICTURES_DIR";
        if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
        at = line.find_first_not_of(" \t", at + key.size());
        if (at == std::string::npos || line[at] != '=') continue;
        at = line.find_first_not_of(" \t", at + 1);
        if (at == std::string::npos || line[at] != '"') continue;
        ++at;
        bool home = false;
        if (line.compare(at, 5, "$HOME") == 0 &&
            (at + 5 == line.size() || line[at + 5] == '/' || line[at + 5] == '"')) {
            home = true;
            at += 5;
        } else if (at >= line.size() || line[at] != '/') {
            continue;
        }
        std::string path;
        for (; at < line.size() && line[at] != '"'; ++at) {
            if (line[at] == '\\' && at + 1 < line.size()) ++at;
            path += line[at];
        }
        named = path;
        relativeToHome = home;
    }
    if (!relativeToHome) return named;
    std::string h = home(error);
    return h.empty() ? "" : h + named;
}

// The user's pictures folder, its name as the bytes the settings give (not every name is
// UTF-8): XDG_PICTURES_DIR of user-dirs.dirs in the configuration folder (XDG_CONFIG_HOME
// when it is absolute, otherwise ~/.config), otherwise ~/Pictures. Empty, with the cause,
// when it cannot be known.
std::string picturesFolder(std::string* error) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string settingsFolder;
    if (config && config[0] == '/') {
        settingsFolder = config;
    } else {
        std::string h = home(error);
        if (h.empty()) return {};
        settingsFolder = h + "/.config";
    }
    std::ifstream in(settingsFolder + "/user-dirs.dirs", std::ios::binary);
    std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string folder;
    if (!settings.empty()) {
        std::string cause;
        folder = userDirsPictures(settings, &cause);
        if (!cause.empty()) {
            fail(error, cause);
            return {};
        }
    }
    if (folder.empty()) {
        std::string h = home(error);
        if (h.empty()) return {};
        folder = h + "/Pictures";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// X11: whether the CLIPBOARD selection's owner is a window of Qt's own connection (its resource
// ids carry the connection's base); true where the platform is not X11. The server ignores a
// claim with a time older than the selection's last change, which another client's newer claim
// makes, and Qt 6.4 then only warns ("Cannot set X11 selection owner") and counts the clipboard
// as its own: only the server can tell.
bool x11OwnsClipboard() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return true;
    const char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    xcb_window_t owner = XCB_NONE;
    if (atom) {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        if (reply) owner = reply->owner;
        std::free(reply);
    }
    std::free(atom);
    const xcb_setup_t* setup = xcb_get_setup(c);
    return owner != XCB_NONE && (owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

// Workaround, Qt 6.4's Wayland clipboard: it never deletes the data it is given, though
// QClipboard takes ownership (on sway each Copy Picture kept its 5 MB image: 60 copies grew the
// process from 153 to 460 MB), where its X11 clipboard deletes the data it replaces. Whether Qt
// has deleted the data replaced is seen on each copy: what it has not, and no longer serves
// (its data source for it went with the new one), is deleted here. Goes by itself with a Qt
// whose Wayland clipboard keeps the data it is given and deletes what it replaces.
void deleteReplacedData(QClipboard* clipboard, QPointer<QMimeData>& replaced) {
    QMimeData* left = replaced.data();
    if (left && clipboard->mimeData(QClipboard::Clipboard) != left) delete left;
}

// Sets the clipboard; the window system has taken it when Qt then owns the clipboard (X11:
// the selection's owner is ours, asked of the server; Wayland: the seat's data device holds
// our source).
bool putOnClipboard(QMimeData* data, std::string* error) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        delete data;
        return fail(error, "there is no clipboard");
    }
    static QPointer<QMimeData> last;  // the data last given to Qt, while it lives
    QPointer<QMimeData> replaced = last;
    last = data;
    {
        // Qt's X11 clipboard warns of a claim the server refused, which is reported below.
        QuietQtCategory quiet("qt.qpa.clipboard");
        clipboard->setMimeData(data, QClipboard::Clipboard);
    }
    deleteReplacedData(clipboard, replaced);
    if (!clipboard->ownsClipboard())
        return fail(error, "the window system (" + QGuiApplication::platformName().toStdString() +
                               ") took nothing for its clipboard");
    if (!x11OwnsClipboard()) return fail(error, "another client holds the clipboard");
    return true;
}

}  // namespace

bool cacheDisplay(OpenGLView* view, Picture* picture, std::string* error) {
    return hosting::drawFrameAndRead(
        *view, [picture](int width, int height) { readBackBuffer(QSize(width, height), picture); },
        error);
}

std::vector<uint8_t> representationPNG(const Picture& picture) {
    QImage image(picture.rgb.data(), picture.width, picture.height, picture.width * 3,
                 QImage::Format_RGB888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string writeToPicturesFolder(const std::vector<uint8_t>& bytes, const std::string& baseName,
                                  std::string* error) {
    std::string folder = picturesFolder(error);
    if (folder.empty() || !makeFolder(folder, error)) return {};
    std::string path;
    int fd = -1;
    for (int n = 1; fd < 0; ++n) {
        path = folder + "/" + baseName + (n > 1 ? " (" + std::to_string(n) + ")" : "") + ".png";
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || n == 1000)) {
            fail(error, folder + ": " + std::strerror(errno));
            return {};
        }
    }
    bool written = writeAll(fd, bytes);
    int cause = errno;
    if (close(fd) != 0 && written) written = false, cause = errno;
    if (!written) {
        unlink(path.c_str());
        fail(error, path + ": " + std::strerror(cause));
        return {};
    }
    return path;
}

bool copyPNGToClipboard(const std::vector<uint8_t>& png, std::string* error) {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"),
                  QByteArray(reinterpret_cast<const char*>(png.data()), int(png.size())));
    data->setImageData(QImage::fromData(png.data(), int(png.size()), "PNG"));
    return putOnClipboard(data, error);
}

bool copyTextToClipboard(const std::string& text, std::string* error) {
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    return putOnClipboard(data, error);
}

}  // namespace platform
