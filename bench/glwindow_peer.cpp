// The floor of a Qt OpenGL program, a peer for the whole-process benchmarks: a bare top-level
// QOpenGLWindow of 640 x 480 that clears each frame and asks for the next. It is Qt itself, not
// Orbitra's code, so it reaches Qt directly.
#include <QGuiApplication>

#include "ClearingWindow.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ClearingWindow window;
    window.setTitle("glwindow-peer");
    window.resize(640, 480);
    window.show();
    return app.exec();
}
