// Pictures out: the back buffer read at presentation, PNG through QImage, files written with
// O_EXCL (so that two saves never share a name and no file is replaced) and the clipboard through
// QClipboard, whose ownership afterwards tells whether the window system took the data.
#include "platform/Picture.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSize>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "platform/OpenGLViewHosting.h"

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

// Sets the clipboard; the window system has taken it when Qt then owns the clipboard (X11:
// the selection's owner is ours; Wayland: the seat's data device holds our source).
bool putOnClipboard(QMimeData* data, std::string* error) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        delete data;
        return fail(error, "there is no clipboard");
    }
    clipboard->setMimeData(data, QClipboard::Clipboard);
    if (!clipboard->ownsClipboard())
        return fail(error, "the window system (" + QGuiApplication::platformName().toStdString() +
                               ") took nothing for its clipboard");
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
    std::string folder =
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString();
    if (folder.empty() || folder[0] != '/') {
        fail(error, "there is no pictures folder (HOME is not set)");
        return {};
    }
    if (!makeFolder(folder, error)) return {};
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
