// The floor of a Qt OpenGL program, a peer for the whole-process benchmarks: a bare top-level
// QOpenGLWindow of 640 x 480 (double buffered, 16-bit depth) that clears each frame and asks
// for the next. It is Qt itself, not Orbitra's code, so it reaches Qt directly.
#include <QGuiApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWindow>

namespace {

class ClearingWindow : public QOpenGLWindow, protected QOpenGLFunctions {
  protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override {
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        update();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ClearingWindow window;
    QSurfaceFormat format;
    format.setDepthBufferSize(16);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    window.setFormat(format);
    window.setTitle("glwindow-peer");
    window.resize(640, 480);
    window.show();
    return app.exec();
}
