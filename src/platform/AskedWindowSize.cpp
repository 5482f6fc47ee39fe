// The command line's size for the main window (see AskedWindowSize.h).
#include "platform/AskedWindowSize.h"

#include <QGuiApplication>
#include <QWidget>
#include <cctype>
#include <cstring>
#include <string>

namespace platform {

namespace {

struct Asked {
    QSize size{-1, -1};
    bool fromGeometry = false;  // -geometry, which only Qt's X11 platform reads
};

Asked& asked() {
    static Asked a;
    return a;
}

// The width and height of an X11 geometry ("800x600+10-20", "x600", "800x"), read token by
// token as the toolkit reads it: a token is a number after "x", "+" or "-" (or at the start);
// the first "x" number is the width, the second the height.
QSize sizeOf(const char* geometry) {
    QSize size(-1, -1);
    const char* p = geometry;
    for (int token = 0; token < 4 && *p; ++token) {
        char op = *p;
        if (op == '+' || op == '-' || op == 'x')
            ++p;
        else if (std::isdigit(static_cast<unsigned char>(op)))
            op = 'x';
        else
            break;
        if (!std::isdigit(static_cast<unsigned char>(*p))) break;
        int value = 0;
        while (std::isdigit(static_cast<unsigned char>(*p)) && value < 1000000)
            value = value * 10 + (*p++ - '0');
        if (op != 'x') continue;
        if (size.width() < 0)
            size.setWidth(value);
        else
            size.setHeight(value);
    }
    return size;
}

}  // namespace

void noteAskedWindowSize(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        // The toolkit takes "--name" as "-name".
        if (arg[0] == '-' && arg[1] == '-') ++arg;
        bool window = std::strcmp(arg, "-qwindowgeometry") == 0;
        if (!window && std::strcmp(arg, "-geometry") != 0) continue;
        asked().size = sizeOf(argv[++i]);
        asked().fromGeometry = !window;
    }
}

QSize askedWindowSize() {
    if (asked().fromGeometry && QGuiApplication::platformName() != QLatin1String("xcb"))
        return QSize(-1, -1);
    return asked().size;
}

void applyAskedWindowSize(QWidget* window) {
    QSize want = askedWindowSize();
    if (want.width() < 0 && want.height() < 0) return;
    QSize size = window->size();
    if (want.width() >= 0)
        size.setWidth(qBound(window->minimumWidth(), want.width(), window->maximumWidth()));
    if (want.height() >= 0)
        size.setHeight(qBound(window->minimumHeight(), want.height(), window->maximumHeight()));
    window->resize(size);
}

}  // namespace platform
